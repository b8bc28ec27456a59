// Pseudo-terminal benchmark: runs lwsetup and its peers (dialog and
// whiptail, each showing the same one-field input box) in an 80x25
// pseudo-terminal whose other end is libvterm, types the same keys at each,
// and measures start-up, bytes sent per key, key latency, idle cost, peak
// memory and what a storm of resizes sends.  Start-up is timed from the
// exec to the last byte of the first frame, against floors that send the
// same frame and against the peers, within rounds that start each once;
// a minimal C harness times the static floor beside it.  It also counts,
// under callgrind, the instructions lwsetup runs from exec to its first
// wait for a key.  Every figure's median, quartiles, min and max go into
// a JSON file, and the tables printed (and written into a page between
// its markers) are made from that file alone.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int ROWS = 25;
constexpr int COLS = 80;
constexpr const char *PROMPT = "BBS path: ";
// What lwsetup offers on the demo tree; the peers are given the same.
constexpr const char *DEFAULT = "C:\\BBS";

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

[[noreturn]] void die(const std::string &what) {
    std::fprintf(stderr, "ptybench: %s\n", what.c_str());
    std::exit(2);
}

// The terminal end of the pseudo-terminal: a libvterm screen that is fed
// everything the program sends and answers its queries.
struct Screen {
    VTerm *vt;
    VTermScreen *screen;

    Screen() {
        vt = vterm_new(ROWS, COLS);
        vterm_set_utf8(vt, 1);
        screen = vterm_obtain_screen(vt);
        vterm_screen_reset(screen, 1);
    }
    ~Screen() { vterm_free(vt); }
    Screen(const Screen &) = delete;
    Screen &operator=(const Screen &) = delete;

    void feed(const char *bytes, size_t n) { vterm_input_write(vt, bytes, n); }

    // Bytes the terminal wants to send back (query answers, typed keys).
    std::string pending_output() {
        std::string out;
        char buf[256];
        size_t n;
        while ((n = vterm_output_read(vt, buf, sizeof buf)) > 0)
            out.append(buf, n);
        return out;
    }

    std::string row(int r) const {
        std::string s;
        for (int c = 0; c < COLS; ++c) {
            VTermScreenCell cell;
            vterm_screen_get_cell(screen, VTermPos{r, c}, &cell);
            uint32_t ch = cell.chars[0];
            if (cell.width == 0)
                continue;
            if (ch == 0)
                ch = ' ';
            append_utf8(s, ch);
        }
        return s;
    }

    uint32_t glyph(int r, int c) const {
        VTermScreenCell cell;
        vterm_screen_get_cell(screen, VTermPos{r, c}, &cell);
        return cell.chars[0];
    }

    VTermPos cursor() const {
        VTermPos p;
        vterm_state_get_cursorpos(vterm_obtain_state(vt), &p);
        return p;
    }

    int find_row(const std::string &text) const {
        for (int r = 0; r < ROWS; ++r)
            if (row(r).find(text) != std::string::npos)
                return r;
        return -1;
    }

    std::string dump() const {
        std::string s;
        VTermPos cur = cursor();
        for (int r = 0; r < ROWS; ++r)
            s += row(r) + "\n";
        s += "cursor row " + std::to_string(cur.row) + " col " + std::to_string(cur.col) + "\n";
        return s;
    }

    static void append_utf8(std::string &s, uint32_t ch) {
        if (ch < 0x80) {
            s += char(ch);
        } else if (ch < 0x800) {
            s += char(0xC0 | ch >> 6);
            s += char(0x80 | (ch & 0x3F));
        } else if (ch < 0x10000) {
            s += char(0xE0 | ch >> 12);
            s += char(0x80 | (ch >> 6 & 0x3F));
            s += char(0x80 | (ch & 0x3F));
        } else {
            s += char(0xF0 | ch >> 18);
            s += char(0x80 | (ch >> 12 & 0x3F));
            s += char(0x80 | (ch >> 6 & 0x3F));
            s += char(0x80 | (ch & 0x3F));
        }
    }
};

void write_escaped(FILE *f, const char *bytes, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c == 0x1B)
            std::fputs("\\e", f);
        else if (c < 0x20 || c == 0x7F)
            std::fprintf(f, "\\x%02x", c);
        else if (c == '\\')
            std::fputs("\\\\", f);
        else
            std::fputc(c, f);
    }
}

struct Program {
    std::string name;
    std::string path;
    std::vector<std::string> args;
    std::vector<std::string> extra_env;
    std::string cwd;
    // True once the screen shows the first complete screen with the field
    // open and the cursor in it.
    std::function<bool(const Screen &)> ready;
    bool keys = true;      // false: only start-up and memory are measured
    bool lwsetup = false;  // a build of lwsetup: counted under callgrind too
    std::string label = ""; // its row in the start-up table
    // The C harness (at `path`) timing the program named here, in place of
    // a program of its own.
    std::string harness_of = "";
};

// A new 80x25 pseudo-terminal: its master, kept from the programs it
// starts, and its slave.
std::pair<int, int> open_pty() {
    winsize ws{};
    ws.ws_row = ROWS;
    ws.ws_col = COLS;
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0)
        die(std::string("openpty: ") + std::strerror(errno));
    fcntl(master, F_SETFD, FD_CLOEXEC);
    return {master, slave};
}

// Starts the program on the pseudo-terminal's `slave`, the controlling terminal
// of its own session, and returns its pid; the slave is closed here.
// vfork: until its exec the child runs in our memory, so starting it
// copies nothing of the harness.
pid_t spawn_in_pty(char *const argv[], char *const envp[], const char *dir, int slave) {
    pid_t pid = vfork();
    if (pid == 0) {
        setsid();
        ioctl(slave, TIOCSCTTY, 0);
        dup2(slave, 0);
        dup2(slave, 1);
        dup2(slave, 2);
        if (slave > 2)
            close(slave);
        if (*dir && chdir(dir) != 0)
            _exit(126);
        execve(argv[0], argv, envp);
        _exit(127);
    }
    close(slave);
    if (pid < 0)
        die(std::string("vfork: ") + std::strerror(errno));
    return pid;
}

// The strings a program is started with, made before the clock starts.
struct Command {
    std::vector<std::string> strings;
    std::vector<char *> argv, envp;

    Command(const std::string &path, const std::vector<std::string> &args, const std::vector<std::string> &env) {
        strings.push_back(path);
        strings.insert(strings.end(), args.begin(), args.end());
        strings.insert(strings.end(), env.begin(), env.end());
        for (size_t i = 0; i < strings.size(); ++i)
            (i <= args.size() ? argv : envp).push_back(strings[i].data());
        argv.push_back(nullptr);
        envp.push_back(nullptr);
    }
};

