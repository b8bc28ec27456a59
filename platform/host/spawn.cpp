// Child programs in a pseudo-terminal.  (Being written.)

#include "platform/host/host.h"

extern "C" int sys_spawn_wait(const char *, char *const[], char *const[]) { return -1; }
