// The golden run of tests/golden/every_default, as the C++ tests read it:
// the files it writes, and its key script cut into stages.  The build
// gives the folder's path as LW_GOLDEN_DIR.
#pragma once

#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace golden {

// The bytes of a file under tests/golden.
inline std::string bytes(const std::string &rel) {
    std::ifstream in(std::string(LW_GOLDEN_DIR) + "/" + rel, std::ios::binary);
    if (!in)
        throw std::runtime_error("no golden file " + rel);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What the stages write with every answer at its default.
inline std::string config() { return bytes("every_default/PPPDRC.CFG"); }
inline std::string script() { return bytes("every_default/SCRIPT.INI"); }
// The script as a completed run leaves it: its ECHO ON line turned off.
inline std::string finished_script() {
    std::string s = script();
    return "ECHO OFF" + s.substr(s.find("\r\n"));
}

// The lines of a file written with CR LF.
inline std::vector<std::string> lines(const std::string &text) {
    std::vector<std::string> out;
    std::size_t at = 0, end;
    while ((end = text.find("\r\n", at)) != std::string::npos) {
        out.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    out.push_back(text.substr(at));
    return out;
}

// Lines joined by CR LF, none after the last.
inline std::string join(const std::vector<std::string> &lines) {
    std::string s;
    for (std::size_t i = 0; i < lines.size(); ++i)
        s += (i ? "\r\n" : "") + lines[i];
    return s;
}

// One wait for a key: the key given, and what the screen shows meanwhile.
struct Wait {
    char key;
    std::string shown;
    bool only_if_saved; // the panel of a file that was there before the run
};

struct Stage {
    std::string name; // the file it writes, or what it does
    std::vector<Wait> waits;
    bool writes_file() const { return name.find('.') != std::string::npos; }
    // Its keys, the saved panel's among them when the file was there.
    std::string keys(bool saved = false) const {
        std::string k;
        for (const Wait &w : waits)
            if (saved || !w.only_if_saved)
                k += w.key;
        return k;
    }
};

inline std::vector<Stage> read_stages() {
    std::istringstream in(bytes("every_default/keys"));
    std::vector<Stage> stages;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        if (line[0] == '[') {
            stages.push_back({line.substr(1, line.find(']') - 1), {}});
            continue;
        }
        if (stages.empty())
            throw std::runtime_error("a wait before the first stage: " + line);
        Wait w{0, "", line.rfind("saved ", 0) == 0};
        if (w.only_if_saved)
            line.erase(0, 6);
        std::size_t blank = line.find(' ');
        std::string key = line.substr(0, blank);
        w.shown = blank == std::string::npos ? "" : line.substr(blank + 1);
        w.key = key == "Enter" ? '\r' : key == "Esc" ? '\x1b' : key.size() == 1 ? key[0] : 0;
        if (!w.key)
            throw std::runtime_error("no such key: " + key);
        stages.back().waits.push_back(w);
    }
    return stages;
}

// The stages in the order the program runs them.
inline const std::vector<Stage> &stages() {
    static const std::vector<Stage> s = read_stages();
    return s;
}

inline const Stage &stage(const std::string &name) {
    for (const Stage &s : stages())
        if (s.name == name)
            return s;
    throw std::runtime_error("no golden stage " + name);
}

// The keys of every stage that writes a file, with the saved panel of
// each file for which saved(file) says so.
template <class Saved> std::string file_keys(Saved saved) {
    std::string k;
    for (const Stage &s : stages())
        if (s.writes_file())
            k += s.keys(saved(s.name));
    return k;
}
inline std::string file_keys(bool saved = false) {
    return file_keys([saved](const std::string &) { return saved; });
}

// The whole run, every file there before it or none.
inline std::string whole_run(bool saved = false) {
    std::string k;
    for (const Stage &s : stages())
        k += s.keys(saved);
    return k;
}

// The keys that lead from the start up to the wait whose screen shows
// `shown` (the first such), every file there before the run or none.
inline std::string keys_to(const std::string &shown, bool saved = false) {
    std::string k;
    for (const Stage &s : stages())
        for (const Wait &w : s.waits) {
            if (w.only_if_saved && !saved)
                continue;
            if (w.shown == shown)
                return k;
            k += w.key;
        }
    throw std::runtime_error("the golden run never shows " + shown);
}

} // namespace golden
