/*
 * Plays the steps of a chat script against a Line, judges the PPP link afterwards, and collects
 * password texts. play_chat keeps its state in a Player: expect takes characters off the front of
 * line.out through observe, and send passes actions to the line one by one. No clock is read here,
 * so running out of line.out is what counts as a timeout. negotiate_ppp belongs after play_chat,
 * as it reads the carrier and login state held in the same Line. find_secrets works on text alone.
 */
#include "demo/dial.h"

#include <sstream>

#include "demo/pppdrc_reader.h"
#include "demo/report.h"

namespace demo {

namespace {

// An empty t never matches, which keeps an empty REPORT string from firing; expect tests for an
// empty ABORT string itself.
bool ends_with(const std::string &s, const std::string &t) {
    return !t.empty() && s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

// Only s is lowered, so t must be given in lower case.
bool contains_nocase(const std::string &s, const char *t) {
    std::string a, b = t;
    for (char c : s)
        a += char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return a.find(b) != std::string::npos;
}

// Shown in messages: escapes as written, quoted.
std::string quoted(const std::string &s) { return "'" + s + "'"; }

// One run of a script: what chat keeps between its steps.
struct Player {
    Line &line;
    std::vector<std::string> aborts, reports;
    // Quoted in the message for a missed string; it sets no wait.
    int timeout;
    bool echo;
    bool gathering = false; // a REPORT string was seen; its line is being read
    std::string report;
};

enum class Seen { found, abort, timeout };

// One character from the line, as chat takes it in: seven bits, echoed,
// and checked for the REPORT strings, each of which counts once.
void observe(Player &p, std::string &seen, char c) {
    c = char(c & 0x7F);
    if (p.echo)
        report_echo(c);
    seen += c;
    if (p.gathering) {
        // A control character ends the report. With REPORT CONNECT, the input CONNECT 33600 and a
        // CR reports CONNECT 33600 after the prefix.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            p.gathering = false;
            report_line("chat:  " + p.report);
        } else {
            p.report += c;
        }
        return;
    }
    for (std::size_t n = 0; n < p.reports.size(); ++n)
        if (ends_with(seen, p.reports[n])) {
            p.gathering = true;
            p.report = p.reports[n];
            p.reports.erase(p.reports.begin() + long(n));
            break;
        }
}

// An empty ABORT string matches at the first character, as in chat.
Seen expect(Player &p, const std::string &want, std::size_t &abort_index) {
    if (want.empty())
        return Seen::found;
    // Starts empty on each call, so no string can match across two expects.
    std::string seen;
    while (!p.line.out.empty()) {
        char c = p.line.out[0];
        p.line.out.erase(0, 1);
        observe(p, seen, c);
        // The wanted string is tested before the ABORT strings, so it wins when one character
        // completes both. What follows stays in line.out for the next expect.
        if (ends_with(seen, want))
            return Seen::found;
        for (std::size_t n = 0; n < p.aborts.size(); ++n)
            if (p.aborts[n].empty() || ends_with(seen, p.aborts[n])) {
                abort_index = n;
                return Seen::abort;
            }
    }
    return Seen::timeout;
}

// False when an @file word names a file that cannot be read.
bool send(Player &p, std::string word, std::string &why) {
    std::string file = chat_send_file(word);
    if (!file.empty()) {
        // The file's contents replace the word and go through the same escapes. One final LF is
        // dropped, so the CR that chat_clean adds follows the text directly.
        if (!read_file(file, word)) {
            why = "chat: " + file + " -- open failed";
            return false;
        }
        if (!word.empty() && word.back() == '\n')
            word.pop_back();
    }
    SendText s = chat_send_text(word);
    for (const SendAction &a : s.actions) {
        if (a.kind == SendAction::pause)
            report_pause(a.ms);
        else if (a.kind == SendAction::line_break)
            line_break(p.line);
        else
            line_send(p.line, std::string(1, a.byte));
    }
    // What the modem makes of a dial command takes it a moment.
    if (!p.line.online && contains_nocase(s.bytes, "atd"))
        report_pause(1500);
    return true;
}

// BUSY is looked for first, so a string holding both words gives EXIT_BUSY. Any other string, such
// as NO DIALTONE, counts as no carrier.
int abort_code(const std::string &a) {
    if (a.find("BUSY") != std::string::npos)
        return EXIT_BUSY;
    if (a.find("ERROR") != std::string::npos)
        return EXIT_MODEM;
    return EXIT_NO_CARRIER;
}

// The order matters: a refusal outranks a live connection, and the modem's last result only counts
// while the line is not online.
int timeout_code(const Line &line) {
    if (line.provider == Provider::refused)
        return EXIT_REFUSED;
    if (line.online)
        return EXIT_NO_PROMPT;
    if (line.last_result == "BUSY")
        return EXIT_BUSY;
    if (line.last_result == "NO CARRIER" || line.last_result == "NO DIALTONE")
        return EXIT_NO_CARRIER;
    return EXIT_MODEM;
}

void remove_string(std::vector<std::string> &list, const std::string &s) {
    // Runs from the end so that an erase does not shift entries still to be tested; every equal
    // string goes.
    for (std::size_t n = list.size(); n-- > 0;)
        if (list[n] == s)
            list.erase(list.begin() + long(n));
}

} // namespace

int play_chat(const std::vector<ChatStep> &steps, const ChatOptions &options, Line &line, std::string &why,
              int *chat_status) {
    Player p{line, {}, {}, options.timeout, options.echo, false, {}};
    int status_store;
    int &status = chat_status ? *chat_status : status_store;
    status = 0;
    for (const ChatStep &step : steps) {
        switch (step.kind) {
        case StepKind::abort_on: p.aborts.push_back(step.text); continue;
        case StepKind::clear_abort: remove_string(p.aborts, step.text); continue;
        case StepKind::report_on: p.reports.push_back(step.text); continue;
        case StepKind::clear_report: remove_string(p.reports, step.text); continue;
        case StepKind::timeout: p.timeout = step.seconds; continue;
        case StepKind::echo:
            if (!step.on)
                report_echo_flush();
            p.echo = step.on;
            continue;
        // chat_clean may have ended the text in CR for sending, which is stripped here. If there
        // is nothing but CRs, find_last_not_of returns npos, and npos + 1 is 0, giving an empty
        // line.
        case StepKind::say: report_line(step.text.substr(0, step.text.find_last_not_of("\r") + 1)); continue;
        case StepKind::hangup: continue;
        case StepKind::expect: break;
        }
        std::vector<std::string> parts = chat_subexpects(step.text);
        // Even parts are expected, odd ones sent. For ogin:--ogin: a miss at k = 0 sends the empty
        // part, which is just a CR, and k = 2 expects again.
        for (std::size_t k = 0; k < parts.size(); k += 2) {
            std::size_t abort_index = 0;
            Seen r = expect(p, chat_expect_text(parts[k]), abort_index);
            if (r == Seen::found)
                break;
            if (r == Seen::abort) {
                report_echo_flush();
                const std::string a = p.aborts[abort_index];
                why = "chat: aborted on " + quoted(a);
                // The index counts the strings still set, as CLR_ABORT closes the list up: the
                // first gives 4, the second 5.
                status = int(abort_index) + 4;
                return abort_code(a);
            }
            report_pause(1000);
            if (k + 1 < parts.size()) {
                // "a-b" sends b when a is missed and then expects nothing more.
                if (!send(p, parts[k + 1], why)) {
                    status = 1;
                    return EXIT_CONFIG;
                }
                continue;
            }
            report_echo_flush();
            why = "chat: " + quoted(parts[k]) + " not seen after " + std::to_string(p.timeout) + " seconds";
            status = 3;
            return timeout_code(line);
        }
        if (step.has_send && !send(p, step.send, why)) {
            status = 1;
            return EXIT_CONFIG;
        }
    }
    // What the line sent after the last expect is shown too, so that the
    // operator sees where the script left the provider.
    std::string seen;
    // Only echo and REPORT apply to this rest; ABORT strings are not tested any more.
    for (char c : line.out)
        observe(p, seen, c);
    line.out.clear();
    report_echo_flush();
    return EXIT_CONNECTED;
}

int negotiate_ppp(const DriverConfig &config, Line &line, std::string &why) {
    if (line.provider == Provider::refused) {
        why = "The provider refused the login.";
        return EXIT_REFUSED;
    }
    if (!line.online) {
        why = "No carrier: the modem is not connected.";
        return EXIT_NO_CARRIER;
    }
    std::ostringstream lcp;
    // mru goes out before std::hex, which stays set on the stream; after it, the number would
    // print in hexadecimal.
    lcp << "LCP: link up, mru " << config.mru << ", asyncmap 0x" << std::hex << config.asyncmap << "; ";
    std::string auth;
    if (line.provider == Provider::logged_in && !line.user.empty())
        auth = "logged in as " + line.user;
    if (!config.user.empty()) {
        // A user name turns PAP on, and an empty password then counts as a refusal, before any
        // line is reported.
        if (config.passwd.empty()) {
            why = "PAP: the provider refused user " + config.user + " (no password).";
            return EXIT_REFUSED;
        }
        auth += (auth.empty() ? "" : ", ") + std::string("PAP as ") + config.user;
    }
    report_line(lcp.str() + (auth.empty() ? "guest access, no authentication" : auth));
    report_line("IPCP: local IP address 10.42.0.2, remote 10.42.0.1");
    std::string dns;
    for (const std::string &n : config.namsrv)
        dns += (dns.empty() ? "" : ", ") + (n == "0.0.0.0" ? std::string("10.42.0.53 (from the provider)") : n);
    report_line("DNS: " + (dns.empty() ? std::string("none configured") : dns));
    return EXIT_CONNECTED;
}

std::vector<std::string> find_secrets(const DriverConfig &config, const std::string &script) {
    std::vector<std::string> out;
    // Each word of a secret counts too: the script may have split it.
    auto add = [&out](const std::string &text) {
        out.push_back(text);
        std::vector<ChatWord> words;
        std::string error;
        // On an unterminated quote the words read so far are still used, and the split at blanks
        // below covers the rest.
        chat_words(text, words, error);
        for (const ChatWord &w : words) {
            out.push_back(w.text);
            // Cleaned, \qhello becomes hello, so both spellings are listed.
            out.push_back(chat_expect_text(w.text));
        }
        std::istringstream in(text);
        std::string w;
        while (in >> w)
            out.push_back(w);
    };
    if (config.has_passwd)
        add(config.passwd);
    std::istringstream lines(script);
    std::string l;
    while (std::getline(lines, l)) {
        if (!l.empty() && l.back() == '\r')
            l.pop_back();
        std::size_t a = l.find_first_not_of(" \t");
        if (a == std::string::npos)
            continue;
        std::size_t b = l.find_first_of(" \t", a);
        // Leaving off the p lets assword: match as well as Password:. For the line assword: hello,
        // the text hello is added.
        if (b == std::string::npos || !contains_nocase(l.substr(a, b - a), "assword"))
            continue;
        std::size_t r = l.find_first_not_of(" \t", b);
        if (r != std::string::npos)
            add(l.substr(r));
    }
    return out;
}

} // namespace demo
