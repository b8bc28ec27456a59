/*
 * Checks how bytes from a terminal become the program's key codes: one code for a plain key, a 0
 * and a scan code for an extended one. Tables feed key_decode directly, first with a flag that
 * tells whether more bytes may come, then with a time and a read number for each byte. Later tests
 * send bytes through a pipe to an attached terminal, let keys_read or keys_fill decode them and
 * look at the key queue. The UTF-8 setting, the attached terminal and the queue outlive a single
 * call, so tests set or restore what they depend on.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/run/headless.h"
#include "platform/host/host.h"
#include "platform/host/terminal/terminal.h"

namespace {

using Codes = std::vector<uint8_t>;

// With final set, a leftover is settled at once. Without it an unfinished sequence stays
// unconsumed for the next call: of an a followed by ESC and a bracket only the a is taken, so
// consumed is 1.
struct DecodeCase {
    const char *name;
    std::string bytes;
    bool final;
    Codes codes;
    long consumed; // -1: all of it
};

// A literal is cut after \x1b where a hex digit follows, as \x1b1 would be read as one escape. In
// the runaway case the ESC, the bracket and 30 of the 40 digits are dropped, 32 bytes in all, and
// the last 10 digits come out as typed. The X10 mouse report takes the three bytes after its M, so
// only q is left. In the invalid UTF-8 case c3 is dropped, but the parenthesis after it stays a
// key of its own.
const std::vector<DecodeCase> decode_cases = {
    {"printable", "aZ~ ", true, {'a', 'Z', '~', ' '}, -1},
    {"enter tab", "\r\t", true, {13, 9}, -1},
    {"backspace as DEL", "\x7f", true, {8}, -1},
    {"backspace as BS", "\x08", true, {8}, -1},
    {"ctrl letters", std::string("\x01\x03\x13\x11\x1a", 5), true, {1, 3, 19, 17, 26}, -1},
    {"NUL dropped", std::string("a\0b", 3), true, {'a', 'b'}, -1},
    {"lone esc, final", "\x1b", true, {27}, -1},
    {"lone esc, more may come", "\x1b", false, {}, 0},
    {"alt with letters and digits", "\x1bx\x1bQ\x1bm\x1b" "1\x1b" "0", true, {0, 45, 0, 16, 0, 50, 0, 120, 0, 129}, -1},
    {"esc then something else", "\x1b-\x1b\r", true, {27, '-', 27, 13}, -1},
    {"esc esc", "\x1b\x1b", true, {27, 27}, -1},
    {"xterm arrows", "\x1b[A\x1b[B\x1b[C\x1b[D", true, {0, 72, 0, 80, 0, 77, 0, 75}, -1},
    {"application arrows", "\x1bOA\x1bOD", true, {0, 72, 0, 75}, -1},
    {"home end, four forms", "\x1b[H\x1b[F\x1bOH\x1bOF\x1b[1~\x1b[4~\x1b[7~\x1b[8~", true,
     {0, 71, 0, 79, 0, 71, 0, 79, 0, 71, 0, 79, 0, 71, 0, 79}, -1},
    {"ins del pgup pgdn", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", true, {0, 82, 0, 83, 0, 73, 0, 81}, -1},
    {"F1-F4 SS3", "\x1bOP\x1bOQ\x1bOR\x1bOS", true, {0, 59, 0, 60, 0, 61, 0, 62}, -1},
    {"F1-F12 VT220", "\x1b[11~\x1b[15~\x1b[17~\x1b[21~\x1b[23~\x1b[24~", true, {0, 59, 0, 63, 0, 64, 0, 68, 0, 133, 0, 134}, -1},
    {"linux console F1-F5", "\x1b[[A\x1b[[E", true, {0, 59, 0, 63}, -1},
    {"modifiers dropped", "\x1b[1;5C\x1b[3;2~\x1b[1;2P\x1bO5D", true, {0, 77, 0, 83, 0, 59, 0, 75}, -1},
    {"keypad application mode", "\x1bOM\x1bOp\x1bOy", true, {13, '0', '9'}, -1},
    {"split CSI waits", "\x1b[", false, {}, 0},
    {"split after params waits", "\x1b[1;5", false, {}, 0},
    {"key then split", "a\x1b[", false, {'a'}, 1},
    {"split CSI at the end is swallowed", "\x1b[1", true, {}, -1},
    {"SGR mouse swallowed", "\x1b[<0;10;5M", true, {}, -1},
    {"X10 mouse swallowed", "\x1b[M !!q", true, {'q'}, -1},
    {"focus swallowed", "\x1b[I\x1b[O", true, {}, -1},
    {"unknown tilde key swallowed", "x\x1b[99~y", true, {'x', 'y'}, -1},
    {"shift tab swallowed", "\x1b[Z", true, {}, -1},
    {"runaway sequence cut off", "\x1b[" + std::string(40, '1'), false, Codes(10, '1'), -1},
    {"sequence broken by a control byte", "\x1b[1\r", true, {13}, -1},
    {"utf8 to code page", "\xc3\xa9\xc3\x9f\xe2\x96\x91\xc2\xa0", true, {130, 225, 176, 255}, -1},
    {"utf8 without a code page glyph dropped", "\xe2\x82\xac!", true, {'!'}, -1},
    {"utf8 split waits", "\xc3", false, {}, 0},
    {"utf8 split at the end dropped", "\xc3", true, {}, -1},
    {"invalid utf8 dropped", "\xff\xc3(\xed\xa0\x80z", true, {'(', 'z'}, -1},
    {"glyph of a control code not typed as one", "\xe2\x98\xba", true, {}, -1},
};

std::string show(const std::string &s) {
    std::string r;
    for (unsigned char c : s) {
        char b[8];
        std::snprintf(b, sizeof b, c >= 32 && c < 127 ? "%c" : "\\x%02x", c);
        r += b;
    }
    return r;
}

TEST(KeyDecode, Table) {
    host::keys_set_utf8(true);
    for (const DecodeCase &c : decode_cases) {
        Codes out;
        auto in = reinterpret_cast<const uint8_t *>(c.bytes.data());
        std::size_t used = host::key_decode(in, c.bytes.size(), c.final, out);
        EXPECT_EQ(out, c.codes) << c.name << ": " << show(c.bytes);
        EXPECT_EQ(used, c.consumed < 0 ? c.bytes.size() : std::size_t(c.consumed)) << c.name;
    }
}

// A key handed to a child goes as bytes the decoder reads back as that key.
TEST(KeyDecode, KeysSentToAChildDecodeBackToThemselves) {
    host::keys_set_utf8(true);
    const uint8_t scans[] = {SCAN_F1,  SCAN_F2,   SCAN_F3,     SCAN_F4,    SCAN_F5,    SCAN_F6,     SCAN_F7,
                             SCAN_F8,  SCAN_F9,   SCAN_F10,    SCAN_F11,   SCAN_F12,   SCAN_HOME,   SCAN_UP,
                             SCAN_PGUP, SCAN_LEFT, SCAN_RIGHT, SCAN_END,   SCAN_DOWN,  SCAN_PGDN,   SCAN_INSERT,
                             SCAN_DELETE};
    std::vector<Codes> keys = {{8}, {13}, {'a'}, {27}};
    for (uint8_t scan : scans)
        keys.push_back({0, scan});
    // One keys_pop_sent must take a whole key: for F1 both the 0 and the scan code, or
    // keys_pending would stay true. The bytes are decoded as final, so that 27 alone comes back as
    // Esc instead of waiting.
    for (const Codes &key : keys) {
        for (uint8_t c : key)
            host::keys_push(c);
        std::string sent = host::keys_pop_sent();
        EXPECT_FALSE(host::keys_pending());
        Codes out;
        host::key_decode(reinterpret_cast<const uint8_t *>(sent.data()), sent.size(), true, out);
        EXPECT_EQ(out, key) << show(sent);
    }
}

// ESC and what follows it, told apart by when each byte came and which
// bytes came in one read.
struct Burst {
    std::string bytes;
    long long at; // ms
};
struct StampedCase {
    const char *name;
    std::vector<Burst> bursts;
    long long now;
    Codes codes;
    long consumed; // -1: all of it
};

// ESC and a letter make an Alt key when the letter comes 10 ms later, but two keys at 25 ms. What
// else came in the same read matters too: ESC a is Alt+A, while ESC atz is Esc and three letters,
// so at 10 ms only the q before ESC a is consumed. A sequence may be split across reads 5 ms
// apart; after 40 ms its begun part is dropped and the ~x that follows is typed text.
const std::vector<StampedCase> stamped_cases = {
    {"esc and a letter together are alt", {{"\x1b" "a", 0}}, 30, {0, 30}, -1},
    {"the letter a moment later is still alt", {{"\x1b", 0}, {"a", 10}}, 40, {0, 30}, -1},
    {"the letter 25 ms later is typed after esc", {{"\x1b", 0}, {"a", 25}}, 60, {27, 'a'}, -1},
    {"esc typed ahead, then text", {{"\x1b", 0}, {"atz", 60}}, 60, {27, 'a', 't', 'z'}, -1},
    {"a paste of esc and text is esc and the letters", {{"\x1b" "atz\r", 0}}, 0, {27, 'a', 't', 'z', 13}, -1},
    {"alt keys in one read stay alt", {{"\x1bx\x1bQ", 0}}, 30, {0, 45, 0, 16}, -1},
    {"lone esc waits 25 ms", {{"\x1b", 0}}, 24, {}, 0},
    {"then it is esc", {{"\x1b", 0}}, 25, {27}, -1},
    {"esc and a letter wait for the rest of their read", {{"q\x1b" "a", 0}}, 10, {'q'}, 1},
    {"a sequence split across reads", {{"\x1b[", 0}, {"1;5C", 5}}, 5, {0, 77}, -1},
    {"a bracket long after esc is not a sequence", {{"\x1b", 0}, {"[A", 40}}, 40, {27, '[', 'A'}, -1},
    {"a sequence broken off by a pause is dropped", {{"\x1b[1", 0}, {"~x", 40}}, 40, {'~', 'x'}, -1},
};

TEST(KeyDecode, EscOrAltByArrival) {
    host::keys_set_utf8(true);
    for (const StampedCase &c : stamped_cases) {
        std::string bytes;
        std::vector<host::Arrival> when;
        unsigned burst = 0;
        for (const Burst &b : c.bursts) {
            bytes += b.bytes;
            // The bytes of one burst share a time and a read number, and the number goes up once
            // per burst. There must be one entry in when for each byte.
            when.insert(when.end(), b.bytes.size(), host::Arrival{b.at, ++burst});
        }
        Codes out;
        std::size_t used = host::key_decode(reinterpret_cast<const uint8_t *>(bytes.data()), when.data(),
                                            bytes.size(), c.now, out);
        EXPECT_EQ(out, c.codes) << c.name;
        EXPECT_EQ(used, c.consumed < 0 ? bytes.size() : std::size_t(c.consumed)) << c.name;
    }
}

TEST(KeyDecode, Latin1LocaleBytes) {
    host::keys_set_utf8(false);
    Codes out;
    const uint8_t in[] = {0xe9, 0x80, 'a', 0xa0};
    host::key_decode(in, sizeof in, true, out);
    // The setting is shared with other tests, so UTF-8 goes back on. Of the four bytes 0x80 yields
    // no key.
    host::keys_set_utf8(true);
    EXPECT_EQ(out, (Codes{130, 'a', 255}));
}

// Whatever arrives, the decoder consumes all of it when told nothing more
// comes, every 0 it yields is followed by the scan code of a key, and the
// keys are the same however the bytes are split across reads.
TEST(KeyDecode, NeverYieldsAnInvalidCodeAndIgnoresHowBytesAreSplit) {
    std::vector<uint8_t> scans = {59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 71, 72, 73, 75, 77, 79, 80, 81, 82, 83, 133, 134};
    for (uint8_t alt : {16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 30, 31, 32, 33, 34, 35, 36, 37, 38, 44, 45, 46, 47, 48, 49, 50})
        scans.push_back(alt);
    for (uint8_t alt = 120; alt <= 129; ++alt)
        scans.push_back(alt);
    const std::string alphabet = "\x1b[O;~0123456789ABCDHFPQRSM<xz\x7f\xc3\xa9\xe2\x96";
    // The fixed seed gives the same inputs on each run, so a failure can be repeated.
    std::mt19937 rng(1234);
    for (int round = 0; round < 5000; ++round) {
        std::vector<uint8_t> in(rng() % 48);
        // About three bytes in four come from the alphabet of sequence characters, so that whole
        // and half-finished sequences are likely; the rest may have any value. The length runs
        // from 0 to 47, which covers empty input.
        for (auto &b : in)
            b = rng() % 4 ? uint8_t(alphabet[rng() % alphabet.size()]) : uint8_t(rng());
        Codes out;
        ASSERT_EQ(host::key_decode(in.data(), in.size(), true, out), in.size());
        for (std::size_t i = 0; i < out.size(); ++i) {
            if (out[i] != 0)
                continue;
            ASSERT_LT(i + 1, out.size());
            ASSERT_NE(std::find(scans.begin(), scans.end(), out[i + 1]), scans.end()) << int(out[i + 1]);
            ++i;
        }
        Codes chunked;
        std::vector<uint8_t> pending;
        // Feeds 1 to 5 bytes at a time. What key_decode did not consume stays in pending and is
        // offered again with the next chunk; the call after the loop, told that nothing more
        // comes, settles the rest.
        for (std::size_t at = 0; at < in.size();) {
            std::size_t n = std::min<std::size_t>(1 + rng() % 5, in.size() - at);
            pending.insert(pending.end(), in.begin() + long(at), in.begin() + long(at + n));
            at += n;
            pending.erase(pending.begin(), pending.begin() + long(host::key_decode(pending.data(), pending.size(), false, chunked)));
        }
        host::key_decode(pending.data(), pending.size(), true, chunked);
        ASSERT_EQ(chunked, out) << show(std::string(in.begin(), in.end()));
    }
}

// A terminal's own key strings come from terminfo: the VT52's are not in
// the ANSI forms, and its ESC ? y (F0) must not end at ESC ?.
TEST(KeyDecode, TerminfoKeysOfTheTerminal) {
    int null = open("/dev/null", O_WRONLY);
    host::TermConfig config;
    config.out_fd = null;
    config.term = "vt52";
    config.rows = 25;
    config.cols = 80;
    ASSERT_EQ(host::term_attach(config), "");
    Codes out;
    // ESC A and ESC P are Up and F1 here, where the plain rules would make them Alt keys. ESC [ B
    // shows that the ANSI forms still work beside them.
    std::string in = "\x1b" "A\x1b" "P\x1b[B";
    host::key_decode(reinterpret_cast<const uint8_t *>(in.data()), in.size(), true, out);
    Codes split;
    std::size_t used = host::key_decode(reinterpret_cast<const uint8_t *>("\x1b?"), 2, false, split);
    host::term_detach();
    close(null);
    EXPECT_EQ(out, (Codes{0, 72, 0, 59, 0, 80}));
    EXPECT_EQ(used, 0u);
}

// A pipe stands in for the keyboard: send writes to keys[1], the attached terminal reads keys[0],
// and queued empties the queue into a list. The screen output goes to /dev/null.
class KeysFromTerminal : public ::testing::Test {
protected:
    int keys[2];
    int screen;

    void SetUp() override {
        host::headless_start({});
        ASSERT_EQ(pipe(keys), 0);
        screen = open("/dev/null", O_WRONLY);
        host::TermConfig config;
        config.in_fd = keys[0];
        config.out_fd = screen;
        config.term = "xterm";
        config.rows = 25;
        config.cols = 80;
        ASSERT_EQ(host::term_attach(config), "");
    }
    void TearDown() override {
        host::term_detach();
        close(keys[0]);
        close(keys[1]);
        close(screen);
    }
    void send(const std::string &s) { ASSERT_EQ(write(keys[1], s.data(), s.size()), ssize_t(s.size())); }
    Codes queued() {
        Codes c;
        while (host::keys_pending())
            c.push_back(host::keys_pop());
        return c;
    }
};

TEST_F(KeysFromTerminal, LoneEscIsEsc) {
    send("\x1b");
    // Even with 0 this settles the lone ESC before it returns, whereas keys_read, used below,
    // leaves it undecided.
    host::keys_fill(0);
    EXPECT_EQ(queued(), Codes{27});
}

// With a window no scheduler can outlast, the two reads are one key
// however long the second is in coming.
TEST_F(KeysFromTerminal, SequenceSplitAcrossReadsIsOneKey) {
    long long was = host::keys_set_esc_window(60000);
    send("\x1b[");
    host::keys_read();
    EXPECT_FALSE(host::keys_pending());
    send("1;5Cz");
    host::keys_fill(0);
    // Put back before the check, so that the long window does not reach other tests.
    host::keys_set_esc_window(was);
    EXPECT_EQ(queued(), (Codes{0, 77, 'z'}));
}

// Read as it comes, an ESC typed ahead is Esc even when the keys after it
// are taken much later.
TEST_F(KeysFromTerminal, EscReadAsItComesThenALetterLaterIsEsc) {
    send("\x1b");
    host::keys_read();
    EXPECT_FALSE(host::keys_pending());
    // Longer than the 25 ms within which a letter would turn the ESC into an Alt key.
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    send("a");
    host::keys_fill(0);
    EXPECT_EQ(queued(), (Codes{27, 'a'}));

    send("\x1b" "a");
    host::keys_fill(0);
    EXPECT_EQ(queued(), (Codes{0, 30}));
}

// While the terminal is too small for the page, what is typed is dropped.
TEST_F(KeysFromTerminal, KeysTypedWhileThePageIsHiddenAreDropped) {
    // The page has 25 rows, so 24 hide it. Once it shows again, the x and Enter must not turn up
    // late, which is why z alone may be queued.
    host::mirror_set_size(24, 80);
    host::mirror_refresh();
    send("x\r");
    host::keys_fill(0);
    EXPECT_FALSE(host::keys_pending());
    host::mirror_set_size(25, 80);
    host::mirror_refresh();
    send("z");
    host::keys_fill(0);
    EXPECT_EQ(queued(), Codes{'z'});
}

TEST_F(KeysFromTerminal, NothingWaitingNothingQueued) {
    host::keys_fill(0);
    EXPECT_FALSE(host::keys_pending());
}

// Ctrl+C typed while a child runs goes to it at once; the keys around it
// stay queued in order, and the scan code 3 of an extended key is no
// Ctrl+C.
TEST_F(KeysFromTerminal, CtrlCIsTakenOutOfTheQueueForAChild) {
    // The first 3 follows a 0 and so is a scan code; the second stands alone and is the Ctrl+C to
    // take out.
    for (uint8_t c : Codes{0, 3, 'a', 3, 'b'})
        host::keys_push(c);
    EXPECT_TRUE(host::keys_take_break());
    EXPECT_EQ(queued(), (Codes{0, 3, 'a', 'b'}));
    EXPECT_FALSE(host::keys_take_break());
}

} // namespace

namespace {

TEST_F(KeysFromTerminal, WaitTellsWhichSideIsReady) {
    int child[2];
    ASSERT_EQ(pipe(child), 0);
    // The result is made of bits: 1 for the terminal, 2 for the child, 3 for both, and 0 when
    // neither is ready in time. Passing -1 asks about the terminal alone.
    EXPECT_EQ(host::term_wait(child[0], 0), 0);
    ASSERT_EQ(write(child[1], "o", 1), 1);
    EXPECT_EQ(host::term_wait(child[0], 1000), 2);
    send("k");
    EXPECT_EQ(host::term_wait(child[0], 1000), 3);
    EXPECT_EQ(host::term_wait(-1, 1000), 1);
    close(child[1]);
    char c;
    ASSERT_EQ(read(child[0], &c, 1), 1);
    // The o has been read, so only the closed write end makes the child ready. The k is still
    // unread and may set bit 1 as well, hence the mask.
    EXPECT_EQ(host::term_wait(child[0], 1000) & 2, 2) << "an ended child is news too";
    close(child[0]);
}

} // namespace
