// The points where a test can make a file operation fail.  The host's file
// operations and a child's start call them at the moments a disk or a
// kill could strike.  lwsetup links no_faults.cpp, where every operation
// goes ahead and nothing is counted; the unit tests link
// tests/faults/file_faults.cpp instead, which counts the operations and
// fails or kills the one a test names.
#pragma once

#include <string>

namespace host {

// Before each file operation: an open, a read, a write, a commit or close,
// a find-first, a lookup of sys_file_state, a remove, a rename or a
// replace, the open or the fsync of a directory's sync after a move, the
// lock file's open or its lock call, and two calls of each child's start
// on its pipes.  False when the operation is to fail (errno set).
bool file_operation();
// Before each write to a stream, once file_operation has let it go ahead:
// false when the disk is to be full (errno set).
bool file_write_fits();
// Between a DOS path's resolution to `host_path` and the act on it (open,
// create, rename, remove, find-first, chdir, a child's directory).
void file_resolved(const std::string &host_path);

} // namespace host
