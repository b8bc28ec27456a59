// The far end of the serial port: a Hayes modem and, once it has dialled
// through, the provider's terminal server.  Everything is simulated and
// answers at once: what the line sends back waits in `out` until the
// driver reads it, and when `out` is empty nothing more will come until
// the driver sends again.
//
// Dialling: ATD, ATDT or ATDP and a number.  A number ending in 0000 is
// busy, in 9999 rings without an answer (NO CARRIER), in 1111 finds no dial
// tone; an empty one gets NO CARRIER; any other connects at 57600.
//
// The provider asks "login:" and then "password:".  Any non-empty user
// name with a non-empty password logs in and starts PPP; an empty password,
// or the password "wrong" (for trying out a refusal), is refused ("Login
// incorrect") and the provider hangs up.  An empty user name is a guest:
// whatever password follows starts PPP without a login.  A driver that starts PPP while
// either prompt is still waiting is taken into PPP at once (authentication
// then rests on PAP, or on guest access).
#pragma once

#include <string>

namespace demo {

enum class Provider { login_prompt, password_prompt, logged_in, refused };

struct Line {
    bool online = false;     // carrier up: bytes go to the provider
    bool modem_echo = true;  // ATE0 / ATE1
    std::string out;         // sent back by the line, not yet read
    std::string command;     // modem command or provider input being typed
    std::string last_result; // the modem's last result code, "OK", "BUSY", ...
    std::string dialled;     // the number of the call that went through
    Provider provider = Provider::login_prompt;
    std::string user;        // as typed at "login:"
    bool after_cr = false;
    bool powered = true;     // false: a modem that answers nothing at all
    std::string received;    // every byte the driver sent, in order
};

// Bytes from the driver.
void line_send(Line &line, const std::string &bytes);
// A break on the line: drops the carrier like a hang-up.
void line_break(Line &line);

// Modem command lines and their result, for the tests of the modem alone.
std::string modem_result(const std::string &command);

} // namespace demo
