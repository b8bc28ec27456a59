// Faults made real in the host's file operations, for the tests that link
// file_faults.cpp in place of the program's no_faults.cpp.  Every file
// operation is counted whether a fault is set or not.
#pragma once

#include <functional>
#include <string>

namespace host {

// From the `nth` write to a stream on (counting from now), every write
// fails with ENOSPC as on a full disk; 0 ends it.
void files_fail_write(long nth);
// The process dies by SIGKILL at the `nth` file operation (counting from
// now), as by a kill or a power cut at that moment; 0 ends it.
void files_kill_at(long nth);
// The `nth` file operation (counted as files_kill_at counts) fails once
// with EIO, as a disk that fails one request; 0 ends it.
void files_fail_at(long nth);
// The file operations counted since the last files_kill_at or files_fail_at.
long files_operations();
// `hook` runs with the host path each time a DOS path has been resolved,
// before the operation acts on it; nullptr for none.
void files_after_resolve(std::function<void(const std::string &host_path)> hook);
// No fault set, no hook, the counts from 0: as a new process starts.
void files_faults_clear();

} // namespace host
