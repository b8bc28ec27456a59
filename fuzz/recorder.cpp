// A child program for the command-line fuzz target: writes the arguments
// it was given to ARGV.OUT in its current directory, each ended by a NUL,
// and exits with 40 plus their number.

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

int main(int argc, char **argv) {
    int fd = open("ARGV.OUT", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return 1;
    for (int i = 0; i < argc; ++i)
        if (write(fd, argv[i], std::strlen(argv[i]) + 1) < 0)
            return 1;
    close(fd);
    return 40 + argc - 1;
}