std::vector<std::string> environment(const std::string &term, const std::string &lang, const std::string &home,
                                     const std::vector<std::string> &extra) {
    std::vector<std::string> env = {"TERM=" + term, "LANG=" + lang, "HOME=" + home, "PATH=/usr/bin:/bin"};
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

// What ends a timed read that waits too long: a handler that does nothing,
// installed without SA_RESTART, so that the read returns EINTR.
void on_alarm(int) {}

// One running program in a pseudo-terminal.
struct Session {
    int master = -1;
    pid_t pid = -1;
    bool exited = false;
    Screen term;
    Clock::time_point spawned;
    Clock::time_point first_byte; // of the latest pump that read anything
    Clock::time_point last_byte;
    size_t total_bytes = 0;
    FILE *trace = nullptr;          // every byte received, escaped, when set
    std::string *capture = nullptr; // every byte received, when set

    ~Session() { stop(); }

    void start(const Program &p, const std::string &term_name, const std::string &lang, const std::string &home) {
        Command c(p.path, p.args, environment(term_name, lang, home, p.extra_env));
        auto pty = open_pty();
        master = pty.first;
        spawned = Clock::now();
        pid = spawn_in_pty(c.argv.data(), c.envp.data(), p.cwd.c_str(), pty.second);
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    }

    // Starts the program and times its start-up: from just before the
    // spawn to the return of the read that completes the `want` bytes of
    // its first frame, with blocking reads and nothing else between them.
    // Only then are the bytes given to the terminal.  Returns the
    // milliseconds, or NaN when the program ended or went quiet first.
    double start_timed(const Program &p, const std::string &term_name, const std::string &lang,
                       const std::string &home, size_t want) {
        Command c(p.path, p.args, environment(term_name, lang, home, p.extra_env));
        std::vector<char> buf(want + 65536);
        size_t got = 0;
        ssize_t n = 1;
        auto pty = open_pty();
        master = pty.first;
        alarm(5);
        spawned = Clock::now();
        pid = spawn_in_pty(c.argv.data(), c.envp.data(), p.cwd.c_str(), pty.second);
        while (got < want && (n = read(master, buf.data() + got, buf.size() - got)) > 0)
            got += size_t(n);
        last_byte = Clock::now();
        alarm(0);
        first_byte = last_byte;
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
        take(buf.data(), got);
        answer();
        total_bytes += got;
        if (n <= 0)
            exited = n == 0 || errno != EINTR;
        return got < want ? NAN : ms_since(spawned, last_byte);
    }

    void take(const char *bytes, size_t n) {
        term.feed(bytes, n);
        if (trace)
            write_escaped(trace, bytes, n);
        if (capture)
            capture->append(bytes, n);
    }

    // Reads whatever the program has sent, waiting up to `timeout_ms` for
    // the first byte.  Returns the bytes read (0 on time-out or exit).
    size_t pump(int timeout_ms) {
        if (exited)
            return 0;
        pollfd pfd{master, POLLIN, 0};
        int r = poll(&pfd, 1, timeout_ms);
        if (r <= 0)
            return 0;
        size_t got = 0;
        char buf[65536];
        for (;;) {
            ssize_t n = read(master, buf, sizeof buf);
            if (n > 0) {
                last_byte = Clock::now();
                if (got == 0)
                    first_byte = last_byte;
                take(buf, size_t(n));
                got += size_t(n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno == EAGAIN)
                break;
            exited = true; // EIO: the slave side is gone
            break;
        }
        answer();
        total_bytes += got;
        return got;
    }

    // Reads until nothing has come for `quiet_ms`; returns the bytes read.
    size_t drain(int quiet_ms) {
        size_t got = 0;
        for (;;) {
            size_t n = pump(quiet_ms);
            if (n == 0)
                return got;
            got += n;
        }
    }

    // Resizes the terminal, as a window being dragged does; the kernel
    // sends SIGWINCH to the program.
    void resize(int rows, int cols) {
        vterm_set_size(term.vt, rows, cols);
        winsize ws{};
        ws.ws_row = (unsigned short)rows;
        ws.ws_col = (unsigned short)cols;
        ioctl(master, TIOCSWINSZ, &ws);
    }

    void answer() {
        std::string out = term.pending_output();
        send(out);
    }

    void send(const std::string &bytes) {
        size_t off = 0;
        while (off < bytes.size()) {
            ssize_t n = write(master, bytes.data() + off, bytes.size() - off);
            if (n > 0)
                off += size_t(n);
            else if (n < 0 && errno != EINTR && errno != EAGAIN)
                return;
        }
    }

    void stop() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            for (int i = 0; i < 1000; ++i) {
                drain_quietly();
                if (waitpid(pid, nullptr, WNOHANG) == pid) {
                    pid = -1;
                    break;
                }
                usleep(1000);
            }
            if (pid > 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
                pid = -1;
            }
        }
        if (master >= 0) {
            close(master);
            master = -1;
        }
    }

    // How the program ended, once its terminal is gone.
    std::string ending() {
        int status = 0;
        if (pid <= 0 || waitpid(pid, &status, 0) != pid)
            return "";
        pid = -1;
        if (WIFSIGNALED(status))
            return " (killed by signal " + std::to_string(WTERMSIG(status)) + ")";
        return " (exit code " + std::to_string(WEXITSTATUS(status)) + ")";
    }

    void drain_quietly() {
        char buf[4096];
        while (master >= 0 && read(master, buf, sizeof buf) > 0) {
        }
    }
};

// What the kernel counts for a process, summed over its threads.
struct ProcStats {
    double cpu_ns = 0;
    double switches = 0;
};

