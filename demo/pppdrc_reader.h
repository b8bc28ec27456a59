// PPPDRC.CFG as the driver reads it: words as in pppd's options files
// (white space between them, # comments, quotes and backslash escapes),
// option names in any case, each value the word after its option.
#pragma once

#include <string>
#include <vector>

namespace demo {

struct DriverConfig {
    int com = 0;          // 1 to 4, or 0 when base/irq name the port
    unsigned base = 0;    // I/O address
    int irq = 0;
    long speed = 0;       // 0: the port's speed is left as it is
    bool modem = false;   // modem control lines
    bool crtscts = false; // hardware flow control
    unsigned long asyncmap = 0xFFFFFFFFul;
    bool has_connect = false;
    std::string chat_script;   // the file after "chat -f", or ""
    std::string inline_script; // the words after chat's options when no -f
    int chat_timeout = 45;
    bool chat_echo = false;
    std::string user; // empty: no PAP
    bool has_passwd = false;
    std::string passwd;
    std::vector<std::string> namsrv;
    int mru = 1500;
};

// Returns false with `error` ("line N: ...") for the first line the driver
// cannot use; a file without a port or a connect line is refused too.
bool parse_driver_config(const std::string &text, DriverConfig &config, std::string &error);

// The entry of `dir` whose name equals `name` without regard to case.
bool find_file_nocase(const std::string &dir, const std::string &name, std::string &path);
bool read_file(const std::string &path, std::string &text);

} // namespace demo
