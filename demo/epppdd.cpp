// EPPPDD.EXE for the host platform: reads PPPDRC.CFG in the current
// directory, dials with its chat script, and on a login leaves a packet
// driver resident in the PC's memory.  Exit codes: see dial.h.

#include <cstdio>

#include "demo/dial.h"
#include "demo/packet_driver.h"
#include "demo/report.h"
#include "platform/host/machine/pc_image.h"

using namespace demo;

namespace {

// Codes without a case of their own, EXIT_CONNECTED among them, read as "failure"; run passes only
// codes other than that one.
const char *exit_meaning(int code) {
    switch (code) {
    case EXIT_NOT_RESIDENT: return "the packet driver could not be loaded";
    case EXIT_NO_CARRIER: return "no carrier";
    case EXIT_BUSY: return "the line is busy";
    case EXIT_NO_PROMPT: return "a prompt never came";
    case EXIT_MODEM: return "the modem did not answer as expected";
    case EXIT_CONFIG: return "configuration error";
    case EXIT_REFUSED: return "login refused";
    }
    return "failure";
}

// Hands `code` back unchanged, so that run can print the reason and leave in a single return. With
// an empty `why` only the summary line appears.
int fail(int code, const std::string &why) {
    if (!why.empty())
        report_line(why);
    char text[96];
    std::snprintf(text, sizeof text, "EPPPDD: not connected (exit code %d: %s).", code, exit_meaning(code));
    report_line(text);
    return code;
}

// `com` must be 0 to 4, since it indexes both tables less one: COM2 gives 0x2F8 and irq 3. With 0
// the base and irq come from the configuration instead.
std::string describe_port(const DriverConfig &c) {
    static const unsigned bases[] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
    static const int irqs[] = {4, 3, 4, 3};
    char text[128];
    unsigned base = c.com ? bases[c.com - 1] : c.base;
    int irq = c.com ? irqs[c.com - 1] : c.irq;
    int n = c.com ? std::snprintf(text, sizeof text, "COM%d (0x%x, irq %d)", c.com, base, irq)
                  : std::snprintf(text, sizeof text, "port 0x%x, irq %d", base, irq);
    // The count snprintf returns serves as the length, which holds because both formats stay far
    // below 128 characters.
    std::string s(text, std::size_t(n));
    s += c.speed ? " at " + std::to_string(c.speed) + " bps" : std::string(" at its current speed");
    if (c.modem)
        s += ", modem control";
    if (c.crtscts)
        s += ", RTS/CTS";
    return s;
}

// Each stage starts only when the one before it succeeded, and each failure leaves through fail
// with its exit code.
int run() {
    std::string path, text, error;
    if (!find_file_nocase(".", "PPPDRC.CFG", path) || !read_file(path, text))
        return fail(EXIT_CONFIG, "EPPPDD: cannot read PPPDRC.CFG in the current directory.");
    DriverConfig config;
    if (!parse_driver_config(text, config, error))
        return fail(EXIT_CONFIG, "EPPPDD: PPPDRC.CFG " + error + ".");
    // The inline words are the script unless the configuration names a file, whose text then
    // replaces them.
    std::string script = config.inline_script;
    if (!config.chat_script.empty() &&
        (!find_file_nocase(".", config.chat_script, path) || !read_file(path, script)))
        return fail(EXIT_CONFIG, "chat: cannot open " + config.chat_script + ".");
    // Registered before the port line, the chat and the negotiation print anything: the mask can
    // hide only what it has been told about.
    for (const std::string &s : find_secrets(config, script))
        report_secret(s);
    report_line("EPPPDD 1.0 (demo): " + describe_port(config));
    std::vector<ChatStep> steps;
    if (!chat_parse(script, steps, error))
        return fail(EXIT_CONFIG, "chat: " + (config.chat_script.empty() ? "script" : config.chat_script) + " " +
                                     error + ".");
    report_line("Dialing with chat" + (config.chat_script.empty() ? "" : " -f " + config.chat_script) + "...");
    Line line;
    ChatOptions options{config.chat_timeout, config.chat_echo};
    // `error` carries the reason out of either stage. A script that ran to its end may still have
    // no carrier, so negotiate_ppp has to follow before the login counts.
    int code = play_chat(steps, options, line, error);
    if (code != EXIT_CONNECTED)
        return fail(code, error);
    code = negotiate_ppp(config, line, error);
    if (code != EXIT_CONNECTED)
        return fail(code, error);
    // The PC's memory is first needed here, so without it the whole call is still played and the
    // run then ends with exit code 1.
    uint8_t *image = host::pc_image_attach();
    if (!image)
        return fail(EXIT_NOT_RESIDENT, "EPPPDD: no PC memory on fd 3 (run from lwsetup): cannot stay resident.");
    // What stays resident is the handler's bytes and the vector in the image, not this process,
    // which ends right after reporting the interrupt.
    int n = install_packet_driver(image);
    if (n < 0)
        return fail(EXIT_NOT_RESIDENT, "EPPPDD: every interrupt from 0x60 to 0x7F holds a packet driver.");
    char loaded[64];
    std::snprintf(loaded, sizeof loaded, "Packet driver loaded at 0x%02X", n);
    report_line(loaded);
    return EXIT_CONNECTED;
}

} // namespace

int main() {
    // Comes before run because the pace of the output is set up here, and run prints even when it
    // fails at its first step.
    report_init();
    return run();
}
