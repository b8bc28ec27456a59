// lwsetup --print-answers: PPPDRC.CFG and SCRIPT.INI of the BBS directory
// read back, line by line in the order the stages write them, as the
// answers that write them again.  Each word is read with the files'
// own word reader (read_word) and written again with their writer
// (put_word): a line that does not come out byte for byte the same is one
// the program did not write, and is named.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "platform/host/common.h"
#include "platform/host/dos/dos.h"
#include "platform/host/run/run.h"
#include "platform/host/terminal/terminal.h"
#include "setup/setup.h"

namespace host {

namespace {

struct Printed {
    std::string name;
    std::string value; // code page 437
    std::string file;
    int line;
};

// A line the program would not have written: the file and the line.
struct NotWritten {
    std::string file;
    int line;
    std::string why;
};

std::string written(const std::string &text, int kind) {
    char *buf = nullptr;
    std::size_t size = 0;
    FILE *f = open_memstream(&buf, &size);
    if (!f)
        throw std::bad_alloc();
    put_word(f, "", text.c_str(), kind);
    std::fclose(f);
    std::string word(buf, size);
    std::free(buf);
    return word;
}

// The text put_word wrote as `word`, if it did.
bool word_of(const std::string &word, int kind, std::string &text) {
    char buf[2 * sizeof((WizardTexts *)0)->answer + 4];
    if (read_word(word.data(), unsigned(word.size()), kind, buf, sizeof buf) != 0)
        return false;
    text = buf;
    return written(text, kind) == word;
}

struct Reader {
    std::string file;
    std::vector<std::string> lines;
    std::size_t at = 0;
    std::vector<Printed> &out;

    Reader(const std::string &path, std::vector<Printed> &printed) : file(path), out(printed) {
        std::string text = contents();
        std::size_t start = 0, end;
        while ((end = text.find("\r\n", start)) != std::string::npos) {
            lines.push_back(text.substr(start, end - start));
            start = end + 2;
        }
        lines.push_back(text.substr(start));
    }