std::string slurp(const std::string &path) {
    std::ifstream f(path);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

double status_field(const std::string &status, const std::string &key) {
    size_t at = status.find(key + ":");
    if (at == std::string::npos)
        return NAN;
    return std::strtod(status.c_str() + at + key.size() + 1, nullptr);
}

ProcStats proc_stats(pid_t pid) {
    ProcStats s;
    std::string dir = "/proc/" + std::to_string(pid) + "/task";
    std::error_code ec;
    for (auto &task : fs::directory_iterator(dir, ec)) {
        std::string sched = slurp(task.path().string() + "/schedstat");
        s.cpu_ns += std::strtod(sched.c_str(), nullptr);
        std::string status = slurp(task.path().string() + "/status");
        s.switches += status_field(status, "voluntary_ctxt_switches");
        s.switches += status_field(status, "nonvoluntary_ctxt_switches");
    }
    return s;
}

double peak_rss_kib(pid_t pid) { return status_field(slurp("/proc/" + std::to_string(pid) + "/status"), "VmHWM"); }

// The keys typed at every program, in this order, each one waited for.
// The peers type after their default, lwsetup over it (its field opens in
// overwrite mode at the start): the same cost per key, a write at the
// cursor, and the same 20 typed characters left in the field.
enum class KeyKind { printable, backspace, left };

struct Key {
    KeyKind kind;
    uint32_t ch;
};

constexpr const char *TYPED = "abcdefghijklmnopqrstuvwxyz0123";

std::vector<Key> key_script() {
    std::vector<Key> keys;
    for (const char *p = TYPED; *p; ++p)
        keys.push_back({KeyKind::printable, uint32_t(*p)});
    for (int i = 0; i < 10; ++i)
        keys.push_back({KeyKind::backspace, 0});
    for (int i = 0; i < 10; ++i)
        keys.push_back({KeyKind::left, 0});
    return keys;
}

// What the script leaves in every field: 30 typed, 10 taken back.
std::string expected_field() { return std::string(TYPED).substr(0, 20); }

// A terminal and a locale that every program is run in.
struct Setting {
    std::string term;
    std::string lang;
    std::string name() const { return "TERM=" + term + (lang == "C.UTF-8" ? "" : " LANG=" + lang); }
};

// The resize storm: 20 resizes 50 ms apart, a window dragged from 80x25
// to 120x45.
constexpr int STORM_RESIZES = 20;
constexpr int STORM_GAP_MS = 50;

struct Options {
    int runs = 5;
    int rounds = 150; // start-up only rounds after the runs
    int idle_s = 10;
    int settle_ms = 300; // quiet time that ends the start-up screen
    int key_quiet_ms = 40;
    int storm_quiet_ms = 500; // quiet time that ends the storm's answer
    std::vector<Setting> settings = {{"xterm-256color", "C.UTF-8"}, {"linux", "C.UTF-8"}, {"xterm-256color", "C"}};
    std::string valgrind = "/usr/bin/valgrind";
    bool startup_only = false; // only the start-up instructions
    std::string profile;       // keep the callgrind profile of the start-up here
    std::string lwsetup;
    std::string out;
    std::string work;
    bool show = false;
    FILE *trace = nullptr;
};

struct RunResult {
    std::map<std::string, double> figures;
    std::string error;
    std::string first_screen; // every byte up to the end of the start-up
};

double percentile(std::vector<double> v, double p) {
    if (v.empty())
        return NAN;
    std::sort(v.begin(), v.end());
    double at = p * double(v.size() - 1);
    size_t lo = size_t(std::floor(at));
    size_t hi = std::min(v.size() - 1, lo + 1);
    return v[lo] + (v[hi] - v[lo]) * (at - double(lo));
}

// Screens drawn afresh: the clears of xterm (and most terminals) and of
// the Linux console.
int count_clears(const std::string &bytes) {
    int n = 0;
    for (const char *clear : {"\x1b[2J", "\x1b[H\x1b[J"})
        for (size_t at = bytes.find(clear); at != std::string::npos; at = bytes.find(clear, at + 1))
            ++n;
    return n;
}

// One start of the program and, when `p.keys`, the keys, the idle wait
// and the storm after it.  With `want` 0 (the warm-up) the start-up ends
// when the screen is complete and the output has been quiet for a while,
// and what came is the first frame the timed starts wait for; else the
// start is timed to the `want`th byte and the screen checked after.
RunResult run_once(const Program &p, const Setting &setting, const Options &o, bool traced, size_t want,
                   bool settle) {
    RunResult res;
    Session s;
    const std::string &term_name = setting.term;
    if (traced && o.trace) {
        s.trace = o.trace;
        std::fprintf(o.trace, "\n== %s %s start-up\n", p.name.c_str(), setting.name().c_str());
    }
    s.capture = &res.first_screen;
    const std::string home = o.work + "/home";
    bool ready = false;
    if (want == 0) {
        s.start(p, term_name, setting.lang, home);
        auto deadline = s.spawned + std::chrono::seconds(5);
        while (!ready && Clock::now() < deadline && !s.exited) {
            s.pump(50);
            ready = p.ready(s.term);
        }
        settle = true;
    } else {
        double ms = s.start_timed(p, term_name, setting.lang, home, want);
        if (std::isnan(ms)) {
            res.error = "the first " + std::to_string(want) + " bytes did not come within 5 s; the screen shows:\n" +
                        s.term.dump();
            return res;
        }
        ready = p.ready(s.term);
        res.figures["startup_ms"] = ms;
    }
    if (!ready) {
        res.error = "no complete first screen; the screen shows:\n" + s.term.dump();
        return res;
    }
    if (settle)
        s.drain(o.settle_ms);
    s.capture = nullptr;
    res.figures["startup_bytes"] = double(s.total_bytes);
    if (o.show)
        std::fprintf(stderr, "--- %s, TERM=%s, ready:\n%s", p.name.c_str(), term_name.c_str(), s.term.dump().c_str());
    if (!p.keys) {
        res.figures["peak_rss_mib"] = peak_rss_kib(s.pid) / 1024.0;
        return res;
    }

    std::vector<double> latency_us;
    std::map<KeyKind, std::vector<double>> bytes;
    int unanswered = 0;
    for (const Key &k : key_script()) {
        if (k.kind == KeyKind::printable)
            vterm_keyboard_unichar(s.term.vt, k.ch, VTERM_MOD_NONE);
        else
            vterm_keyboard_key(s.term.vt, k.kind == KeyKind::left ? VTERM_KEY_LEFT : VTERM_KEY_BACKSPACE,
                               VTERM_MOD_NONE);
        std::string seq = s.term.pending_output();
        if (s.trace) {
            std::fputs("\n-- key ", s.trace);
            write_escaped(s.trace, seq.data(), seq.size());
            std::fputs(":\n", s.trace);
        }
        auto t0 = Clock::now();
        s.send(seq);
        size_t n = s.pump(1000);
        if (n == 0) {
            ++unanswered;
        } else {
            latency_us.push_back(ms_since(t0, s.first_byte) * 1000.0);
        }
        n += s.drain(o.key_quiet_ms);
        bytes[k.kind].push_back(double(n));
    }
    if (o.show)
        std::fprintf(stderr, "--- %s, TERM=%s, after the keys:\n%s", p.name.c_str(), term_name.c_str(),
                     s.term.dump().c_str());
    // The next typed character still there would mean Backspace did nothing.
    if (s.term.find_row(expected_field()) < 0 || s.term.find_row(expected_field() + TYPED[20]) >= 0) {
        res.error = "the field does not show \"" + expected_field() + "\" after the keys; the screen shows:\n" +
                    s.term.dump();
        return res;
    }
    auto mean = [](const std::vector<double> &v) {
        double sum = 0;
        for (double x : v)
            sum += x;
        return v.empty() ? NAN : sum / double(v.size());
    };
    res.figures["bytes_per_char"] = mean(bytes[KeyKind::printable]);
    res.figures["bytes_per_backspace"] = mean(bytes[KeyKind::backspace]);
    res.figures["bytes_per_left"] = mean(bytes[KeyKind::left]);
    if (o.show) {
        std::fprintf(stderr, "--- %s, TERM=%s, latencies (us):", p.name.c_str(), term_name.c_str());
        for (double l : latency_us)
            std::fprintf(stderr, " %.0f", l);
        std::fputs("\n", stderr);
    }
    res.figures["latency_median_us"] = percentile(latency_us, 0.5);
    res.figures["latency_p95_us"] = percentile(latency_us, 0.95);
    res.figures["keys_unanswered"] = unanswered;

    // Idle: the program waits for a key; count what it costs meanwhile.
    ProcStats before = proc_stats(s.pid);
    auto idle_end = Clock::now() + std::chrono::seconds(o.idle_s);
    size_t idle_bytes = 0;
    while (Clock::now() < idle_end && !s.exited) {
        int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(idle_end - Clock::now()).count());
        idle_bytes += s.pump(std::max(left, 1));
    }
    ProcStats after = proc_stats(s.pid);
    if (s.trace)
        std::fputs("\n", s.trace);
    res.figures["idle_cpu_ms"] = (after.cpu_ns - before.cpu_ns) / 1e6;
    res.figures["idle_switches"] = after.switches - before.switches;
    res.figures["idle_bytes"] = double(idle_bytes);
    res.figures["peak_rss_mib"] = peak_rss_kib(s.pid) / 1024.0;
    if (s.exited) {
        res.error = "the program ended while waiting for a key" + s.ending();
        return res;
    }

    // The storm, counted from the first resize until the output has been
    // quiet for a while after the last.
    std::string storm;
    s.capture = &storm;
    for (int i = 1; i <= STORM_RESIZES; ++i) {
        s.resize(ROWS + i, COLS + 2 * i);
        auto next = Clock::now() + std::chrono::milliseconds(STORM_GAP_MS);
        while (Clock::now() < next && !s.exited)
            s.pump(std::max(1, int(std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count())));
    }
    s.drain(o.storm_quiet_ms);
    s.capture = nullptr;
    if (s.trace)
        std::fputs("\n", s.trace);
    res.figures["storm_bytes"] = double(storm.size());
    res.figures["storm_frames"] = count_clears(storm);
    if (s.exited)
        res.error = "the program ended in the resize storm" + s.ending() + "; the screen shows:\n" + s.term.dump();
    return res;
}

