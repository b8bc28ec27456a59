/* The floor lwsetup's start-up is measured against: a static program that
 * takes the terminal into raw mode as lwsetup does, sends the bytes
 * lwsetup sent up to its first wait for a key (read from the file named
 * by its argument) in one write, and waits. */
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

static char frame[1 << 16];

int main(int argc, char **argv) {
    if (argc != 2)
        return 2;
    int fd = open(argv[1], O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 2;
    ssize_t n = read(fd, frame, sizeof frame);
    close(fd);
    if (n <= 0)
        return 2;
    struct termios t;
    if (tcgetattr(0, &t) == 0) {
        cfmakeraw(&t);
        tcsetattr(0, TCSANOW, &t);
    }
    if (write(1, frame, (size_t)n) != n)
        return 1;
    for (;;)
        pause();
}
