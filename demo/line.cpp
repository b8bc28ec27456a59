/*
 * Plays both ends of a phone call as a state machine fed one byte at a time. Each byte goes to the
 * modem while the line is offline and to the provider while it is online. Both collect input in
 * the same command buffer until a line end, then append their answer to the output waiting for the
 * driver. A CONNECT result switches the line to the provider at its login prompt; a refused login
 * or a break switches it back.
 */
#include "demo/line.h"

namespace demo {

namespace {

const char CLIENT_IP[] = "10.42.0.2";

char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return upper(c) >= 'A' && upper(c) <= 'Z'; }

bool ends_with(const std::string &s, const char *tail) {
    std::string t = tail;
    // The length test comes first because the subtraction would wrap around for a string shorter
    // than the tail.
    return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

// The digits of a dial string; false when it holds anything a modem's
// dialler does not know.
bool dial_digits(const std::string &d, std::string &digits) {
    // Digits, * and # are kept, while punctuation and dial modifiers are dropped, so "T555-0000"
    // gives "5550000". The result is appended to, so `digits` must be empty on entry.
    for (char c : d) {
        if (is_digit(c) || c == '*' || c == '#')
            digits += c;
        else if (std::string(" ,-()WwTtPp@!;").find(c) == std::string::npos)
            return false;
    }
    return true;
}

// The result of one command line (without its "AT"), and the number when
// it dials.  Commands: a letter with an optional number, &X, \X or %X with
// one, Sn=v or Sn?, and D with the rest of the line as the dial string.
std::string run_commands(const std::string &cmds, bool &echo, bool &dial, std::string &number) {
    std::size_t i = 0, n = cmds.size();
    while (i < n) {
        char c = upper(cmds[i]);
        if (c == ' ') {
            ++i;
            continue;
        }
        // D takes the rest of the line, so no command can follow it. The empty result is not used:
        // with `dial` set, evaluate asks dial_result instead. A bad dial string leaves `dial`
        // false, so its ERROR gets through.
        if (c == 'D') {
            std::string digits;
            if (!dial_digits(cmds.substr(i + 1), digits))
                return "ERROR";
            dial = true;
            number = digits;
            return "";
        }
        if (c == '&' || c == '\\' || c == '%') {
            if (++i == n || !is_letter(cmds[i]))
                return "ERROR";
            ++i;
        } else if (c == 'S') {
            ++i;
            // A register number is required and must be followed by ? or =. In "S0=1" the loop at
            // the bottom consumes the 1, while a bare "S0" is an error.
            std::size_t start = i;
            while (i < n && is_digit(cmds[i]))
                ++i;
            if (i == start || i == n)
                return "ERROR";
            if (cmds[i] == '?') {
                ++i;
                continue;
            }
            if (cmds[i] != '=')
                return "ERROR";
            ++i;
        } else if (is_letter(c)) {
            ++i;
            // The setting changes as soon as E is read, and stays changed even if a later command
            // on the line gives ERROR.
            if (c == 'E')
                echo = !(i < n && cmds[i] == '0');
        } else {
            return "ERROR";
        }
        // The optional number is skipped, not stored. Its value matters only to E, which has
        // already looked at its first digit.
        while (i < n && is_digit(cmds[i]))
            ++i;
    }
    // A line with nothing after AT also ends here and gets OK.
    return "OK";
}

std::string dial_result(const std::string &number) {
    if (number.empty() || ends_with(number, "9999"))
        return "NO CARRIER";
    if (ends_with(number, "0000"))
        return "BUSY";
    if (ends_with(number, "1111"))
        return "NO DIALTONE";
    return "CONNECT 57600";
}

std::string evaluate(const std::string &line, bool &echo, std::string &number) {
    if (line.size() < 2 || upper(line[0]) != 'A' || upper(line[1]) != 'T')
        return "ERROR";
    // A control character or a byte above 0x7E spoils the whole line before any of its commands
    // takes effect.
    for (char c : line)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E)
            return "ERROR";
    bool dial = false;
    std::string r = run_commands(line.substr(2), echo, dial, number);
    return dial ? dial_result(number) : r;
}

void hang_up(Line &l) {
    l.online = false;
    // Text half typed to the provider must not become the start of the next modem command. The
    // provider's state is left alone, since the next CONNECT resets it.
    l.command.clear();
    l.last_result = "NO CARRIER";
    l.out += "\r\nNO CARRIER\r\n";
}

void provider_line(Line &l, const std::string &text) {
    l.out += "\r\n";
    if (l.provider == Provider::login_prompt) {
        l.user = text;
        l.provider = Provider::password_prompt;
        l.out += "password: ";
    } else if (l.provider == Provider::password_prompt) {
        // Tested before the password, so a guest gets in even with an empty one or with "wrong".
        if (l.user.empty()) {
            l.provider = Provider::logged_in;
            l.out += "Guest access.  Entering PPP mode: your IP address is " + std::string(CLIENT_IP) + ".\r\n";
            return;
        }
        if (text.empty() || text == "wrong") {
            l.provider = Provider::refused;
            l.out += "Login incorrect\r\n";
            // Called after the refusal text is queued, so the driver reads "Login incorrect"
            // before "NO CARRIER".
            hang_up(l);
            return;
        }
        l.provider = Provider::logged_in;
        l.out += "Welcome, " + l.user + ".  Entering PPP mode: your IP address is " + CLIENT_IP + ".\r\n";
    }
}

void provider_byte(Line &l, char c) {
    // Once login is settled, bytes get no answer here; line_send has already recorded them.
    if (l.provider == Provider::logged_in || l.provider == Provider::refused)
        return;
    // CR followed by LF counts as one line end. Without this, the LF after a user name would
    // submit an empty password and the login would be refused.
    if (c == '\n' && l.after_cr) {
        l.after_cr = false;
        return;
    }
    l.after_cr = c == '\r';
    if (c == '\r' || c == '\n') {
        std::string text = l.command;
        l.command.clear();
        provider_line(l, text);
        return;
    }
    if (c == '\b' || c == 0x7F) {
        if (!l.command.empty()) {
            l.command.pop_back();
            // Rubs the character off the driver's screen, which is needed only for the name
            // because the password was not echoed.
            if (l.provider == Provider::login_prompt)
                l.out += "\b \b";
        }
        return;
    }
    l.command += c;
    // Terminal servers echo the name but never the password.
    if (l.provider == Provider::login_prompt)
        l.out += c;
}

void modem_byte(Line &l, char c) {
    // Echo comes first and uses the setting in force before the command runs, so "ATE0" and its CR
    // are still echoed.
    if (l.modem_echo)
        l.out += c;
    if (c == '\n')
        return;
    if (c == '\b' || c == 0x7F) {
        if (!l.command.empty())
            l.command.pop_back();
        return;
    }
    if (c != '\r') {
        l.command += c;
        return;
    }
    std::string cmd = l.command;
    l.command.clear();
    std::size_t start = cmd.find_first_not_of(' ');
    // A blank line gets no result at all, not even ERROR.
    if (start == std::string::npos)
        return;
    std::string number;
    std::string result = evaluate(cmd.substr(start), l.modem_echo, number);
    l.last_result = result;
    l.out += "\r\n" + result + "\r\n";
    // Matches the start only, since the result carries a speed after the word. Each new call
    // begins again at the login prompt with no user.
    if (result.compare(0, 7, "CONNECT") == 0) {
        l.online = true;
        l.dialled = number;
        l.provider = Provider::login_prompt;
        l.user.clear();
        l.out += "Lanternwick Demo Internet\r\nlogin: ";
    }
}

} // namespace

void line_send(Line &line, const std::string &bytes) {
    // Recorded even when the modem is off, so the log shows what was sent and not what was
    // answered.
    line.received += bytes;
    if (!line.powered)
        return;
    for (char c : bytes) {
        // Tested for each byte because the state can change within one call: "ATDT5551234\rbob\r"
        // dials and then gives "bob" as the user name.
        if (line.online)
            provider_byte(line, c);
        else
            modem_byte(line, c);
    }
}

void line_break(Line &line) {
    if (line.online)
        hang_up(line);
}

std::string modem_result(const std::string &command) {
    // Echo and number go into throwaway variables, so a dial command yields its result, such as
    // BUSY for "ATDT5550000", without any line going online.
    bool echo = true;
    std::string number;
    return evaluate(command, echo, number);
}

} // namespace demo
