// Stands in for a child program: writes the environment it was given, one
// string a line, to ENV.TXT in its working directory.
#include <cstdio>

extern char **environ;

int main() {
    std::FILE *f = std::fopen("ENV.TXT", "w");
    if (!f)
        return 2;
    for (char **e = environ; *e; ++e)
        std::fprintf(f, "%s\n", *e);
    return std::fclose(f) == 0 ? 0 : 2;
}
