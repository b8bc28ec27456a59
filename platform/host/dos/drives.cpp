// The drives: each a host directory (LWSETUP_DRIVE_A to _Z, or / as C:),
// the current drive and each drive's current directory, and the start
// directory found from the process's working directory.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/host/common.h"
#include "platform/host/dos/dos.h"
#include "platform/host/dos/fault_points.h"
#include "platform/host/dos/paths.h"
#include "platform/host/run/run.h"
#include "platform/platform.h"

namespace host {

namespace {

// Turns a DOS drive argument into an index into dos.drives: 0 is the current drive, 1 to 26 are A:
// to Z:, so 3 gives index 2, C:. A letter out of range or not mapped gives -1.
int drive_arg(int drive) {
    if (drive == 0)
        return dos.current;
    drive -= 1;
    return drive >= 0 && drive < 26 && dos.drives[drive].mapped ? drive : -1;
}

// The directory with its links resolved, or an empty string when the path is missing, unreadable
// or no directory.
std::string real_dir(const std::string &path) {
    char buf[PATH_MAX];
    struct stat st;
    if (!realpath(path.c_str(), buf) || stat(buf, &st) != 0 || !S_ISDIR(st.st_mode))
        return {};
    return buf;
}

} // namespace

DosState dos;

void dos_setup(const std::map<char, std::string> &map, char start_drive, const std::string &start_dir) {
    // The lock goes before the state is replaced; the new state starts with no drive mapped.
    dos_unlock();
    dos = DosState{};
    int highest = -1;
    for (auto &[letter, dir] : map) {
        char l = upper(letter);
        if (l < 'A' || l > 'Z')
            continue;
        Drive &dv = dos.drives[l - 'A'];
        std::string real = real_dir(dir);
        // A directory that cannot be resolved still maps its letter, under the path as given.
        dv.root = real.empty() ? dir : real;
        dv.root_names = split_host(dv.root);
        // A relative mapping names no place a link's target could name.
        dv.given_names = !dir.empty() && dir[0] == '/' ? split_host(dir) : dv.root_names;
        dv.root_fd = Fd(open(dv.root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        dv.mapped = true;
        highest = std::max(highest, l - 'A');
    }
    // One past the highest mapped letter, not the number of drives: A: and C: alone give 3.
    dos.count = highest + 1;
    char s = upper(start_drive);
    if (s >= 'A' && s <= 'Z' && dos.drives[s - 'A'].mapped) {
        dos.current = s - 'A';
        Resolved r;
        std::string p = std::string(1, s) + ":\\" + start_dir;
        // resolve splits off the last component, so it is put back to make the whole directory;
        // for the root that name is empty and is taken off again. A start directory that is not
        // found leaves the drive at its root.
        if (resolve(p.c_str(), r) && r.exists) {
            r.dir.push_back(r.name);
            if (r.name.empty())
                r.dir.pop_back();
            dos.drives[dos.current].cwd = r.dir;
        }
    }
}

void dos_boot() {
    // The drives by their real directories, to find the working directory
    // on; and as given, which a link may name too.
    std::map<char, std::string> map, given;
    for (char l = 'A'; l <= 'Z'; ++l) {
        std::string var = std::string("LWSETUP_DRIVE_") + l;
        const char *v = std::getenv(var.c_str());
        if (!v || !*v)
            continue;
        std::string real = real_dir(v);
        if (real.empty())
            refuse(var + "=" + printable(v) + " is not a directory; set " + var + " to an existing directory");
        // getcwd gives a path free of links, so only the real directories can be compared with it.
        map[l] = real;
        given[l] = v;
    }
    if (map.empty())
        map['C'] = given['C'] = "/";
    char cwd_buf[PATH_MAX];
    if (!getcwd(cwd_buf, sizeof cwd_buf))
        refuse("the working directory cannot be read; set LWSETUP_DRIVE_C=<dir> and start there");
    std::string cwd = cwd_buf;
    char best = 0;
    // The longest root wins: with C: as / and D: as /srv/bbs, a start in /srv/bbs/data is on D:.
    for (auto &[l, root] : map)
        if (inside(root, cwd) && (!best || root.size() > map[best].size()))
            best = l;
    if (!best) {
        char free_letter = 0;
        // The letter to suggest, A: and B: last; with all 26 taken, the first mapped one.
        for (char l : std::string("CDEFGHIJKLMNOPQRSTUVWXYZAB"))
            if (!map.count(l)) {
                free_letter = l;
                break;
            }
        std::string l = free_letter ? std::string(1, free_letter) : std::string(1, map.begin()->first);
        refuse("the working directory " + printable(cwd) + " is on no drive; set LWSETUP_DRIVE_" + l + "=" +
               printable(cwd));
    }
    std::string rest = map[best] == "/" ? cwd : cwd.substr(map[best].size());
    std::vector<std::string> parts = split_host(rest);
    // DOS would read a backslash inside a host name as a separator.
    for (auto &p : parts)
        if (p.find('\\') != std::string::npos)
            refuse("the working directory " + printable(cwd) + " has no DOS name; set LWSETUP_DRIVE_" +
                   std::string(1, best) + "=" + printable(cwd));
    std::string dos_dir = dos_form(parts);
    if (dos_dir.size() > MAX_DIR_CHARS)
        refuse("the working directory is " + std::string(1, best) + ":\\" + printable(dos_dir) +
               ", longer than 64 characters; set LWSETUP_DRIVE_" + std::string(1, best) + "=" + printable(cwd));
    dos_setup(given, best, "");
    // Set after dos_setup, which clears every current directory, and straight from the host names,
    // so no DOS lookup has to find them again.
    dos.drives[best - 'A'].cwd = parts;
}

} // namespace host

using namespace host;

extern "C" {

// Counts from 0 for A:, unlike the argument of sys_get_dir.
int sys_get_drive(void) {
    return dos.current;
}

// An unmapped drive changes nothing and the result is the same either way; sys_get_drive tells
// whether the change was made.
int sys_set_drive(int drive) {
    if (drive >= 0 && drive < 26 && dos.drives[drive].mapped)
        dos.current = drive;
    return dos.count;
}

// Writes the directory without drive letter or leading backslash. `out` needs room for
// MAX_DIR_CHARS and the NUL, and is untouched on -1.
int sys_get_dir(int drive, char *out) {
    int d = drive_arg(drive);
    if (d < 0)
        return -1;
    std::string s = dos_form(dos.drives[d].cwd);
    if (s.size() > MAX_DIR_CHARS)
        return -1;
    std::memcpy(out, s.c_str(), s.size() + 1);
    return 0;
}

// Changes the directory of the drive the path names, which need not be the current one, and leaves
// the current drive alone.
int sys_chdir(const char *path) {
    Resolved r;
    if (!path || !*path || !resolve(path, r) || !r.exists)
        return -1;
    std::vector<std::string> dir = r.dir;
    if (!r.name.empty()) {
        if (!is_dir(r.leaf))
            return -1;
        dir.push_back(r.name);
    }
    // Checked before the directory is stored, so a failed change keeps the old one and sys_get_dir
    // can report the new one.
    if (dos_form(dir).size() > MAX_DIR_CHARS)
        return -1;
    dos.drives[r.drive].cwd = dir;
    return 0;
}

} // extern "C"