// Instructions a build of lwsetup runs, counted by callgrind, which dumps
// its counts on every entry to host::term_wait: the first dump is the
// start-up from exec (the dynamic loader included) to the first wait for
// a key, by which time the first screen has been sent; the dumps after it,
// while the key script is typed one key at a time, are the keys' cost.
// NaN for what could not be counted (valgrind missing, say).
struct Counts {
    double startup = NAN;
    double per_key = NAN;
    std::map<std::string, double> parts; // figure -> start-up instructions
};

// Where the start-up's instructions go: the inclusive count of each of
// these functions in the start-up's dump (they nest: tiparm runs inside
// the first refresh too).
const std::vector<std::pair<std::string, std::string>> STARTUP_PARTS = {
    {"_dl_start", "in_loader_minstr"},
    {"_dl_runtime_resolve_xsave", "in_lazy_binding_minstr"},
    {"setlocale", "in_setlocale_minstr"},
    {"setupterm", "in_setupterm_minstr"},
    {"tiparm", "in_tiparm_minstr"},
    {"host::mirror_refresh()", "in_first_refresh_minstr"},
};

// callgrind_annotate's inclusive counts, "N (P%)  file:function [object]",
// the largest for each function named.
std::map<std::string, double> startup_parts(const std::string &dump) {
    std::map<std::string, double> parts;
    std::string command = "callgrind_annotate --inclusive=yes --threshold=100 '" + dump + "' 2>/dev/null";
    FILE *in = popen(command.c_str(), "r");
    if (!in)
        return parts;
    char line[4096];
    while (std::fgets(line, sizeof line, in)) {
        std::string l = line;
        size_t colon = l.find(':'), bracket = l.find(" [");
        if (colon == std::string::npos || !std::isdigit(static_cast<unsigned char>(l[l.find_first_not_of(' ')])))
            continue;
        std::string number;
        for (char ch : l.substr(0, l.find(' ', l.find_first_not_of(' '))))
            if (ch != ',')
                number += ch;
        std::string function = l.substr(colon + 1, (bracket == std::string::npos ? l.size() - 1 : bracket) - colon - 1);
        for (auto &[name, figure] : STARTUP_PARTS)
            if (function == name || function == name + "@@GLIBC_2.2.5")
                parts[figure] = std::max(parts[figure], std::strtod(number.c_str(), nullptr) / 1e6);
    }
    pclose(in);
    return parts;
}

double dump_total(const std::string &path) {
    std::string profile = slurp(path);
    size_t at = profile.find("\nsummary:");
    return at == std::string::npos ? NAN : std::strtod(profile.c_str() + at + 9, nullptr);
}

