// The twin of the DOS tests' CHILD.COM for the host build: writes its
// command tail and environment to CHILD.TXT in the current directory, as
// DOS would have handed them over, says so with a tab in the line, and
// ends with exit code 7.

#include <cstdio>
#include <string>

extern char **environ;

int main(int argc, char **argv) {
    std::string tail;
    for (int i = 1; i < argc; ++i)
        tail += std::string(" ") + argv[i];
    FILE *f = std::fopen("CHILD.TXT", "wb");
    if (!f)
        return 1;
    std::fprintf(f, "tail %zu [%s]\r\n", tail.size(), tail.c_str());
    for (char **e = environ; *e; ++e)
        std::fprintf(f, "env %s\r\n", *e);
    std::fclose(f);
    std::fputs("child\tran\n", stderr);
    return 7;
}
