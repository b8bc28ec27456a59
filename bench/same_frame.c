/* The floors lwsetup's start-up is measured against: a program that takes
 * the terminal into raw mode as lwsetup does, sends the bytes lwsetup sent
 * up to its first wait for a key (read from the file named by its
 * argument) in one write, and waits.  Built three ways: static; linked
 * against the C library; and that with LW_TERMINFO, which also looks the
 * terminal up as lwsetup must (setupterm, then the strings it draws
 * with). */
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>
#ifdef LW_TERMINFO
#include <curses.h>
#include <term.h>
#endif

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
#ifdef LW_TERMINFO
    int err;
    if (setupterm(NULL, 1, &err) != OK)
        return 2;
    static const char *const caps[] = {"smcup", "rmcup", "clear", "cup", "sgr0", "setaf", "setab", "civis", "cnorm"};
    for (size_t i = 0; i < sizeof caps / sizeof caps[0]; ++i)
        if (tigetstr(caps[i]) == (char *)-1)
            return 2;
#endif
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
