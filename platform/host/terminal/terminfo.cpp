// The few terminfo calls the mirror and the keyboard need, kept apart
// because <term.h> defines a macro for every capability name.

#include "platform/host/terminal/terminal.h"

#include <term.h>

namespace host {

void *ti_setup(const char *name, int fd, int &err) {
    err = 0;
    if (setupterm(name, fd, &err) != 0)
        return nullptr;
    return cur_term;
}

void ti_free(void *terminal) {
    if (terminal)
        del_curterm(static_cast<TERMINAL *>(terminal));
}

const char *ti_str(const char *cap) {
    char *s = tigetstr(cap);
    return s == reinterpret_cast<char *>(-1) ? nullptr : s;
}

int ti_num(const char *cap) { return tigetnum(cap); }
bool ti_flag(const char *cap) { return tigetflag(cap) > 0; }

const char *ti_parm(const char *cap, int a) { return tiparm(cap, a); }
const char *ti_parm(const char *cap, int a, int b) { return tiparm(cap, a, b); }

} // namespace host
