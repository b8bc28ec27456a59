// The chimes as the speaker plays them, through the recording that
// LWSETUP_SPEAKER_WAV makes.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

#include "tests/e2e/lwsetup_run.h"

using namespace e2e;

namespace {

// Assembles the value lowest byte first, whatever the host's byte order: 44 AC 00 00 gives 0xAC44,
// or 44100. The casts to uint8_t keep a byte of 0x80 or more from sign-extending over the others.
// There is no bounds check, so the caller must know that at + 3 is inside the string.
uint32_t le32(const std::string &b, std::size_t at) {
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
}

uint16_t le16(const std::string &b, std::size_t at) { return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8); }

struct Tone {
    unsigned hz;
    unsigned ms;
};

// The recording must be these tones back to back, each at its pitch.
::testing::AssertionResult recording_is(const std::string &wav, const std::vector<Tone> &tones) {
    // The size test comes first because the header fields below are read at fixed offsets up to
    // byte 43. Only a header with its data chunk at offset 36 is accepted.
    if (wav.size() < 44 || wav.compare(0, 4, "RIFF") != 0 || wav.compare(8, 4, "WAVE") != 0 ||
        wav.compare(36, 4, "data") != 0)
        return ::testing::AssertionFailure() << "not a WAV file of " << wav.size() << " bytes";
    unsigned channels = le16(wav, 22), rate = le32(wav, 24), bits = le16(wav, 34);
    uint32_t data = le32(wav, 40);
    // With one channel of 8 bits, a byte is a sample, so the checks below can use byte counts as
    // sample counts.
    if (le16(wav, 20) != 1 || channels != 1 || bits != 8 || rate == 0)
        return ::testing::AssertionFailure() << "format " << le16(wav, 20) << ", " << channels << " channels, " << bits
                                             << " bits, " << rate << " Hz";
    if (data != wav.size() - 44)
        return ::testing::AssertionFailure() << "data size " << data << " for " << wav.size() - 44 << " bytes";
    // Each tone is rounded down separately, just as in the loop below, so the offsets there add up
    // to exactly this total. At 11025 Hz, 150 ms and 75 ms give 1653 + 826 = 2479 samples, where
    // rounding the 225 ms at once would give 2480.
    uint64_t want = 0;
    for (const Tone &t : tones)
        want += uint64_t(t.ms) * rate / 1000;
    if (data != want)
        return ::testing::AssertionFailure() << data << " samples recorded, " << want << " expected";
    std::size_t at = 44;
    for (const Tone &t : tones) {
        std::size_t n = std::size_t(uint64_t(t.ms) * rate / 1000);
        // Rising edges through the middle of the 8-bit range.
        unsigned edges = 0;
        // Starting at at + 1 keeps the comparison within this tone, so an edge on the boundary
        // with the previous one is not counted.
        for (std::size_t i = at + 1; i < at + n; ++i)
            if (uint8_t(wav[i - 1]) < 128 && uint8_t(wav[i]) >= 128)
                ++edges;
        // One edge per cycle: 99 edges in 150 ms make 660 Hz. In 75 ms an edge is worth about 13
        // Hz, so 524 Hz may come out as 520 from 39 edges; the 5% margin absorbs that and still
        // tells 524 from 660.
        double hz = edges * 1000.0 / t.ms;
        if (hz < t.hz * 0.95 || hz > t.hz * 1.05)
            return ::testing::AssertionFailure() << "a " << t.hz << " Hz tone of " << t.ms << " ms sounds at about "
                                                 << hz << " Hz";
        at += n;
    }
    return ::testing::AssertionSuccess();
}

const Tone falling[] = {{660, 150}, {524, 75}};
const Tone rising[] = {{524, 150}, {660, 75}};

} // namespace

TEST(Sound, NoticesFallAndTheCompletionRises) {
    Lwsetup run;
    run.bbs_with_driver();
    Options o = run.options("BBS");
    std::string wav = run.tree.at("speaker.wav");
    env_set(o.env, "LWSETUP_SPEAKER_WAV", wav.c_str());
    Session &s = run.start(o);
    ASSERT_TRUE(accept_every_default(s));
    s.type("y");
    ASSERT_TRUE(shows(s, "Save this configuration? "));
    s.type("y");
    ASSERT_TRUE(shows(s, "Configuration completed..."));
    s.type("\r");
    ASSERT_TRUE(ends(s));
    EXPECT_EQ(s.exit_code(), 0);
    // Two "Created" notices, then the completion.
    std::vector<Tone> tones;
    for (int i = 0; i < 2; ++i)
        tones.insert(tones.end(), std::begin(falling), std::end(falling));
    tones.insert(tones.end(), std::begin(rising), std::end(rising));
    EXPECT_TRUE(recording_is(run.tree.read("speaker.wav"), tones));
    // Without a sound system each chime is one terminal bell.
    EXPECT_TRUE(s.bells() == 0 || s.bells() == 3) << s.bells() << " bells";
}

TEST(Sound, AQuestionIsSilentAndTheAbortNoticeFalls) {
    Lwsetup run;
    Options o = run.options();
    std::string wav = run.tree.at("speaker.wav");
    env_set(o.env, "LWSETUP_SPEAKER_WAV", wav.c_str());
    Session &s = run.start(o);
    ASSERT_TRUE(shows(s, "BBS path: "));
    s.settle(0.1);
    // The program is still waiting for the path here. An empty list passes only if the file is
    // already a valid header of 44 bytes with a data size of zero.
    EXPECT_TRUE(recording_is(run.tree.read("speaker.wav"), {}));
    EXPECT_EQ(s.bells(), 0);
    ASSERT_TRUE(abort_at_the_bbs_path(s));
    EXPECT_TRUE(recording_is(run.tree.read("speaker.wav"), {std::begin(falling), std::end(falling)}));
    EXPECT_TRUE(s.bells() == 0 || s.bells() == 1) << s.bells() << " bells";
}

// A link planted at the recording's name, in a directory others can
// write, to a file only root may read: the file stays as it was, and the
// recording is a file of its own at that name.
TEST(Sound, ALinkAtTheRecordingsNameIsReplacedNotFollowed) {
    Lwsetup run;
    run.tree.file("VICTIM", "root's own", 0600);
    run.tree.dir("BBS");
    std::string wav = run.tree.at("BBS/SPEAKER.WAV");
    // The link has to be in place before the program starts and opens its recording.
    ASSERT_EQ(symlink(run.tree.at("VICTIM").c_str(), wav.c_str()), 0);
    Options o = run.options();
    env_set(o.env, "LWSETUP_SPEAKER_WAV", wav.c_str());
    Session &s = run.start(o);
    ASSERT_TRUE(shows(s, "BBS path: "));
    ASSERT_TRUE(abort_at_the_bbs_path(s));
    EXPECT_EQ(run.tree.read("VICTIM"), "root's own");
    struct stat st {};
    // lstat looks at the name itself; stat would follow a surviving link and report the regular
    // file behind it.
    ASSERT_EQ(lstat(wav.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_TRUE(recording_is(run.tree.read("BBS/SPEAKER.WAV"), {std::begin(falling), std::end(falling)}));
}
