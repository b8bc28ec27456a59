// What the stand-ins print.  Their output reaches the utility's console
// through a pseudo-terminal, teletype-style, so it is plain text with "\n".
// Every text passes a mask first: a password must never reach the screen.
#pragma once

#include <string>

namespace demo {

// LWDEMO_PACE=1 in the environment makes the output come at the speed of
// a real call (a few seconds in all); without it nothing waits.
void report_init();
// A text that must never be printed; each occurrence becomes "********".
void report_secret(const std::string &secret);
std::string report_mask(const std::string &text);
void report_line(const std::string &text);
// Characters received from the line, shown as chat's ECHO ON shows them:
// carriage returns dropped, a line printed when it ends.
void report_echo(char c);
// Ends a partly echoed line (a prompt still waiting) before other output.
void report_echo_flush();
void report_pause(unsigned ms);

} // namespace demo
