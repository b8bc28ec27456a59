// What the modules of the DOS services share: their one state record
// (the drives, the file the run owns, the lock) and the walk of a DOS
// path over the drives that every operation starts with.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/common.h"
#include "platform/platform.h"

namespace host {

constexpr std::size_t MAX_PATH_CHARS = 127;
constexpr std::size_t MAX_DIR_CHARS = SYS_DIR_MAX;
constexpr int MAX_LINKS = 40;

struct Drive {
    bool mapped = false;
    std::string root;              // real host path, no trailing '/' except "/"
    // The root's names, real and as the mapping gave them: an absolute
    // link target under either leads into the drive.
    std::vector<std::string> root_names, given_names;
    Fd root_fd;                    // O_PATH; every file operation starts here
    std::vector<std::string> cwd;  // host names of the current directory below root
};

// The file this process last created new: the host name it was last
// given, what it is, and a descriptor on it.  It is moved by the
// descriptor, never by its name alone, and a name that holds another file
// by now is not the process's own.
struct Own {
    std::string host;
    dev_t dev = 0;
    ino_t ino = 0;
    std::shared_ptr<Fd> fd;
};

// The state of the DOS services, reset whole by dos_setup.
struct DosState {
    // The 26 letters, the selected one, and LASTDRIVE.
    Drive drives[26];
    int current = 2;
    int count = 3;
    Own own;
    // sys_lock_file's lock: an flock on a file of the run's own in the BBS
    // directory, created new with mode 0600, so that only a writer of the
    // directory (who could make or remove that file) can hold it; a lock on a
    // file others may read, such as NETWORK.EXE, any reader could hold.  The
    // descriptor whose flock it is, and the directory's.
    Fd lock_fd, lock_dir;
    // Set when a lookup failed for another reason than a name not found.
    bool lookup_failed = false;
};
extern DosState dos;

// An entry of a drive as reached from its root: a descriptor on it
// (O_PATH), one on the directory holding it, and its names below the root
// with every link replaced by its target.
struct Place {
    Fd fd;
    Fd parent;
    std::vector<std::string> real;
};

// A DOS path taken apart against the drives.
struct Resolved {
    int drive = -1;
    std::vector<std::string> dir; // host names of the directory holding `name`
    std::string name;             // last component as found, or as given; "" names `dir` itself
    bool exists = false;
    std::string host;             // the host path of dir + name
    Place at;                     // the directory `dir`
    Place leaf;                   // when `name` exists: that entry, links followed
};

enum : unsigned {
    WILD_LAST = 1, // the last name may hold '*' and '?' and is then not looked up
    TO_CHANGE = 2, // the last name is to be emptied, replaced, moved or deleted
};

// The DOS form of host names below a root ("DIR\\SUB").
std::string dos_form(const std::vector<std::string> &parts);
// Whether the host path `real` lies in or under `root`.
bool inside(const std::string &root, const std::string &real);
std::vector<std::string> split_host(const std::string &s);
Fd dup_of(const Fd &f);
Place copy_of(const Place &p);
bool is_dir(const Place &p);
// One step of a walk: `name` entered from `p`, links followed within the
// drive (at most MAX_LINKS in all).
bool enter(const Drive &dv, Place &p, const std::string &name, int &links);
// Splits and resolves a DOS path.  DOS cannot hold two names that differ
// only in case, so one that stands for more than one host name is never
// changed: the copy of one of them might be what the program takes for
// the backup of the other.
bool resolve(const char *path, Resolved &r, unsigned how = 0);

inline bool is_own(const struct stat &st) { return st.st_dev == dos.own.dev && st.st_ino == dos.own.ino; }

} // namespace host