Counts callgrind_counts(const Program &p, const Setting &setting, const Options &o) {
    Counts c;
    if (access(o.valgrind.c_str(), X_OK) != 0)
        return c;
    std::string out = o.work + "/callgrind.out";
    Program cg = p;
    cg.path = o.valgrind;
    cg.args = {"--tool=callgrind", "--callgrind-out-file=" + out, "--dump-before=host::term_wait*", p.path};
    std::error_code ec;
    for (auto &f : fs::directory_iterator(o.work, ec))
        if (f.path().filename().string().rfind("callgrind.out", 0) == 0)
            fs::remove(f.path(), ec);
    Session s;
    s.start(cg, setting.term, setting.lang, o.work + "/home");
    auto deadline = s.spawned + std::chrono::seconds(60);
    while (Clock::now() < deadline && !s.exited && !fs::exists(out + ".1"))
        s.pump(50);
    s.drain(300); // the dump is written whole before the wait
    if (!p.ready(s.term)) {
        std::fprintf(stderr, "ptybench: no start-up count for %s, %s\n", p.name.c_str(), setting.name().c_str());
        return c;
    }
    c.startup = dump_total(out + ".1");
    c.parts = startup_parts(out + ".1");
    if (!o.profile.empty())
        fs::copy_file(out + ".1", o.profile, fs::copy_options::overwrite_existing, ec);
    std::vector<Key> keys = key_script();
    for (const Key &k : keys) {
        if (k.kind == KeyKind::printable)
            vterm_keyboard_unichar(s.term.vt, k.ch, VTERM_MOD_NONE);
        else
            vterm_keyboard_key(s.term.vt, k.kind == KeyKind::left ? VTERM_KEY_LEFT : VTERM_KEY_BACKSPACE,
                               VTERM_MOD_NONE);
        s.send(s.term.pending_output());
        s.pump(5000);
        s.drain(100);
    }
    s.drain(500);
    double keys_total = 0;
    int dumps = 0;
    for (int n = 2;; ++n) {
        double d = dump_total(out + "." + std::to_string(n));
        if (std::isnan(d))
            break;
        keys_total += d;
        ++dumps;
    }
    s.stop();
    if (dumps > 0 && s.term.find_row(expected_field()) >= 0)
        c.per_key = keys_total / double(keys.size());
    else
        std::fprintf(stderr, "ptybench: no count per key for %s, %s\n", p.name.c_str(), setting.name().c_str());
    return c;
}

// lwsetup: the banner's title and the open field, the cursor at its start.
bool lwsetup_ready(const Screen &t) {
    if (t.find_row("Lanternwick for WWIV Configuration Utility") < 0)
        return false;
    int r = t.find_row(PROMPT);
    if (r < 0)
        return false;
    VTermPos cur = t.cursor();
    // The field: 40 cells from the cursor, the default and then fillers.
    return cur.row == r && t.glyph(r, cur.col + 39) == 0x2592 && t.glyph(r, cur.col + 40) != 0x2592;
}

// dialog and whiptail: the prompt, the buttons, the cursor on a row below
// the prompt (the input line).
bool peer_ready(const Screen &t) {
    int r = t.find_row(PROMPT);
    if (r < 0 || t.find_row("Cancel") < 0)
        return false;
    VTermPos cur = t.cursor();
    return cur.row > r && cur.row < t.find_row("Cancel");
}

// The demo's BBS tree: drive C: with the WWIV files in C:\BBS, lwsetup
// started at the root.

void make_tree(const std::string &work) {
    fs::create_directories(work + "/C/BBS");
    fs::create_directories(work + "/home");
    std::ofstream(work + "/C/BBS/NETWORK.EXE") << "stand-in\r\n";
    std::ofstream(work + "/C/BBS/CONFIG.DAT") << "stand-in\r\n";
}

struct Summary {
    double median, min, max, q1, q3;
};

Summary summarise(std::vector<double> v) {
    if (v.empty())
        return {NAN, NAN, NAN, NAN, NAN};
    std::sort(v.begin(), v.end());
    return {percentile(v, 0.5), v.front(), v.back(), percentile(v, 0.25), percentile(v, 0.75)};
}

