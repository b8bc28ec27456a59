// The driver's work between reading its files and going resident: the
// chat script played against the line, then the PPP negotiation.
#pragma once

#include <string>
#include <vector>

#include "demo/chat.h"
#include "demo/line.h"
#include "demo/pppdrc_reader.h"

namespace demo {

// EPPPDD.EXE's exit codes.
enum DriverExit {
    EXIT_CONNECTED = 0,   // logged in; the packet driver is resident
    EXIT_NOT_RESIDENT = 1, // connected, but the packet driver could not stay
    EXIT_NO_CARRIER = 2,  // no carrier: no answer, no dial tone, line dropped
    EXIT_BUSY = 3,
    EXIT_NO_PROMPT = 4,   // connected, but an expected prompt never came
    EXIT_MODEM = 5,       // the modem never gave the expected answer, or ERROR
    EXIT_CONFIG = 6,      // PPPDRC.CFG or the script missing or unusable
    EXIT_REFUSED = 7,     // the provider refused the login
};

struct ChatOptions {
    int timeout = 45;
    bool echo = false;
};

// Plays the script; returns EXIT_CONNECTED when it ran to its end (which
// does not yet mean a carrier), else why it stopped, with `why` saying so.
// `chat_status`, when given, gets the exit status chat would have: 0, 1
// for an error, 3 for a timeout, 4 + n for the n-th ABORT string.
int play_chat(const std::vector<ChatStep> &steps, const ChatOptions &options, Line &line, std::string &why,
              int *chat_status = nullptr);

// After the script: carrier, authentication and addresses.
int negotiate_ppp(const DriverConfig &config, Line &line, std::string &why);

// Every text of the script and of the configuration that is a password:
// the passwd value, and what follows a password prompt on its line.
std::vector<std::string> find_secrets(const DriverConfig &config, const std::string &script);

} // namespace demo
