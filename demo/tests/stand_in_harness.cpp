/*
 * Runs a program as a child process in a chosen directory and returns its exit code with
 * everything it printed. An Image is a shared one-megabyte mapping handed to the child as fd 3, so
 * changes the child makes to that memory can be read through bytes afterwards, and carry over to
 * the next run given the same Image.
 */
#include "stand_in_harness.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "tests/golden/golden.h"

namespace demo_test {

const std::string default_config = golden::config();
const std::string default_script = golden::script();

Image::Image() {
    fd = memfd_create("demo-test-image", 0);
    if (fd < 0 || ftruncate(fd, 0x100000) != 0)
        throw std::runtime_error("memfd");
    void *p = mmap(nullptr, 0x100000, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED)
        throw std::runtime_error("mmap");
    bytes = static_cast<uint8_t *>(p);
}

Image::~Image() {
    munmap(bytes, 0x100000);
    close(fd);
}

Result run_program(const std::string &program, const std::vector<std::string> &args, const std::string &dir,
                const Image *image) {
    int out[2];
    if (pipe(out) != 0)
        throw std::runtime_error("pipe");
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        dup2(out[1], 2);
        if (image)
            dup2(image->fd, 3);
        else
            close(3);
        if (chdir(dir.c_str()) != 0)
            _exit(126);
        std::vector<char *> argv{const_cast<char *>(program.c_str())};
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        char *envp[] = {nullptr};
        execve(program.c_str(), argv.data(), envp);
        _exit(127);
    }
    // The parent's copy of the write end must go first, or the read loop would never see end of
    // file.
    close(out[1]);
    Result r{-1, ""};
    char buf[4096];
    ssize_t n;
    // Reading to the end before waitpid matters: a child that filled the pipe would otherwise
    // block while the parent waited for it.
    while ((n = read(out[0], buf, sizeof buf)) > 0)
        r.output.append(buf, std::size_t(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal gives -1; 126 means chdir failed and 127 that the program could
    // not be started.
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

} // namespace demo_test
