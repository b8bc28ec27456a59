/*
 * Turns the text of an options file into a DriverConfig and finds and loads such files. The text
 * is first split into words that remember their line; each option then takes its word and, if it
 * needs one, the next word as its value. Rules that join several options, such as base with irq,
 * are checked after the last word, so the order of lines does not matter. The caller's
 * configuration is replaced only when everything has passed.
 */
#include "demo/pppdrc_reader.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace demo {

namespace {

std::string lower(std::string s) {
    for (char &c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return s;
}

bool all_digits(const std::string &s) {
    // False for an empty string, so callers need no separate test for a missing number.
    if (s.empty())
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// Accepts a number only if the whole string is used and it is at most `max`; `v` means something
// only on success. Ten characters are enough for 4294967295 or a full 32-bit hexadecimal mask.
// Signs are refused because strtoul would take "-1" and wrap it to a huge value.
bool parse_unsigned(const std::string &s, int base, unsigned long max, unsigned long &v) {
    if (s.empty() || s.size() > 10)
        return false;
    char *end = nullptr;
    v = std::strtoul(s.c_str(), &end, base);
    return *end == '\0' && v <= max && s[0] != '-' && s[0] != '+';
}

bool dotted_quad(const std::string &s) {
    int parts = 0;
    std::size_t i = 0;
    while (true) {
        std::size_t j = s.find('.', i);
        std::string p = s.substr(i, j == std::string::npos ? std::string::npos : j - i);
        unsigned long v;
        if (!all_digits(p) || p.size() > 3 || !parse_unsigned(p, 10, 255, v))
            return false;
        ++parts;
        if (j == std::string::npos)
            break;
        i = j + 1;
    }
    return parts == 4;
}

bool standard_speed(long v) {
    static const long speeds[] = {300, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
    for (long s : speeds)
        if (s == v)
            return true;
    return false;
}

// connect "chat [-e] [-v] [-t N] -f FILE" or chat followed by the script.
bool parse_connect(const std::string &value, DriverConfig &c, std::string &error) {
    // The value arrives with its outer quotes already removed, so it is split again at white space
    // here. The program name may be in either case, but chat's options are matched exactly.
    // Verbosity and output options are accepted and have no effect.
    std::istringstream in(value);
    std::string word;
    if (!(in >> word) || lower(word) != "chat") {
        error = "connect: only the chat program can dial, not '" + value + "'";
        return false;
    }
    while (in >> word) {
        if (word == "-f") {
            if (!(in >> c.chat_script)) {
                error = "connect: -f needs a script file";
                return false;
            }
        } else if (word == "-t") {
            unsigned long t;
            // The range test runs first, so `t` has been set by the time it is compared with zero.
            // Accepted values are 1 to 3600.
            if (!(in >> word) || !parse_unsigned(word, 10, 3600, t) || t == 0) {
                error = "connect: -t needs a number of seconds";
                return false;
            }
            c.chat_timeout = int(t);
        } else if (word == "-e") {
            c.chat_echo = true;
        } else if (word == "-v" || word == "-V" || word == "-s" || word == "-S") {
        } else if (word[0] == '-') {
            error = "connect: chat has no option " + word;
            return false;
        } else {
            // The first word that is not an option begins the script. The rest of the line is
            // taken raw, keeping its spacing and quotes for the chat parser: after "chat -t 30",
            // the text "ABORT BUSY" is rejoined from "ABORT" and " BUSY".
            std::string rest;
            std::getline(in, rest);
            c.inline_script = word + rest;
            break;
        }
    }
    if (c.chat_script.empty() && c.inline_script.empty()) {
        error = "connect: chat was given no script";
        return false;
    }
    c.has_connect = true;
    return true;
}

// A word after unquoting, with the line it began on for use in error messages.
struct Word {
    std::string text;
    int line;
};

// The range from tab to carriage return also takes in line feed, vertical tab and form feed, so CR
// LF files need no special care.
bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The words of an options file as pppd reads them: separated by white
// space, # to the end of the line a comment, quotes (" or ') anywhere in a
// word, backslash escapes in and out of quotes (\a \b \f \n \r \s \t, up to
// three octal digits, \x and up to two hex digits, any other character for
// itself, a line break after a backslash dropped).  An empty quoted word
// at the very end of the file is no word, as in pppd; a quote left open
// is refused (pppd only warns).
bool config_words(const std::string &t, std::vector<Word> &words, std::string &error) {
    std::size_t i = 0, n = t.size();
    int line = 1;
    while (i < n) {
        // Skips white space and comments up to the next word. `escape` is shared with the word
        // loop below, because a word may begin with a backslash.
        bool escape = false, comment = false;
        for (; i < n; ++i) {
            char c = t[i];
            // Handled before the comment test, since a line break is what ends a comment. After a
            // backslash it is simply dropped.
            if (c == '\n') {
                ++line;
                if (escape)
                    escape = false;
                else
                    comment = false;
                continue;
            }
            if (comment)
                continue;
            // Stops on the character after the backslash with `escape` still set, so the word loop
            // decodes it as the word's first character.
            if (escape)
                break;
            if (c == '\\')
                escape = true;
            else if (c == '#')
                comment = true;
            else if (!is_space(c))
                break;
        }
        if (i >= n)
            break;
        Word w{"", line};
        char quoted = 0;
        while (i < n) {
            char c = t[i];
            // A decoded character goes straight into the word, so an escaped quote, space or #
            // never acts as syntax.
            if (escape) {
                escape = false;
                ++i;
                switch (c) {
                // This `continue` belongs to the while loop: the line break is counted but adds
                // nothing to the word.
                case '\n': ++line; continue;
                case 'a': c = '\a'; break;
                case 'b': c = '\b'; break;
                case 'f': c = '\f'; break;
                case 'n': c = '\n'; break;
                case 'r': c = '\r'; break;
                case 's': c = ' '; break;
                case 't': c = '\t'; break;
                case 'x': {
                    // Setting bit 0x20 folds A to F onto a to f, so one subtraction serves both
                    // cases. "\x41" gives 4 * 16 + 1 = 65, the letter A; with no hex digit after
                    // the x the result is a zero byte.
                    int v = 0;
                    for (int k = 0; k < 2 && i < n && is_hex(t[i]); ++k, ++i)
                        v = v * 16 + (t[i] <= '9' ? t[i] - '0' : (t[i] | 0x20) - 'a' + 10);
                    c = char(v);
                    break;
                }
                default:
                    if (c >= '0' && c <= '7') {
                        // The first digit is already in `c`, so at most two more are read: "\101"
                        // goes 1, 8, 65 and gives the letter A.
                        int v = c - '0';
                        for (int k = 0; k < 2 && i < n && t[i] >= '0' && t[i] <= '7'; ++k, ++i)
                            v = v * 8 + (t[i] - '0');
                        c = char(v);
                    }
                }
                w.text += c;
                continue;
            }
            if (c == '\\') {
                escape = true;
            } else if (quoted) {
                // Only the same kind of quote closes the string; the other kind, white space and #
                // are ordinary text inside it.
                if (c == quoted)
                    quoted = 0;
                else
                    w.text += c;
            } else if (c == '"' || c == '\'') {
                quoted = c;
            } else if (is_space(c) || c == '#') {
                // The separator is left unread for the skipping loop, which counts its line break
                // or begins the comment. An unquoted # ends a word even in the middle, so "com1#x"
                // gives "com1".
                break;
            } else {
                w.text += c;
            }
            // Only a line break inside quotes gets this far. It stays in the word and must still
            // be counted.
            if (c == '\n')
                ++line;
            ++i;
        }
        if (quoted) {
            error = "line " + std::to_string(w.line) + ": unterminated quote";
            return false;
        }
        // This is where the end of the file matters: `passwd ""` followed by a line break yields
        // an empty value, but as the last characters of the file it yields no word.
        if (i >= n && w.text.empty())
            break;
        words.push_back(w);
    }
    return true;
}

// One option and, for those that take one, its argument from the words
// that follow.
bool parse_option(const std::vector<Word> &words, std::size_t &k, DriverConfig &c, bool &have_port,
                  std::string &error) {
    // The reference stays on the option's own word when `k` moves to the value below, so messages
    // can still quote the option as typed. Option names ignore case; values keep theirs.
    const std::string &word = words[k].text;
    std::string name = lower(word);
    unsigned long v;
    static const char *const with_value[] = {"base", "irq", "asyncmap", "connect", "user", "passwd", "namsrv", "mru"};
    bool takes_value = false;
    for (const char *o : with_value)
        takes_value = takes_value || name == o;
    std::string value;
    // The value is taken before it is looked at, so a word that is also an option name can serve
    // as one: "user modem" sets the user to "modem". Advancing `k` makes the caller's loop skip
    // it.
    if (takes_value) {
        if (k + 1 == words.size()) {
            error = name + " needs a value";
            return false;
        }
        value = words[++k].text;
    }
    if (name.size() == 4 && name.compare(0, 3, "com") == 0) {
        if (name[3] < '1' || name[3] > '4') {
            error = "no such port " + word + " (COM1 to COM4, or base and irq)";
            return false;
        }
        c.com = name[3] - '0';
        // Set here and by base, but not by irq, which does not name a port on its own.
        have_port = true;
    } else if (name.compare(0, 3, "com") == 0) {
        error = "no such port '" + word + "' (COM1 to COM4, or base and irq)";
        return false;
    } else if (all_digits(name)) {
        // A bare number is the port speed and must be one of the listed rates, so 9601 is refused
        // although it is below the limit.
        if (!parse_unsigned(name, 10, 115200, v) || !standard_speed(long(v))) {
            error = "unsupported port speed " + name;
            return false;
        }
        c.speed = long(v);
    } else if (name == "base") {
        // The 0x prefix is optional, and the digits are hexadecimal either way: "2F8" and "0x2F8"
        // both mean 0x2F8.
        std::string hex = lower(value).compare(0, 2, "0x") == 0 ? value.substr(2) : value;
        if (!parse_unsigned(hex, 16, 0xFFFF, v) || v < 0x100 || v > 0x3F8) {
            error = "base needs a port address from 0x100 to 0x3f8, not '" + value + "'";
            return false;
        }
        c.base = unsigned(v);
        have_port = true;
    } else if (name == "irq") {
        if (!all_digits(value) || !parse_unsigned(value, 10, 15, v) || v < 2) {
            error = "irq needs a number from 2 to 15, not '" + value + "'";
            return false;
        }
        c.irq = int(v);
    } else if (name == "modem") {
        c.modem = true;
    } else if (name == "crtscts") {
        c.crtscts = true;
    } else if (name == "asyncmap") {
        std::string hex = lower(value).compare(0, 2, "0x") == 0 ? value.substr(2) : value;
        if (!parse_unsigned(hex, 16, 0xFFFFFFFFul, v)) {
            error = "asyncmap needs a hexadecimal mask, not '" + value + "'";
            return false;
        }
        c.asyncmap = v;
    } else if (name == "connect") {
        return parse_connect(value, c, error);
    } else if (name == "user") {
        if (value.empty()) {
            error = "user needs a name";
            return false;
        }
        c.user = value;
    } else if (name == "passwd") {
        // Kept apart from the text because an empty password is allowed and must differ from a
        // missing passwd line.
        c.has_passwd = true;
        c.passwd = value;
    } else if (name == "namsrv") {
        if (!dotted_quad(value)) {
            error = "namsrv needs an address like 10.0.0.1, not '" + value + "'";
            return false;
        }
        // Tested before adding, so a third address is an error and does not push out an earlier
        // one.
        if (c.namsrv.size() == 2) {
            error = "namsrv: at most two name servers";
            return false;
        }
        c.namsrv.push_back(value);
    } else if (name == "mru") {
        if (!all_digits(value) || !parse_unsigned(value, 10, 1500, v) || v < 128) {
            error = "mru needs a number from 128 to 1500, not '" + value + "'";
            return false;
        }
        c.mru = int(v);
    } else {
        error = "unknown option '" + word + "'";
        return false;
    }
    return true;
}

} // namespace

bool parse_driver_config(const std::string &text, DriverConfig &config, std::string &error) {
    DriverConfig c;
    bool have_port = false;
    std::vector<Word> words;
    if (!config_words(text, words, error))
        return false;
    for (std::size_t k = 0; k < words.size(); ++k) {
        // Saved before parse_option moves `k`, so an error names the line of the option even when
        // its value stands on a later one.
        int line = words[k].line;
        if (!parse_option(words, k, c, have_port, error)) {
            error = "line " + std::to_string(line) + ": " + error;
            return false;
        }
    }
    // Zero can stand for "not given" because parse_option accepts no base below 0x100 and no irq
    // below 2.
    if (c.base && !c.irq) {
        error = "base needs an irq line as well";
        return false;
    }
    if (c.irq && !c.base) {
        error = "irq needs a base line as well";
        return false;
    }
    if (!have_port) {
        error = "no port given (COM1 to COM4, or base and irq)";
        return false;
    }
    if (!c.has_connect) {
        error = "no connect line: nothing to dial with";
        return false;
    }
    // Only this direction is checked: a passwd line without a user is accepted.
    if (!c.user.empty() && !c.has_passwd) {
        error = "user " + c.user + " has no passwd line";
        return false;
    }
    config = c;
    return true;
}

bool find_file_nocase(const std::string &dir, const std::string &name, std::string &path) {
    // As the utility's DOS layer resolves a name: its upper-case (DOS) form
    // exactly, else the lowest name in byte order equal to it ignoring case.
    std::string dos = name;
    for (char &c : dos)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    struct stat st;
    // For "pppdrc.cfg" this tries PPPDRC.CFG first, and the directory is read only when that
    // fails.
    if (stat((dir + "/" + dos).c_str(), &st) == 0) {
        path = dir + "/" + dos;
        return true;
    }
    DIR *d = opendir(dir.c_str());
    if (!d)
        return false;
    std::string best;
    // Directory entries come in no fixed order, so the lowest match is kept to make the choice
    // repeatable: "Pppdrc.cfg" wins over "pppdrc.cfg" because P sorts before p.
    while (dirent *e = readdir(d))
        if (strcasecmp(e->d_name, name.c_str()) == 0 && (best.empty() || e->d_name < best))
            best = e->d_name;
    // Closed before the result is tested, so both ways out release the directory.
    closedir(d);
    if (best.empty())
        return false;
    path = dir + "/" + best;
    return true;
}

bool read_file(const std::string &path, std::string &text) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream s;
    // Copying an empty file sets the failure flag of `s`, not of `in`. Since only `in` is tested,
    // an empty file counts as read and gives empty text.
    s << in.rdbuf();
    text = s.str();
    return !in.bad();
}

} // namespace demo
