#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/host/run/headless.h"
#include "platform/host/host.h"
#include "platform/host/terminal/terminal.h"
#include "fixture.h"

namespace {

std::vector<uint8_t> slurp(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

uint32_t u32(const std::vector<uint8_t> &b, std::size_t at) {
    return uint32_t(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24);
}

uint16_t u16(const std::vector<uint8_t> &b, std::size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

// Rising edges of the square wave in samples [from, to).
int edges(const std::vector<uint8_t> &b, std::size_t from, std::size_t to) {
    int n = 0;
    for (std::size_t i = from + 1; i < to; ++i)
        n += b[i] > 0x80 && b[i - 1] < 0x80;
    return n;
}

class SpeakerRecording : public ::testing::Test {
protected:
    std::string path;
    void SetUp() override {
        host::headless_start({});
        char name[] = "/tmp/lwsetup-speaker-XXXXXX";
        int fd = mkstemp(name);
        ASSERT_GE(fd, 0);
        close(fd);
        path = name;
        ASSERT_EQ(host::speaker_record(path.c_str()), "");
    }
    void TearDown() override {
        host::speaker_record_stop();
        std::remove(path.c_str());
    }
};

TEST_F(SpeakerRecording, ChimeBecomesAValidWaveFile) {
    pc_tone(660);
    pc_delay(150);
    // The header is right after every delay, not only at the end.
    std::vector<uint8_t> partial = slurp(path);
    ASSERT_EQ(partial.size(), 44u + 1200u);
    EXPECT_EQ(u32(partial, 40), 1200u);
    pc_tone(524);
    pc_delay(75);
    pc_tone_off();
    pc_delay(100);

    std::vector<uint8_t> wav = slurp(path);
    const uint32_t samples = (150 + 75 + 100) * 8;
    ASSERT_EQ(wav.size(), 44u + samples);
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    EXPECT_EQ(u32(wav, 4), 36u + samples);
    EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(u32(wav, 16), 16u);
    EXPECT_EQ(u16(wav, 20), 1u);    // PCM
    EXPECT_EQ(u16(wav, 22), 1u);    // mono
    EXPECT_EQ(u32(wav, 24), 8000u); // samples a second
    EXPECT_EQ(u32(wav, 28), 8000u); // bytes a second
    EXPECT_EQ(u16(wav, 32), 1u);
    EXPECT_EQ(u16(wav, 34), 8u);
    EXPECT_EQ(std::string(wav.begin() + 36, wav.begin() + 40), "data");
    EXPECT_EQ(u32(wav, 40), samples);

    const std::size_t d = 44;
    EXPECT_NEAR(edges(wav, d, d + 1200), 99, 1);               // 660 Hz for 150 ms
    EXPECT_NEAR(edges(wav, d + 1200, d + 1800), 39, 1);        // 524 Hz for 75 ms
    for (std::size_t i = d + 1800; i < wav.size(); ++i)        // then silence
        ASSERT_EQ(wav[i], 0x80) << i;
}

TEST_F(SpeakerRecording, UnwritablePathIsReported) {
    EXPECT_NE(host::speaker_record("/nonexistent-dir/x.wav"), "");
}

// Whatever stands at the name, the recording is a new file of the run's
// own put there by rename: a file linked to it, symbolically or hard, is
// never written, and nothing but the recording is left beside it.  A
// name that holds what no file should replace is refused, untouched.
TEST(SpeakerRecordingName, ANewFileReplacesWhatStandsThereAndNoLinkIsFollowed) {
    struct Case {
        const char *what;
        void (*plant)(const lwtest::Tree &t, const std::string &at);
        bool refused;
    } cases[] = {
        {"nothing", [](const lwtest::Tree &, const std::string &) {}, false},
        {"an earlier recording", [](const lwtest::Tree &t, const std::string &) { t.file("SPEAKER.WAV", "old"); }, false},
        {"a symbolic link", [](const lwtest::Tree &t, const std::string &at) {
             symlink(t.at("VICTIM").c_str(), at.c_str());
         }, false},
        {"a dangling symbolic link", [](const lwtest::Tree &t, const std::string &at) {
             symlink(t.at("NEW").c_str(), at.c_str());
         }, false},
        {"a hard link", [](const lwtest::Tree &t, const std::string &at) { link(t.at("VICTIM").c_str(), at.c_str()); },
         false},
        {"a directory", [](const lwtest::Tree &t, const std::string &) { t.dir("SPEAKER.WAV"); }, true},
        {"a FIFO", [](const lwtest::Tree &, const std::string &at) { mkfifo(at.c_str(), 0600); }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        host::headless_start({});
        lwtest::Tree t;
        t.file("VICTIM", "root's own", 0600);
        std::string at = t.at("SPEAKER.WAV");
        c.plant(t, at);
        struct stat before {};
        lstat(at.c_str(), &before);
        std::string why = host::speaker_record(at.c_str());
        pc_tone(660);
        pc_delay(10);
        pc_tone_off();
        host::speaker_record_stop();
        EXPECT_EQ(t.read("VICTIM"), "root's own");
        EXPECT_FALSE(t.exists("NEW"));
        std::vector<std::string> names = t.list("");
        EXPECT_EQ(names, (std::vector<std::string>{"SPEAKER.WAV", "VICTIM"}));
        struct stat st {};
        ASSERT_EQ(lstat(at.c_str(), &st), 0);
        if (c.refused) {
            EXPECT_NE(why, "");
            EXPECT_EQ(st.st_ino, before.st_ino);
            continue;
        }
        EXPECT_EQ(why, "");
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_nlink, 1u);
        std::vector<uint8_t> wav = slurp(at);
        ASSERT_EQ(wav.size(), 44u + 80u);
        EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    }
}

// An 80x25 xterm mirror writing into a pipe, its first screen already
// read away.
struct PipeTerminal : lwtest::TerminalPipe {
    bool attached = false;
    PipeTerminal() {
        host::headless_start({});
        host::TermConfig config;
        config.out_fd = fds[1];
        config.term = "xterm";
        config.rows = 25;
        config.cols = 80;
        attached = fds[1] >= 0 && host::term_attach(config).empty();
        host::mirror_refresh();
        drained();
    }
};

// Without a sound device each chime rings the terminal bell once.
TEST(SpeakerBell, OneBellPerChime) {
    PipeTerminal term;
    ASSERT_TRUE(term.attached);
    std::string rung;
    for (int chime = 0; chime < 2; ++chime) {
        pc_tone(660);
        pc_delay(150);
        pc_tone(524);
        pc_delay(75);
        pc_tone_off();
        host::mirror_refresh();
        rung += term.drained() + '|';
    }
    EXPECT_EQ(rung, "\a|\a|");
}

// A tone sounds only once the page written before it is on the terminal.
TEST(SpeakerBell, ThePageIsDrawnBeforeATone) {
    PipeTerminal term;
    ASSERT_TRUE(term.attached);
    host::tty_write("Q!", 2);
    pc_tone(524);
    std::string sent = term.drained();
    pc_tone_off();
    EXPECT_NE(sent.find("Q!"), std::string::npos) << sent;
}

} // namespace
