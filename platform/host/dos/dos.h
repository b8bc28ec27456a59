// DOS services over the host: drives and paths, files and their streams,
// child programs.
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace host {

// Drives and the start directory, from the environment; one clear line
// on standard error and exit code 1 when they cannot be set up.
void dos_boot();
// Drives as letter -> host directory; the start drive and its directory in
// DOS form without drive letter ("" for the root).  Used by dos_boot and
// by headless_start.
void dos_setup(const std::map<char, std::string> &drives, char start_drive, const std::string &start_dir);
// Flushes and closes the files opened through sys_fopen, and drops the
// lock of sys_lock_file.
void files_close_all();

// The standard error stream (unbuffered, newline as CR LF into the tty).
FILE *stderr_stream();

// Maps a DOS path to a host path on its drive.  Returns false (with
// nothing written) when the drive is not mapped, the path is too long or
// a component other than the last is missing.  `exists` tells whether the
// last component was found.
bool dos_resolve(const char *dos_path, std::string &host_path, bool &exists);
// A file by DOS path: for reading, for writing (an existing file emptied
// keeping its mode, a new one created with mode 0600), or created new with
// mode 0600, failing when anything stands at the name.  Plain files only,
// never through a link that leads out of the drive, and never a name that
// more than one host name matches ignoring case.  A file created new is
// the process's own from then on (see sys_fopen).  Returns the
// descriptor, or -1 with errno set.
enum class Open { read, write, create };
int dos_open(const char *dos_path, Open how);
// Drops the lock sys_lock_file took, if any.
void dos_unlock();
// An O_PATH descriptor on the directory a DOS path names, or -1.
int dos_open_dir(const char *dos_path);

// Why a child could not start, or that it ended by a signal, one line
// each ("EPPPDD.EXE: file not found"): the DOS build shows nothing there,
// so the host keeps them off the page.  spawn_notes hands them over and
// forgets them; spawn_notes_flush writes them to standard error, each
// after "lwsetup: ", at the end once the terminal is given back.
std::vector<std::string> spawn_notes();
void spawn_notes_flush();

} // namespace host
