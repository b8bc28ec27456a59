// DOS drives and paths over the host file system.  (Being written.)

#include "platform/host/host.h"

namespace host {

void dos_boot() {}
void dos_setup(const std::map<char, std::string> &, char, const std::string &) {}
bool dos_resolve(const char *, std::string &, bool &) { return false; }

} // namespace host

extern "C" {

int sys_get_drive(void) { return 2; }
int sys_set_drive(int) { return 3; }
int sys_get_dir(int, char *out) {
    out[0] = 0;
    return 0;
}
int sys_chdir(const char *) { return -1; }
int sys_find_first(const char *, unsigned) { return -1; }
int sys_remove(const char *) { return -1; }
int sys_rename(const char *, const char *) { return -1; }

} // extern "C"
