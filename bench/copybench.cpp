// The backup copy and the echo-off rewrite of a large SCRIPT.INI, each
// against cp and an fsync of the same file on the same disk.  Each step
// runs as the program runs it, headless over a scratch BBS directory: the
// backup from the file steps' start to its "Current file saved as" panel,
// the rewrite from finish_script to its completion panel.  The median of
// several rounds is printed with the ratios.
//
//   copybench [MEGABYTES [ROUNDS [DIR]]]     10 MB, 7 rounds, under /tmp

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/host/run/headless.h"
#include "setup/setup.h"
#include "tests/scratch_dir.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Lines as a dial script's, ECHO ON first, to `bytes` in all.
std::string script_of(std::size_t bytes) {
    std::string s = "ECHO ON";
    const std::string line = "\r\nABORT 'NO CARRIER' ABORT RING ABORT BUSY ogin: joe assword: pw";
    while (s.size() + line.size() <= bytes)
        s += line;
    s.append(bytes - s.size(), 'x');
    return s;
}

double cp_and_fsync(const std::string &from, const std::string &to) {
    fs::remove(to);
    auto t = Clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        execlp("cp", "cp", from.c_str(), to.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    int fd = open(to.c_str(), O_RDONLY);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || fd < 0 || fsync(fd) != 0) {
        std::fprintf(stderr, "copybench: cp failed\n");
        std::exit(2);
    }
    close(fd);
    return since(t);
}

void start(const ScratchDir &tree) {
    host::HeadlessOptions o;
    o.drives = {{'C', tree.root}};
    o.start_drive = 'C';
    o.start_dir = "BBS";
    host::headless_start(o);
    setup_start();
    std::strcpy(setup_state.bbs_dir, "C:\\BBS");
}

double backup(const ScratchDir &tree, WizardTexts &w) {
    start(tree);
    std::memset(&w, 0, sizeof w);
    auto t = Clock::now();
    host::HeadlessEnd e = host::headless_run([&] {
        start_files(&w);
        backup_file(&w);
    });
    double ms = since(t);
    if (!e.keys_ran_out) {
        std::fprintf(stderr, "copybench: the backup did not reach its panel\n");
        std::exit(2);
    }
    return ms;
}

double rewrite(const ScratchDir &tree, WizardTexts &w) {
    start(tree);
    std::memset(&w, 0, sizeof w);
    host::headless_run([&] { start_files(&w); });
    auto t = Clock::now();
    host::HeadlessEnd e = host::headless_run([&] { finish_script(&w); });
    double ms = since(t);
    if (!e.keys_ran_out) {
        std::fprintf(stderr, "copybench: the rewrite did not reach its panel\n");
        std::exit(2);
    }
    return ms;
}

} // namespace

int main(int argc, char **argv) {
    std::size_t mb = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 10;
    int rounds = argc > 2 ? std::atoi(argv[2]) : 7;
    ScratchDir tree("lwcopybench", argc > 3 ? argv[3] : "");
    fs::create_directory(tree.root + "/BBS");
    const std::string ini = tree.root + "/BBS/SCRIPT.INI", bak = tree.root + "/BBS/SCRIPT.BAK";
    const std::string script = script_of(mb << 20);
    std::vector<double> cp, backups, rewrites;
    WizardTexts w;
    for (int r = 0; r < rounds; ++r) {
        std::ofstream(ini, std::ios::binary | std::ios::trunc) << script;
        fs::remove(bak);
        cp.push_back(cp_and_fsync(ini, tree.root + "/BBS/CP.OUT"));
        backups.push_back(backup(tree, w));
        rewrites.push_back(rewrite(tree, w));
    }
    std::ifstream in(ini, std::ios::binary);
    std::string out((std::istreambuf_iterator<char>(in)), {});
    if (out != "ECHO OFF" + script.substr(7) || fs::file_size(bak) != script.size()) {
        std::fprintf(stderr, "copybench: the copies are not byte for byte\n");
        return 2;
    }
    double c = median(cp), b = median(backups), e = median(rewrites);
    std::printf("%zu MB SCRIPT.INI, median of %d rounds\n", mb, rounds);
    std::printf("  cp and fsync     %8.1f ms\n", c);
    std::printf("  backup copy      %8.1f ms  %.2f x\n", b, b / c);
    std::printf("  echo-off rewrite %8.1f ms  %.2f x\n", e, e / c);
    return 0;
}