    // The file's bytes, never through a link: in a directory others can
    // write, what stands at the name may be another user's.
    std::string contents() const {
        std::string host_path;
        bool exists = false;
        if (!dos_resolve(file.c_str(), host_path, exists) || !exists)
            throw NotWritten{file, 0, "cannot be read"};
        Fd fd(open(host_path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat st;
        if (!fd && errno == ELOOP)
            throw NotWritten{file, 0, "a link, which lwsetup does not read through"};
        if (!fd || fstat(fd.get(), &st) != 0)
            throw NotWritten{file, 0, "cannot be read"};
        if (!S_ISREG(st.st_mode) || st.st_nlink != 1)
            throw NotWritten{file, 0, "not a file of its own (a link), which lwsetup does not read through"};
        std::string text;
        char buf[4096];
        for (ssize_t n; (n = read(fd.get(), buf, sizeof buf)) != 0;) {
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                throw NotWritten{file, 0, "cannot be read"};
            text.append(buf, std::size_t(n));
        }
        return text;
    }

    [[noreturn]] void fail(const std::string &why = "not as lwsetup writes it") const {
        throw NotWritten{file, int(std::min(at, lines.size() - 1)) + 1, why};
    }
    bool done() const { return at >= lines.size(); }
    const std::string &line() const {
        if (done())
            fail("ends early");
        return lines[at];
    }
    bool starts(const std::string &prefix) const { return !done() && lines[at].rfind(prefix, 0) == 0; }
    void fixed(const char *text) {
        if (line() != text)
            fail();
        ++at;
    }
    void answer(const std::string &name, const std::string &value) {
        std::string why = answers_misfit(name, value);
        if (!why.empty())
            fail(why);
        out.push_back({name, value, file, int(at) + 1});
    }
    // The line `prefix` and a word that put_word wrote; its text.
    std::string word(const std::string &prefix, int kind) {
        std::string text;
        if (!starts(prefix) || !word_of(line().substr(prefix.size()), kind, text))
            fail();
        return text;
    }
    void word_line(const std::string &prefix, int kind, const std::string &name, bool given = false) {
        std::string text = word(prefix, kind);
        if (given && text.empty())
            fail();
        answer(name, text);
        ++at;
    }
    // A chat line: what is waited for, a blank, what is sent.
    void pair_line(const std::string &expect, const std::string &send) {
        const std::string &l = line();
        for (std::size_t blank = l.find(' '); blank != std::string::npos; blank = l.find(' ', blank + 1)) {
            std::string e, s;
            if (word_of(l.substr(0, blank), WORD_EXPECT, e) && !e.empty() &&
                word_of(l.substr(blank + 1), WORD_SEND, s)) {
                answer(expect, e);
                answer(send, s);
                ++at;
                return;
            }
        }
        fail();
    }
    void end() const {
        if (!done())
            fail();
    }
};

void read_config(const std::string &bbs, std::vector<Printed> &out) {
    Reader r(bbs + "\\PPPDRC.CFG", out);
    if (r.starts("base ")) {
        r.answer("port", "0");
        r.word_line("base ", WORD_VALUE | WORD_NUMBER, "base");
        r.word_line("irq ", WORD_VALUE | WORD_NUMBER, "irq");
    } else {
        std::string port = r.word("COM", WORD_VALUE_PART);
        if (port[0] == '0')
            r.fail();
        r.answer("port", port);
        ++r.at;
    }
    r.word_line("", WORD_VALUE_PART | WORD_NUMBER, "speed");
    for (const char *fixed : {"modem", "crtscts", "asyncmap 0", "connect \"chat -f script.ini\""})
        r.fixed(fixed);
    if (r.starts("user ")) {
        r.word_line("user ", WORD_VALUE, "user", true);
        r.word_line("passwd ", WORD_VALUE, "password");
    } else {
        r.answer("user", "");
    }
    if (r.starts("namsrv ")) {
        r.word_line("namsrv ", WORD_VALUE, "dns1", true);
        if (r.starts("namsrv "))
            r.word_line("namsrv ", WORD_VALUE, "dns2", true);
        else
            r.answer("dns2", "");
    } else {
        r.answer("dns1", "");
    }
    r.word_line("mru ", WORD_VALUE_PART | WORD_NUMBER, "mru");
    r.end();
}

void read_script(const std::string &bbs, std::vector<Printed> &out) {
    Reader r(bbs + "\\SCRIPT.INI", out);
    if (r.line() == "ECHO ON")
        r.fail("ECHO ON: the script of a run that did not complete");
    for (const char *fixed : {"ECHO OFF", "ABORT ERROR ABORT BUSY ABORT 'NO DIALTONE' ABORT 'NO DIALTONE'",
                              "ABORT 'NO CARRIER' ABORT RING", "REPORT CONNECT", "TIMEOUT 10"})
        r.fixed(fixed);
    r.word_line("'' ", WORD_COMMAND, "init1");
    // The second init string stands only where the dial line does not.
    if (r.at + 1 < r.lines.size() && r.lines[r.at + 1] == "TIMEOUT 60")
        r.answer("init2", "");
    else
        r.word_line("OK ", WORD_COMMAND, "init2", true);
    std::string dial = r.word("OK ", WORD_COMMAND);
    if (dial.rfind("ATDT", 0) != 0)
        r.fail();
    r.answer("phone", dial.substr(4));
    ++r.at;
    r.fixed("TIMEOUT 60");
    r.fixed("CONNECT \\c");
    if (r.done()) {
        r.answer("login_prompt", "");
        return;
    }
    r.pair_line("login_prompt", "login_user");
    // A line after the login's is the password's, as the dialogue asks
    // that first: a script with the password prompt left empty and pairs
    // given reads back as the same bytes with the first pair as the
    // password's.
    if (r.done())
        r.answer("password_prompt", "");
    else
        r.pair_line("password_prompt", "login_password");
    for (int n = 1; !r.done(); ++n)
        r.pair_line("prompt" + std::to_string(n), "response" + std::to_string(n));
}

bool found(const std::string &path) { return file_exists(path.c_str()); }

// The BBS directory as the dialogue finds it without asking: the start
// directory when it holds NETWORK.EXE and CONFIG.DAT, else the default it
// would offer, when that holds NETWORK.EXE.
std::string bbs_directory(std::string &start) {
    char dir[SYS_DIR_MAX + 1] = "";
    start = std::string(1, char('A' + sys_get_drive())) + ":\\";
    if (sys_get_dir(0, dir) != 0)
        return "";
    start += dir;
    if (found(start + "\\NETWORK.EXE") && found(start + "\\CONFIG.DAT"))
        return start;
    for (const char *name : {"WWIV", "BBS"}) {
        std::string candidate = start.substr(0, 3) + name;
        if (sys_chdir(candidate.c_str()) == 0)
            return found(candidate + "\\NETWORK.EXE") ? candidate : "";
    }
    return "";
}

// A value in the locale's encoding, quoted where blanks start it or a
// quote would be taken as one.
bool locale_text(const std::string &value, std::string &out) {
    std::mbstate_t state{};
    bool quote = !value.empty() && (value[0] == ' ' || value[0] == '"');
    if (quote)
        out += '"';
    for (unsigned char c : value) {
        char buf[MB_LEN_MAX];
        std::size_t n = std::wcrtomb(buf, wchar_t(cp437_unicode(c)), &state);
        if (n == std::size_t(-1))
            return false;
        out.append(buf, n);
    }
    if (quote)
        out += '"';
    return true;
}

// The passwords go where the shell sent standard output: a file of the
// user's that others may read becomes readable by the user alone first.
void keep_private() {
    struct stat st;
    if (fstat(STDOUT_FILENO, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077))
        fchmod(STDOUT_FILENO, st.st_mode & 0700);
}

} // namespace

int print_answers() {
    std::setlocale(LC_CTYPE, "");
    std::string start;
    std::string bbs = bbs_directory(start);
    if (bbs.empty()) {
        std::fprintf(stderr, "lwsetup: %s is no BBS directory (it lacks NETWORK.EXE or CONFIG.DAT)\n",
                     printable(start).c_str());
        return 1;
    }
    std::vector<Printed> printed;
    std::string text = "# The answers that write PPPDRC.CFG and SCRIPT.INI of ", shown;
    try {
        if (!locale_text(bbs, shown))
            throw NotWritten{bbs, 0, "a name the locale cannot write"};
        text += shown + " again.\n";
        read_config(bbs, printed);
        read_script(bbs, printed);
        for (const Printed &p : printed) {
            text += p.name + " =";
            std::string value;
            if (!locale_text(p.value, value))
                throw NotWritten{p.file, p.line, p.name + ": a character the locale cannot write"};
            text += p.value.empty() ? "\n" : " " + value + "\n";
        }
    } catch (const NotWritten &e) {
        std::string where = e.line ? ":" + std::to_string(e.line) : "";
        std::fprintf(stderr, "lwsetup: %s%s: %s\n", printable(e.file).c_str(), where.c_str(), printable(e.why).c_str());
        return 1;
    }
    keep_private();
    if (!write_all(STDOUT_FILENO, text.data(), text.size()))
        return 1;
    return 0;
}

} // namespace host
