// The program's fault points: every file operation goes ahead.

#include "platform/host/dos/fault_points.h"

namespace host {

bool file_operation() { return true; }

bool file_write_fits() { return true; }

void file_resolved(const std::string &) {}

} // namespace host
