// The host program's entry.  The program's own main (setup/main.cpp, built
// here as lwsetup_main) takes no arguments, as on DOS, where the command
// line is ignored; the host reads its own first.

#include "platform/host/host.h"

int lwsetup_main();

int main(int argc, char **argv) {
    host::command_line(argc, argv);
    sys_exit(lwsetup_main());
}
