/*
 * Collects received characters into lines and prints them, together with whole messages, on stdout
 * after masking the registered secrets. report_init reads the pacing switch and report_secret
 * fills the mask list, so both belong before the output they affect. report_line first flushes a
 * half-built echo line, which keeps a message from being glued to a waiting prompt.
 */
#include "demo/report.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace demo {

namespace {

bool pace = false;
std::vector<std::string> secrets;
std::string echo_line;
bool line_cut = false; // the echoed line was ended early; its own end is due

void write_out(const std::string &text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

} // namespace

void report_init() {
    const char *p = std::getenv("LWDEMO_PACE");
    pace = p && std::strcmp(p, "1") == 0;
    std::setvbuf(stdout, nullptr, _IOFBF, 4096);
}

void report_secret(const std::string &secret) {
    if (secret.empty() || std::find(secrets.begin(), secrets.end(), secret) != secrets.end())
        return;
    secrets.push_back(secret);
    // Longest first, so that a secret holding a shorter one goes whole.
    std::sort(secrets.begin(), secrets.end(),
              [](const std::string &a, const std::string &b) { return a.size() > b.size(); });
}

std::string report_mask(const std::string &text) {
    std::string out = text;
    for (const std::string &s : secrets) {
        std::size_t at = 0;
        // Stepping 8 on, the mask's own length, keeps the search out of the asterisks just
        // written; a secret made of asterisks would otherwise match forever.
        while ((at = out.find(s, at)) != std::string::npos) {
            out.replace(at, s.size(), "********");
            at += 8;
        }
    }
    return out;
}

void report_line(const std::string &text) {
    report_echo_flush();
    write_out(report_mask(text) + "\n");
    report_pause(150);
}

void report_echo(char c) {
    if (c == '\r')
        return;
    if (c == '\n') {
        // If "login: " was flushed before a message, the line's own "\n" arrives with nothing
        // buffered and is swallowed, so no blank line appears.
        bool skip = line_cut && echo_line.empty();
        line_cut = false;
        if (skip)
            return;
        write_out(report_mask(echo_line) + "\n");
        echo_line.clear();
        report_pause(120);
        return;
    }
    if (c == '\b') {
        if (!echo_line.empty())
            echo_line.pop_back();
        return;
    }
    // The cast keeps bytes from 0x80 up, negative where char is signed, from being dropped as
    // control characters.
    if (static_cast<unsigned char>(c) < 0x20)
        return;
    line_cut = false;
    echo_line += c;
}

void report_echo_flush() {
    if (echo_line.empty())
        return;
    write_out(report_mask(echo_line) + "\n");
    echo_line.clear();
    line_cut = true;
}

void report_pause(unsigned ms) {
    if (pace && ms)
        usleep(std::min(ms, 2000u) * 1000);
}

} // namespace demo
