// Text streams by DOS path and the standard error stream.  (Being written.)

#include "platform/host/host.h"

namespace host {

void files_close_all() {}
FILE *stderr_stream() { return nullptr; }

} // namespace host

extern "C" {

FILE *sys_fopen(const char *, const char *) { return nullptr; }
FILE *sys_stderr(void) { return host::stderr_stream(); }

} // extern "C"