// The C harness timing `target` once; NaN when it could not.
double c_harness_ms(const Program &harness, const Program &target, size_t want, const Setting &setting,
                    const Options &o) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        die(std::string("pipe: ") + std::strerror(errno));
    std::vector<std::string> args = {std::to_string(want), target.path};
    args.insert(args.end(), target.args.begin(), target.args.end());
    Command c(harness.path, args, environment(setting.term, setting.lang, o.work + "/home", target.extra_env));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    if (!target.cwd.empty())
        posix_spawn_file_actions_addchdir_np(&actions, target.cwd.c_str());
    pid_t pid;
    int e = posix_spawn(&pid, c.argv[0], &actions, nullptr, c.argv.data(), c.envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string said;
    char buf[64];
    ssize_t n;
    while (e == 0 && (n = read(out[0], buf, sizeof buf)) != 0)
        if (n > 0)
            said.append(buf, size_t(n));
        else if (errno != EINTR)
            break;
    close(out[0]);
    int status = 0;
    if (e != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return NAN;
    return std::strtod(said.c_str(), nullptr) / 1e6;
}

// The figures of the second table, for the programs that take keys.
const std::vector<std::pair<std::string, std::string>> FIGURES = {
    {"bytes_per_char", "bytes per printable char"},
    {"bytes_per_backspace", "bytes per Backspace"},
    {"bytes_per_left", "bytes per Left"},
    {"latency_median_us", "key latency median, us"},
    {"latency_p95_us", "key latency p95, us"},
    {"idle_cpu_ms", "idle CPU, ms"},
    {"idle_switches", "idle context switches"},
    {"peak_rss_mib", "peak resident, MiB"},
    {"storm_bytes", "bytes of a 20-resize storm"},
    {"storm_frames", "screens cleared in the storm"},
    {"startup_minstr", "start-up instructions, M"},
    {"in_loader_minstr", "  in the dynamic loader"},
    {"in_lazy_binding_minstr", "  in lazy binding"},
    {"in_setlocale_minstr", "  in setlocale"},
    {"in_setupterm_minstr", "  in setupterm"},
    {"in_tiparm_minstr", "  in tiparm"},
    {"in_first_refresh_minstr", "  in the first refresh"},
    {"key_kinstr", "instructions per key, K"},
};

// The builds whose start-up is also given as a ratio to every other
// program's, taken within each round (each round starts every program
// once, one right after the other), so that what slows the machine for a
// while slows both sides of a ratio alike.
const char *const RATIO_BASES[] = {"lwsetup", "packaged", "shared-libstdc++"};

std::string fmt(double v) {
    char buf[32];
    if (std::isnan(v))
        return "-";
    if (v == 0)
        return "0";
    if (std::fabs(v) >= 100)
        std::snprintf(buf, sizeof buf, "%.0f", v);
    else if (std::fabs(v) >= 10)
        std::snprintf(buf, sizeof buf, "%.1f", v);
    else
        std::snprintf(buf, sizeof buf, "%.3g", v);
    return buf;
}

std::string json_number(double v) {
    if (std::isnan(v) || std::isinf(v))
        return "null";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6g", v);
    return buf;
}

std::string json_summary(const std::vector<double> &values) {
    Summary s = summarise(values);
    return "{\"median\": " + json_number(s.median) + ", \"min\": " + json_number(s.min) + ", \"max\": " +
           json_number(s.max) + ", \"q1\": " + json_number(s.q1) + ", \"q3\": " + json_number(s.q3) +
           ", \"n\": " + std::to_string(values.size()) + "}";
}

// results.json read back: the tables and docs/benchmark.md are written
// from it alone, so that they show exactly what it holds.  Only what this
// program writes: objects (their order kept), numbers, strings and null.
struct Json {
    bool is_null = true;
    double number = NAN;
    std::string text;
    std::vector<std::pair<std::string, Json>> members;

    const Json &operator[](const std::string &key) const {
        static const Json none;
        for (auto &[k, v] : members)
            if (k == key)
                return v;
        return none;
    }
    std::string str(const std::string &key) const { return (*this)[key].text; }
    double num(const std::string &key) const { return (*this)[key].number; }
};

struct JsonReader {
    const char *p;

    void blank() {
        while (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t')
            ++p;
    }
    [[noreturn]] void fail() { die(std::string("results: cannot read JSON at \"") + std::string(p).substr(0, 20) + "\""); }
    void expect(char c) {
        blank();
        if (*p != c)
            fail();
        ++p;
    }
    std::string string() {
        expect('"');
        std::string s;
        while (*p && *p != '"') {
            if (*p == '\\' && p[1])
                ++p;
            s += *p++;
        }
        expect('"');
        return s;
    }
    Json value() {
        Json v;
        blank();
        if (*p == '{') {
            ++p;
            v.is_null = false;
            blank();
            if (*p == '}')
                return ++p, v;
            for (;;) {
                std::string key = string();
                expect(':');
                v.members.emplace_back(key, value());
                blank();
                if (*p == '}')
                    return ++p, v;
                expect(',');
            }
        }
        if (*p == '"') {
            v.is_null = false;
            v.text = string();
        } else if (std::strncmp(p, "null", 4) == 0) {
            p += 4;
        } else {
            char *end;
            v.number = std::strtod(p, &end);
            if (end == p)
                fail();
            v.is_null = false;
            p = end;
        }
        return v;
    }
};

Json read_results(const std::string &path) {
    std::string text = slurp(path);
    if (text.empty())
        die("cannot read " + path);
    JsonReader r{text.c_str()};
    return r.value();
}

// A summary as the median and, when they differ, the spread.
std::string spread(const Json &s) {
    if (s.is_null || std::isnan(s.num("median")))
        return "-";
    if (s.num("min") == s.num("max"))
        return fmt(s.num("median"));
    return fmt(s.num("median")) + " (" + fmt(s.num("min")) + "-" + fmt(s.num("max")) + ")";
}

std::string quartiles(const Json &s) {
    if (s.is_null || std::isnan(s.num("q1")))
        return "-";
    return fmt(s.num("q1")) + "-" + fmt(s.num("q3"));
}

// A ratio as its median and quartiles: within a round the slow moments
// weigh on both sides alike, and the quartiles leave out the rounds
// where they did not.
std::string ratio(const Json &s) {
    if (s.is_null || std::isnan(s.num("median")))
        return "-";
    return fmt(s.num("median")) + " (" + quartiles(s) + ")";
}

std::string printf_string(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string printf_string(const char *format, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    return buf;
}

// The harness's own cost: the same static floor timed by ptybench and by
// the C harness, within 10% of each other in their medians.
constexpr double HARNESS_AGREEMENT = 0.10;

// The tables of one run, from its results.json.
std::string render(const Json &r) {
    std::string out;
    for (auto &[setting, set] : r["settings"].members) {
        const Json &programs = set["programs"];
        const Json &ratios = set["startup_ratios"];
        out += printf_string("\n%s: start-up, from the exec to the last byte of the first frame, in ms;\n"
                             "%d rounds and %d runs: median (min-max), quartiles; ratios within each round: median (quartiles)\n",
                             setting.c_str(), int(r.num("start_up_rounds")), int(r.num("runs")));
        out += printf_string("%-34s %5s %22s %13s %22s %22s %22s\n", "", "bytes", "start-up, ms", "quartiles",
                             "lwsetup / it", "packaged / it", "libstdc++ shared / it");
        for (auto &[name, prog] : programs.members) {
            const Json &f = prog["figures"];
            out += printf_string("%-34s %5s %22s %13s", prog.str("label").c_str(), fmt(f["startup_bytes"].num("median")).c_str(),
                                 spread(f["startup_ms"]).c_str(), quartiles(f["startup_ms"]).c_str());
            for (const char *base : RATIO_BASES)
                out += printf_string(" %22s", name == base ? "" : ratio(ratios[std::string(base) + "/" + name]).c_str());
            out += "\n";
        }
        double by_us = programs["floor"]["figures"]["startup_ms"].num("median");
        double by_c = programs["floor-c-harness"]["figures"]["startup_ms"].num("median");
        if (!std::isnan(by_us) && !std::isnan(by_c)) {
            double off = by_us / by_c - 1;
            out += printf_string("the harness: the static floor in %s ms by ptybench, %s ms by the C harness (medians):\n"
                                 "  %+.1f%%, %s; ptybench / C harness within each round %s\n",
                                 fmt(by_us).c_str(), fmt(by_c).c_str(), off * 100,
                                 std::fabs(off) <= HARNESS_AGREEMENT ? "within 10%" : "NOT within 10%",
                                 ratio(ratios["floor/floor-c-harness"]).c_str());
        }
        std::vector<std::string> keyed;
        for (auto &[name, prog] : programs.members)
            if (!prog["figures"]["bytes_per_char"].is_null || !prog["figures"]["startup_minstr"].is_null)
                keyed.push_back(name);
        out += printf_string("\n%s, %d runs, %d s idle: median (min-max)\n%-29s", setting.c_str(), int(r.num("runs")),
                             int(r.num("idle_seconds")), "");
        for (auto &name : keyed)
            out += printf_string(" %21s", name.c_str());
        out += "\n";
        for (auto &[key, label] : FIGURES) {
            out += printf_string("%-29s", label.c_str());
            for (auto &name : keyed)
                out += printf_string(" %21s", spread(programs[name]["figures"][key]).c_str());
            out += "\n";
        }
    }
    return out;
}

constexpr const char *DOC_BEGIN = "<!-- The figures below are written by make bench from build/bench/results.json. -->\n";
constexpr const char *DOC_END = "<!-- End of the figures written by make bench. -->\n";

// Replaces the generated section of the page with the run's tables.
void write_doc(const Json &r, const std::string &path) {
    std::string page = slurp(path);
    size_t begin = page.find(DOC_BEGIN), end = page.find(DOC_END);
    if (begin == std::string::npos || end == std::string::npos || end < begin)
        die(path + " has no section for the figures");
    std::string section = std::string(DOC_BEGIN) + "\n" + r.str("machine") + "; load average (1, 5, 15 minutes) " +
                          r.str("load_before") + " before the run, " + r.str("load_after") + " after it.\n\n```" +
                          render(r) + "```\n\n";
    page.replace(begin, end - begin, section);
    std::ofstream(path) << page;
}

std::string load_average() {
    std::istringstream in(slurp("/proc/loadavg"));
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
}

void usage() {
    std::fprintf(stderr,
                 "usage: ptybench --lwsetup PATH --out FILE [--packaged PATH] [--shared-cxx PATH] [--floor PATH] "
                 "[--floor-libc PATH] [--floor-tinfo PATH] [--c-harness PATH] [--doc FILE] [--runs N] [--rounds N] "
                 "[--idle SECONDS] [--term NAME[:LANG]]... [--work DIR] [--show] [--trace FILE] [--valgrind PATH] "
                 "[--profile FILE] [--startup-only]\n"
                 "       ptybench --render FILE [--doc FILE]\n");
    std::exit(2);
}

} // namespace

int main(int argc, char **argv) {
    Options o;
    std::vector<Setting> settings;
    std::string packaged, shared_cxx, floor, floor_libc, floor_tinfo, c_harness, doc, render_only;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                usage();
            return argv[++i];
        };
        if (a == "--lwsetup")
            o.lwsetup = value();
        else if (a == "--packaged")
            packaged = value();
        else if (a == "--shared-cxx")
            shared_cxx = value();
        else if (a == "--floor")
            floor = value();
        else if (a == "--floor-libc")
            floor_libc = value();
        else if (a == "--floor-tinfo")
            floor_tinfo = value();
        else if (a == "--c-harness")
            c_harness = value();
        else if (a == "--doc")
            doc = value();
        else if (a == "--render")
            render_only = value();
        else if (a == "--out")
            o.out = value();
        else if (a == "--runs")
            o.runs = std::max(1, std::atoi(value().c_str()));
        else if (a == "--rounds")
            o.rounds = std::max(0, std::atoi(value().c_str()));
        else if (a == "--idle")
            o.idle_s = std::max(0, std::atoi(value().c_str()));
        else if (a == "--term") {
            std::string t = value();
            size_t colon = t.find(':');
            settings.push_back({t.substr(0, colon), colon == std::string::npos ? "C.UTF-8" : t.substr(colon + 1)});
        }
        else if (a == "--valgrind")
            o.valgrind = value();
        else if (a == "--profile")
            o.profile = value();
        else if (a == "--startup-only")
            o.startup_only = true;
        else if (a == "--work")
            o.work = value();
        else if (a == "--show")
            o.show = true;
        else if (a == "--trace") {
            std::string path = value();
            o.trace = std::fopen(path.c_str(), "we");
            if (!o.trace)
                die("cannot write " + path);
        }
        else
            usage();
    }
    if (!render_only.empty()) {
        Json r = read_results(render_only);
        std::fputs(render(r).c_str(), stdout);
        if (!doc.empty())
            write_doc(r, doc);
        return 0;
    }
    if (o.lwsetup.empty() || o.out.empty())
        usage();
    if (!settings.empty())
        o.settings = settings;
    o.lwsetup = fs::absolute(o.lwsetup).string();
    bool own_work = o.work.empty();
    if (own_work) {
        char tmpl[] = "/tmp/ptybench.XXXXXX";
        if (!mkdtemp(tmpl))
            die("cannot make a work directory");
        o.work = tmpl;
    }
    make_tree(o.work);
    struct sigaction alarm_action {};
    alarm_action.sa_handler = on_alarm;
    sigaction(SIGALRM, &alarm_action, nullptr);
    // Other work on the machine shows in the latency tail; a higher
    // priority (where allowed), inherited by every program, keeps it out
    // and treats them all alike.
    if (setpriority(PRIO_PROCESS, 0, -10) != 0)
        std::fprintf(stderr, "ptybench: running at normal priority (%s)\n", std::strerror(errno));
    const std::string load_before = load_average();

    // In the order of the table; each round starts them in this order or
    // in the reverse order, every other round, from a place that moves on
    // by one each round: each program follows each of its neighbours as
    // often, so that what the one before leaves (a cache warm, a processor
    // asleep) weighs on none more than on the other.
    std::vector<Program> programs;
    auto add_lwsetup = [&](const std::string &name, const std::string &path, const std::string &label, bool keys) {
        Program p{name, fs::absolute(path).string(), {}, {"LWSETUP_DRIVE_C=" + o.work + "/C"}, o.work + "/C",
                  lwsetup_ready};
        p.lwsetup = true;
        p.keys = keys;
        p.label = label;
        programs.push_back(p);
    };
    add_lwsetup("lwsetup", o.lwsetup, "lwsetup", true);
    if (!packaged.empty())
        add_lwsetup("packaged", packaged, "packaged", true);
    if (!shared_cxx.empty())
        add_lwsetup("shared-libstdc++", shared_cxx, "packaged, libstdc++ shared", false);
    const std::string frame_file = o.work + "/first-screen";
    auto add_floor = [&](const std::string &name, const std::string &path, const std::string &label) {
        if (path.empty())
            return;
        Program p{name, fs::absolute(path).string(), {frame_file}, {}, o.work, lwsetup_ready};
        p.keys = false;
        p.label = label;
        programs.push_back(p);
    };
    add_floor("floor", floor, "floor: static");
    if (!floor.empty() && !c_harness.empty()) {
        add_floor("floor-c-harness", c_harness, "floor: static, by the C harness");
        programs.back().harness_of = "floor";
        programs.back().args.clear();
    }
    add_floor("floor-libc", floor_libc, "floor: C library");
    add_floor("floor-tinfo", floor_tinfo, "floor: C library, setupterm");
    for (const char *peer : {"dialog", "whiptail"}) {
        Program p{peer, std::string("/usr/bin/") + peer, {"--inputbox", PROMPT, "8", "60", DEFAULT}, {}, o.work,
                  peer_ready};
        p.label = peer;
        programs.push_back(p);
    }
    for (auto &p : programs)
        if (access(p.path.c_str(), X_OK) != 0)
            die(p.path + " is not there");
    auto program_named = [&](const std::string &name) -> const Program & {
        for (const Program &p : programs)
            if (p.name == name)
                return p;
        die("no program " + name);
    };

    // setting -> program -> figure -> one value per run
    std::map<std::string, std::map<std::string, std::map<std::string, std::vector<double>>>> all;
    // setting -> "base/program" -> one value per round
    std::map<std::string, std::map<std::string, std::vector<double>>> ratios;
    int failures = 0;
    const bool progress = isatty(2);
    for (const Setting &setting : o.settings) {
        const std::string key = setting.name();
        for (const Program &p : programs) {
            if (!p.lwsetup)
                continue;
            if (progress)
                std::fprintf(stderr, "\r%-32s %-18s under callgrind", key.c_str(), p.name.c_str());
            Counts c = callgrind_counts(p, setting, o);
            if (std::isnan(c.startup) || std::isnan(c.per_key))
                ++failures;
            if (!std::isnan(c.startup))
                all[key][p.name]["startup_minstr"].push_back(c.startup / 1e6);
            for (auto &[figure, minstr] : c.parts)
                all[key][p.name][figure].push_back(minstr);
            if (!std::isnan(c.per_key) && p.keys)
                all[key][p.name]["key_kinstr"].push_back(c.per_key / 1e3);
        }
        if (o.startup_only)
            continue;
        // One uncounted run of each first, without the idle wait, so that
        // every counted run finds the files cached; it also gives each
        // program's first frame, whose byte count ends the timed starts.
        // lwsetup's is the frame the floors send.
        Options warm = o;
        warm.idle_s = 0;
        warm.show = false;
        std::map<std::string, size_t> frame_bytes;
        for (Program &p : programs) {
            if (!p.harness_of.empty())
                continue;
            RunResult r = run_once(p, setting, warm, false, 0, true);
            if (!r.error.empty())
                die(p.name + ", " + key + ", warm-up: " + r.error);
            frame_bytes[p.name] = r.first_screen.size();
            if (p.name == "lwsetup")
                std::ofstream(frame_file, std::ios::binary) << r.first_screen;
        }
        // The full runs, then rounds that only start each program: a
        // start-up is short, and many of them show its spread.
        for (int run = 0; run < o.runs + o.rounds; ++run) {
            std::map<std::string, double> startup;
            bool full = run < o.runs;
            for (size_t i = 0; i < programs.size(); ++i) {
                size_t at = (i + size_t(run)) % programs.size();
                Program p = programs[run % 2 ? programs.size() - 1 - at : at];
                p.keys = p.keys && full;
                if (progress)
                    std::fprintf(stderr, "\r%-32s %s %d/%d  %-18s", key.c_str(), full ? "run" : "start-up round",
                             full ? run + 1 : run - o.runs + 1, full ? o.runs : o.rounds, p.name.c_str());
                RunResult r;
                if (!p.harness_of.empty()) {
                    size_t want = frame_bytes[p.harness_of];
                    r.figures["startup_ms"] = c_harness_ms(p, program_named(p.harness_of), want, setting, o);
                    r.figures["startup_bytes"] = double(want);
                    if (std::isnan(r.figures["startup_ms"]))
                        r.error = "the C harness did not time it";
                } else {
                    r = run_once(p, setting, o, run == 0, frame_bytes[p.name], full);
                }
                if (!r.error.empty()) {
                    ++failures;
                    std::fprintf(stderr, "\n%s, %s: %s\n", p.name.c_str(), key.c_str(), r.error.c_str());
                    continue;
                }
                for (auto &[k, v] : r.figures)
                    if (full || k == "startup_ms")
                        all[key][p.name][k].push_back(v);
                startup[p.name] = r.figures["startup_ms"];
            }
            for (const char *base : RATIO_BASES)
                for (auto &[name, ms] : startup)
                    if (name != base && startup.count(base))
                        ratios[key][std::string(base) + "/" + name].push_back(startup[base] / ms);
            if (startup.count("floor") && startup.count("floor-c-harness"))
                ratios[key]["floor/floor-c-harness"].push_back(startup["floor"] / startup["floor-c-harness"]);
        }
    }
    if (progress)
        std::fprintf(stderr, "\r%80s\r", "");

    utsname un{};
    uname(&un);
    std::string json = "{\n  \"machine\": \"" + std::string(un.sysname) + " " + un.release + " " + un.machine +
                       ", " + std::to_string(sysconf(_SC_NPROCESSORS_ONLN)) + " CPUs\",\n  \"load_before\": \"" +
                       load_before + "\",\n  \"load_after\": \"" + load_average() + "\",\n  \"runs\": " +
                       std::to_string(o.runs) + ",\n  \"start_up_rounds\": " + std::to_string(o.rounds) +
                       ",\n  \"idle_seconds\": " + std::to_string(o.idle_s) + ",\n  \"keys\": " +
                       std::to_string(key_script().size()) + ",\n  \"settings\": {";
    bool first_term = true;
    for (const Setting &setting : o.settings) {
        const std::string term = setting.name();
        json += std::string(first_term ? "" : ",") + "\n    \"" + term + "\": {\n      \"programs\": {";
        first_term = false;
        bool first_prog = true;
        for (const Program &p : programs) {
            json += std::string(first_prog ? "" : ",") + "\n        \"" + p.name + "\": {\"label\": \"" + p.label +
                    "\", \"figures\": {";
            first_prog = false;
            bool first_fig = true;
            for (auto &[key, values] : all[term][p.name]) {
                json += std::string(first_fig ? "" : ",") + "\n          \"" + key + "\": " + json_summary(values);
                first_fig = false;
            }
            json += "}}";
        }
        json += "\n      },\n      \"startup_ratios\": {";
        bool first_ratio = true;
        for (auto &[label, values] : ratios[term]) {
            json += std::string(first_ratio ? "" : ",") + "\n        \"" + label + "\": " + json_summary(values);
            first_ratio = false;
        }
        json += "\n      }\n    }";
    }
    json += "\n  }\n}\n";
    fs::create_directories(fs::path(o.out).parent_path());
    std::ofstream(o.out) << json;
    Json results = read_results(o.out);
    std::fputs(render(results).c_str(), stdout);
    if (!doc.empty()) {
        write_doc(results, doc);
        std::printf("\nwritten %s and, from it, %s\n", o.out.c_str(), doc.c_str());
    } else {
        std::printf("\nwritten %s\n", o.out.c_str());
    }
    if (o.trace)
        std::fclose(o.trace);
    std::error_code ec;
    if (own_work)
        fs::remove_all(o.work, ec);
    return failures ? 1 : 0;
}
