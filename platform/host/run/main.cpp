// The host program's entry.  The program's own entry is setup/main.cpp's
// main, one source for both builds; the host build compiles it as
// lw_main (see CMakeLists.txt), so that the platform is started here
// first, from the command line, as DOS's start-up code does before its
// main.

#include "platform/host/run/run.h"

int lw_main();

int main(int argc, char **argv) {
    host::host_start(argc, argv);
    return lw_main();
}
