// The key queue, the keyboard side of the console, and the decoder that
// turns what a terminal sends into the codes a PC keyboard gives (and a
// queued key back into what a terminal sends, for a child).

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "platform/host/common.h"
#include "platform/host/run/run.h"
#include "platform/host/terminal/terminal.h"
#include "platform/platform.h"

namespace host {

namespace {

// Everything the keys know, in one record that keys_reset empties.
struct Keys {
    // The codes con_get_key returns, in order.
    std::deque<uint8_t> queue;
    // Bytes typed before the terminal was taken, whose Enter the
    // operator's modes turned into a newline on the way in.
    std::size_t cooked_left = 0;
    // Bytes read from the terminal and not yet decoded (the start of an
    // escape sequence or of a UTF-8 character whose rest is still on its
    // way, or an ESC whose next byte may still come), each with its
    // arrival.
    std::string unread;
    std::vector<Arrival> unread_when;
    unsigned bursts = 0;
    // Bytes above 127 as UTF-8, else as Latin-1.
    bool utf8_input = true;
    // The current terminal's own key strings, looked up before the table.
    std::vector<std::pair<std::string, uint16_t>> terminfo_keys;
    // How long the terminal may take between the bytes of one key: an ESC
    // with nothing after it for this long is the Esc key.
    long long esc_gap_ms = 25;
};
Keys keys;

constexpr uint16_t ext(uint8_t scan) { return uint16_t(KEY_EXTENDED(scan)); }

// Escape sequences in the forms xterm, VT220, rxvt and the Linux console
// send, with modifiers already stripped (ESC [ 1 ; 5 C is looked up as
// ESC [ C, ESC [ 3 ; 2 ~ as ESC [ 3 ~).  `sent` marks the one form of each
// extended key that a child program is given for it.
struct Sequence {
    const char *bytes;
    uint16_t key;
    bool sent = false;
};
constexpr bool SENT = true;
const Sequence sequences[] = {
    {"\033[A", ext(SCAN_UP), SENT},     {"\033[B", ext(SCAN_DOWN), SENT},
    {"\033[C", ext(SCAN_RIGHT), SENT},  {"\033[D", ext(SCAN_LEFT), SENT},
    {"\033OA", ext(SCAN_UP)},           {"\033OB", ext(SCAN_DOWN)},
    {"\033OC", ext(SCAN_RIGHT)},        {"\033OD", ext(SCAN_LEFT)},
    {"\033[H", ext(SCAN_HOME), SENT},   {"\033[F", ext(SCAN_END), SENT},
    {"\033OH", ext(SCAN_HOME)},         {"\033OF", ext(SCAN_END)},
    {"\033[1~", ext(SCAN_HOME)},        {"\033[2~", ext(SCAN_INSERT), SENT},
    {"\033[3~", ext(SCAN_DELETE), SENT}, {"\033[4~", ext(SCAN_END)},
    {"\033[5~", ext(SCAN_PGUP), SENT},  {"\033[6~", ext(SCAN_PGDN), SENT},
    {"\033[7~", ext(SCAN_HOME)},        {"\033[8~", ext(SCAN_END)},
    {"\033OP", ext(SCAN_F1), SENT},     {"\033OQ", ext(SCAN_F2), SENT},
    {"\033OR", ext(SCAN_F3), SENT},     {"\033OS", ext(SCAN_F4), SENT},
    {"\033[P", ext(SCAN_F1)},           {"\033[Q", ext(SCAN_F2)},
    {"\033[R", ext(SCAN_F3)},           {"\033[S", ext(SCAN_F4)},
    {"\033[11~", ext(SCAN_F1)},         {"\033[12~", ext(SCAN_F2)},
    {"\033[13~", ext(SCAN_F3)},         {"\033[14~", ext(SCAN_F4)},
    {"\033[15~", ext(SCAN_F5), SENT},   {"\033[17~", ext(SCAN_F6), SENT},
    {"\033[18~", ext(SCAN_F7), SENT},   {"\033[19~", ext(SCAN_F8), SENT},
    {"\033[20~", ext(SCAN_F9), SENT},   {"\033[21~", ext(SCAN_F10), SENT},
    {"\033[23~", ext(SCAN_F11), SENT},  {"\033[24~", ext(SCAN_F12), SENT},
    {"\033[[A", ext(SCAN_F1)},          {"\033[[B", ext(SCAN_F2)},
    {"\033[[C", ext(SCAN_F3)},          {"\033[[D", ext(SCAN_F4)},
    {"\033[[E", ext(SCAN_F5)},
    // The numeric keypad in application mode.
    {"\033OM", KEY_ENTER},  {"\033Oj", '*'}, {"\033Ok", '+'}, {"\033Ol", ','}, {"\033Om", '-'},
    {"\033On", '.'}, {"\033Oo", '/'}, {"\033Op", '0'}, {"\033Oq", '1'}, {"\033Or", '2'},
    {"\033Os", '3'}, {"\033Ot", '4'}, {"\033Ou", '5'}, {"\033Ov", '6'}, {"\033Ow", '7'},
    {"\033Ox", '8'}, {"\033Oy", '9'}, {"\033OX", '='},
};

// Alt with a letter or a digit: the scan code of the key, as the PC gives
// it (terminals send ESC before the letter).
uint16_t alt_key(uint8_t c) {
    static const struct {
        const char *letters;
        uint8_t first_scan;
    } rows[] = {{"qwertyuiop", SCAN_ALT_Q}, {"asdfghjkl", SCAN_ALT_A}, {"zxcvbnm", SCAN_ALT_Z}};
    if (c >= 'A' && c <= 'Z')
        c = uint8_t(c - 'A' + 'a');
    for (const auto &row : rows)
        if (const char *at = c >= 'a' && c <= 'z' ? std::strchr(row.letters, c) : nullptr)
            return ext(uint8_t(row.first_scan + (at - row.letters)));
    if (c >= '1' && c <= '9')
        return ext(uint8_t(SCAN_ALT_1 + c - '1'));
    if (c == '0')
        return ext(SCAN_ALT_0);
    return 0;
}

// An escape sequence longer than this is garbage, not a key.
constexpr std::size_t MAX_SEQUENCE = 32;

bool lookup(const std::string &seq, uint16_t &key) {
    for (const Sequence &s : sequences)
        if (seq == s.bytes) {
            key = s.key;
            return true;
        }
    return false;
}

void emit(uint16_t key, std::vector<uint8_t> &out) {
    if (key >= 256) {
        out.push_back(0);
        out.push_back(uint8_t(key - 256));
    } else if (key != 0) {
        out.push_back(uint8_t(key));
    }
}

// The sequence without its modifier parameters: ESC [ 1 ; 5 C -> ESC [ C,
// ESC [ 5 ; 3 ~ -> ESC [ 5 ~, ESC O 5 P -> ESC O P.  Parameters that are
// not plain numbers (mouse reports, private modes) leave it unknown.
bool strip_modifiers(const std::string &seq, std::string &plain) {
    if (seq.size() < 3)
        return false;
    std::string params = seq.substr(2, seq.size() - 3);
    char final_byte = seq.back();
    if (params.find_first_not_of("0123456789;") != std::string::npos)
        return false;
    std::string first = params.substr(0, params.find(';'));
    plain = seq.substr(0, 2);
    if (final_byte == '~')
        plain += first;
    else if (!first.empty() && first != "1" && params.find(';') != std::string::npos)
        return false;
    plain += final_byte;
    return true;
}

constexpr long NEED_MORE = -1;

// Length of the escape sequence at `in` (which starts with ESC), NEED_MORE
// when it may go on past `n`, or 1 for an ESC that starts no sequence.
long sequence_length(const uint8_t *in, std::size_t n) {
    if (n < 2)
        return NEED_MORE;
    if (in[1] != '[' && in[1] != 'O')
        return 1;
    std::size_t j = 2;
    if (in[1] == '[' && n > 2 && in[2] == '[')
        return n > 3 ? 4 : NEED_MORE; // Linux console F1..F5
    if (in[1] == '[' && n > 2 && in[2] == 'M')
        return n >= 6 ? 6 : NEED_MORE; // X10 mouse report: three raw bytes
    while (j < n && j < MAX_SEQUENCE && in[j] >= 0x20 && in[j] <= 0x3F)
        ++j;
    // Cut off at the same length however the bytes arrive.
    if (j == MAX_SEQUENCE)
        return long(j);
    if (j == n)
        return NEED_MORE;
    if (in[j] >= 0x40 && in[j] <= 0x7E)
        return long(j + 1);
    // Broken off by a control byte: what came so far is dropped.
    return long(j);
}

// Length of the UTF-8 character at `in` (first byte 0x80 or above) and its
// code point; 0 when there are too few bytes yet, -1 when it is invalid.
long utf8_length(const uint8_t *in, std::size_t n, uint32_t &cp) {
    uint8_t b = in[0];
    std::size_t len;
    uint32_t min;
    if (b >= 0xC2 && b <= 0xDF) {
        len = 2, cp = b & 0x1F, min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3, cp = b & 0x0F, min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4, cp = b & 0x07, min = 0x10000;
    } else {
        return -1;
    }
    for (std::size_t i = 1; i < len; ++i) {
        if (i >= n)
            return 0;
        if ((in[i] & 0xC0) != 0x80)
            return -1;
        cp = cp << 6 | (in[i] & 0x3F);
    }
    return cp < min || cp > 0x10FFFF ? -1 : long(len);
}

// What is typed while the notice hides the page is dropped, all but its
// way out: Ctrl+C breaks as it does in a field, and Ctrl+\ quits as the
// terminal's own quit key would, by SIGQUIT.
void drop_hidden_keys(const uint8_t *bytes, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        if (bytes[i] == KEY_BREAK)
            host_break();
        if (bytes[i] == KEY_CTRL('\\'))
            raise(SIGQUIT);
    }
}

bool more_to_read(int fd) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

// Everything the terminal has sent by now, as one burst stamped with the
// time it was read; the reads follow its arrival closely because the
// program reads whenever it waits, also through a tone or a delay.
// What comes while the page cannot be seen is read and dropped.
void read_terminal() {
    int fd = term_input_fd();
    if (fd < 0)
        return;
    long long at = now_ms();
    ++keys.bursts;
    bool hidden = term_hides_page();
    bool any = false;
    uint8_t buf[4096];
    for (;;) {
        ssize_t got = read(fd, buf, sizeof buf);
        if (got > 0) {
            any = true;
            for (ssize_t i = 0; i < got && keys.cooked_left > 0; ++i, --keys.cooked_left)
                if (buf[i] == '\n')
                    buf[i] = '\r';
            if (!hidden) {
                keys.unread.append(reinterpret_cast<char *>(buf), std::size_t(got));
                keys.unread_when.insert(keys.unread_when.end(), std::size_t(got), Arrival{at, keys.bursts});
            } else {
                drop_hidden_keys(buf, std::size_t(got));
            }
            if (!more_to_read(fd))
                return;
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (any || (got < 0 && errno == EAGAIN))
            return;
        term_hangup();
    }
}

void drop_unread(std::size_t n) {
    keys.unread.erase(0, n);
    keys.unread_when.erase(keys.unread_when.begin(), keys.unread_when.begin() + long(n));
}

void decode_unread() {
    std::vector<uint8_t> codes;
    std::size_t used = key_decode(reinterpret_cast<const uint8_t *>(keys.unread.data()), keys.unread_when.data(), keys.unread.size(),
                                  now_ms(), codes);
    drop_unread(used);
    for (uint8_t c : codes)
        keys_push(c);
}

} // namespace

std::size_t key_decode(const uint8_t *in, const Arrival *when, std::size_t n, long long now,
                       std::vector<uint8_t> &out) {
    // Nothing has come for a while: what is unfinished stays unfinished.
    bool settled = n == 0 || now - when[n - 1].ms >= keys.esc_gap_ms;
    std::size_t i = 0;
    // The bytes from `i` on that came close enough together to be one key
    // (none is longer than a runaway sequence), and whether that is all.
    std::size_t avail = 0;
    bool complete = false;
    auto one_key = [&] {
        avail = 1;
        while (avail <= MAX_SEQUENCE && i + avail < n && when[i + avail].ms - when[i + avail - 1].ms < keys.esc_gap_ms)
            ++avail;
        complete = i + avail < n || settled;
    };
    while (i < n) {
        uint8_t b = in[i];
        if (b == KEY_ESC) {
            one_key();
            // The terminal's own strings first: not all are in the usual forms.
            std::size_t best = 0;
            uint16_t key = 0;
            bool partial = false;
            for (auto &[bytes, k] : keys.terminfo_keys) {
                if (bytes.size() <= avail && std::memcmp(bytes.data(), in + i, bytes.size()) == 0) {
                    if (bytes.size() > best)
                        best = bytes.size(), key = k;
                } else if (bytes.size() > avail && std::memcmp(bytes.data(), in + i, avail) == 0) {
                    partial = true;
                }
            }
            if (best == 0 && partial && !complete)
                break;
            if (best > 0) {
                emit(key, out);
                i += best;
                continue;
            }
            long len = sequence_length(in + i, avail);
            if (len == NEED_MORE && !complete)
                break;
            if (len == NEED_MORE)
                len = long(avail);
            if (len == 1) {
                // ESC and a letter together are Alt with the letter, unless
                // more text came with them: a paste, which on the PC would
                // be the keys one by one.
                uint16_t alt = avail > 1 ? alt_key(in[i + 1]) : 0;
                if (alt && avail == 2 && !complete)
                    break;
                bool pasted = avail > 2 && when[i + 2].burst == when[i + 1].burst && in[i + 2] != KEY_ESC;
                if (alt && !pasted) {
                    emit(alt, out);
                    i += 2;
                } else {
                    out.push_back(KEY_ESC);
                    ++i;
                }
                continue;
            }
            std::string seq(reinterpret_cast<const char *>(in + i), std::size_t(len));
            std::string plain;
            if (lookup(seq, key) || (strip_modifiers(seq, plain) && lookup(plain, key)))
                emit(key, out);
            i += std::size_t(len);
        } else if (b < 0x80) {
            // The terminal's Backspace key, as the PC's (platform.h).
            if (b == KEY_DEL_CHAR)
                out.push_back(KEY_BACKSPACE);
            else if (b != 0) // 0 would start an extended key
                out.push_back(b);
            ++i;
        } else if (!keys.utf8_input) {
            int c = cp437_from_unicode(b);
            if (c > 0)
                out.push_back(uint8_t(c));
            ++i;
        } else {
            uint32_t cp = 0;
            one_key();
            long len = utf8_length(in + i, avail, cp);
            if (len == 0 && !complete)
                break;
            if (len <= 0) {
                ++i;
                continue;
            }
            int c = cp437_from_unicode(cp);
            if (c >= 128)
                out.push_back(uint8_t(c));
            i += std::size_t(len);
        }
    }
    return i;
}

std::size_t key_decode(const uint8_t *in, std::size_t n, bool final, std::vector<uint8_t> &out) {
    std::vector<Arrival> together(n, Arrival{0, 0});
    return key_decode(in, together.data(), n, final ? keys.esc_gap_ms : 0, out);
}

void keys_set_utf8(bool utf8) { keys.utf8_input = utf8; }

long long keys_set_esc_window(long long ms) { return std::exchange(keys.esc_gap_ms, ms); }

void keys_load_terminfo() {
    static const std::pair<const char *, uint16_t> caps[] = {
        {"kcuu1", ext(SCAN_UP)},    {"kcud1", ext(SCAN_DOWN)},  {"kcub1", ext(SCAN_LEFT)},
        {"kcuf1", ext(SCAN_RIGHT)}, {"khome", ext(SCAN_HOME)},  {"kend", ext(SCAN_END)},
        {"kich1", ext(SCAN_INSERT)}, {"kdch1", ext(SCAN_DELETE)}, {"kpp", ext(SCAN_PGUP)},
        {"knp", ext(SCAN_PGDN)},    {"kf1", ext(SCAN_F1)},      {"kf2", ext(SCAN_F2)},
        {"kf3", ext(SCAN_F3)},      {"kf4", ext(SCAN_F4)},      {"kf5", ext(SCAN_F5)},
        {"kf6", ext(SCAN_F6)},      {"kf7", ext(SCAN_F7)},      {"kf8", ext(SCAN_F8)},
        {"kf9", ext(SCAN_F9)},      {"kf10", ext(SCAN_F10)},    {"kf11", ext(SCAN_F11)},
        {"kf12", ext(SCAN_F12)},
    };
    keys.terminfo_keys.clear();
    for (auto &[name, key] : caps) {
        const char *s = ti_str(name);
        // Only escape sequences: a terminal whose left arrow sends ^H keeps
        // ^H as Backspace.
        if (s && s[0] == KEY_ESC && s[1] != 0)
            keys.terminfo_keys.emplace_back(s, key);
    }
}

void keys_reset() { keys = Keys{}; }

void keys_reset_input() {
    keys.unread.clear();
    keys.unread_when.clear();
    keys.terminfo_keys.clear();
}

void keys_read() {
    read_terminal();
    decode_unread();
}

void keys_fill(int timeout_ms) {
    if (keys.unread.empty()) {
        if (!(term_wait(-1, timeout_ms) & 1))
            return;
        read_terminal();
        decode_unread();
    }
    // The rest of a sequence comes at once; an ESC alone is the Esc key.
    while (!keys.unread.empty()) {
        int left = int(std::max(0LL, keys.esc_gap_ms - (now_ms() - keys.unread_when.back().ms)));
        if (term_wait(-1, left) & 1)
            read_terminal();
        decode_unread();
    }
}

bool keys_unfinished() { return !keys.unread.empty(); }

void keys_typed_cooked(std::size_t n) { keys.cooked_left = n; }

bool keys_take_break() {
    for (std::size_t i = 0; i < keys.queue.size(); ++i) {
        if (keys.queue[i] == 0) {
            ++i; // the scan code of an extended key
            continue;
        }
        if (keys.queue[i] == KEY_BREAK) {
            keys.queue.erase(keys.queue.begin() + long(i));
            return true;
        }
    }
    return false;
}

void keys_push(uint8_t code) { keys.queue.push_back(code); }
bool keys_pending() { return !keys.queue.empty(); }
uint8_t keys_peek() { return keys.queue.front(); }

uint8_t keys_pop() {
    uint8_t c = keys.queue.front();
    keys.queue.pop_front();
    return c;
}

std::size_t keys_count() { return keys.queue.size(); }

std::string keys_sent(std::size_t &codes) {
    codes = std::min<std::size_t>(keys.queue.empty() || keys.queue[0] != 0 ? 1 : 2, keys.queue.size());
    if (codes == 0)
        return {};
    if (keys.queue[0] != 0)
        return std::string(1, keys.queue[0] == KEY_BACKSPACE ? char(KEY_DEL_CHAR) : char(keys.queue[0]));
    if (codes < 2)
        return {};
    uint16_t key = ext(keys.queue[1]);
    for (const Sequence &s : sequences)
        if (s.sent && s.key == key)
            return s.bytes;
    return {};
}

std::string keys_pop_sent() {
    std::size_t codes = 0;
    std::string sent = keys_sent(codes);
    keys.queue.erase(keys.queue.begin(), keys.queue.begin() + long(codes));
    return sent;
}

void keys_push_front(const std::vector<uint8_t> &codes) { keys.queue.insert(keys.queue.begin(), codes.begin(), codes.end()); }

void KeySource::draw() { mirror_refresh(); }

void KeySource::pass_time(unsigned ms) {
    draw();
    // Keys typed meanwhile are read as they come, so that the time
    // between them is known as typed.
    long long end = now_ms() + ms;
    for (long long left; (left = end - now_ms()) > 0;)
        if (term_wait(-1, int(left)) & 1)
            keys_read();
}

void KeySource::run_ends(int) {}

namespace {

// The operator at the terminal: keys read and decoded as they are typed,
// for the program and for a running child alike.
struct TerminalKeys final : KeySource {
    void wait_for_key() override {
        while (!keys_pending()) {
            draw();
            keys_fill(-1);
        }
    }
    // Only the terminal's end (a read of nothing) stops its keys.
    void keys_exhausted() override { term_hangup(); }
    bool ctrl_c_breaks() override { return true; }
    // What the child does not read stays queued, unechoed, for the
    // program's next question, as in the PC's keyboard buffer; only
    // Ctrl+C goes to the child's terminal at once, where it interrupts the
    // child as DOS's break would.
    bool take_in_for_child(int master) override {
        if (term_wait(-1, 0) & 1)
            keys_read();
        else if (keys_unfinished())
            keys_fill(0); // an Esc alone, once the rest of a sequence cannot come
        if (keys_take_break())
            write_all(master, "\x03", 1);
        return true;
    }
    void sleep_beside_child(int events, bool soon) override { term_wait(events, soon ? 10 : -1); }
};

TerminalKeys terminal;

} // namespace

KeySource &terminal_keys() { return terminal; }

} // namespace host

using namespace host;

extern "C" {

int con_key_ready(void) {
    KeySource &keys = key_source();
    keys.wait_for_key();
    if (keys_peek() == KEY_BREAK && keys.ctrl_c_breaks())
        host_break();
    return 1;
}

int con_get_key(void) {
    key_source().wait_for_key();
    return keys_pop();
}

} // extern "C"
