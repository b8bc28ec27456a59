/* The benchmark's check on itself: the least a harness can do to time a
 * start-up.  Starts PROGRAM on a new 80x25 pseudo-terminal and prints the
 * nanoseconds from just before the start to the return of the read that
 * completes BYTES bytes.  ptybench times the same program the same way;
 * the two agreeing shows that its own work adds nothing. */
#include <pty.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static char buf[1 << 20];

int main(int argc, char **argv) {
    struct winsize ws = {25, 80, 0, 0};
    int master, slave;
    if (argc < 3 || openpty(&master, &slave, NULL, NULL, &ws) != 0)
        return 2;
    struct timespec t0, t1;
    alarm(5);
    clock_gettime(CLOCK_MONOTONIC, &t0);
    pid_t pid = vfork();
    if (pid == 0) {
        setsid();
        ioctl(slave, TIOCSCTTY, 0);
        dup2(slave, 0), dup2(slave, 1), dup2(slave, 2), close(master), close(slave);
        execv(argv[2], argv + 2);
        _exit(127);
    }
    long want = atol(argv[1]), got = 0;
    ssize_t n = 1;
    while (got < want && n > 0 && (n = read(master, buf + got, sizeof buf - (size_t)got)) > 0)
        got += n;
    clock_gettime(CLOCK_MONOTONIC, &t1);
    kill(pid, SIGKILL);
    waitpid(pid, NULL, 0);
    if (got < want)
        return 1;
    printf("%lld\n", (long long)(t1.tv_sec - t0.tv_sec) * 1000000000LL + (t1.tv_nsec - t0.tv_nsec));
    return 0;
}
