// The PC speaker: a square wave through PulseAudio or ALSA when either is
// reachable (both loaded at run time, so neither is needed to build), else
// one terminal bell per chime; optionally recorded into a WAV file.

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/auxv.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>

#include "platform/host/common.h"
#include "platform/host/machine/machine.h"
#include "platform/host/run/run.h"
#include "platform/host/terminal/terminal.h"
#include "platform/platform.h"

namespace host {

namespace {

constexpr unsigned RATE = 8000; // samples a second, for the device and the WAV
constexpr uint8_t HIGH = 0xC0, LOW = 0x40, SILENT = 0x80;

struct PaSampleFormat {
    int format;
    uint32_t rate;
    uint8_t channels;
};
struct PaAttr {
    uint32_t maxlength, tlength, prebuf, minreq, fragsize;
};
using pa_new_fn = void *(*)(const char *, const char *, int, const char *, const char *, const PaSampleFormat *, const void *, const PaAttr *, int *);
using pa_write_fn = int (*)(void *, const void *, std::size_t, int *);
using alsa_open_fn = int (*)(void **, const char *, int, int);
using alsa_params_fn = int (*)(void *, int, int, unsigned, unsigned, int, unsigned);
using alsa_writei_fn = long (*)(void *, const void *, unsigned long);
using alsa_recover_fn = int (*)(void *, int, int);
using alsa_handler_fn = void (*)(const char *, int, const char *, int, const char *, ...);
using alsa_set_handler_fn = int (*)(alsa_handler_fn);

enum class Device { unknown, none, pulse, alsa };

// Everything the speaker keeps.
struct Speaker {
    unsigned sounding = 0; // the speaker's frequency, 0 when silent
    // The WAV recording: 8-bit unsigned mono, its sizes rewritten after
    // every delay so that the file is valid whenever the program stops.
    int wav_fd = -1;
    uint32_t wav_samples = 0;
    uint64_t wav_phase = 0;
    // The sound device, opened on the first tone.  A player thread writes
    // the wave while the speaker sounds and sleeps on `wake` while it is
    // silent.
    Device device = Device::unknown;
    void *stream = nullptr;
    pa_write_fn pa_write = nullptr;
    alsa_writei_fn alsa_writei = nullptr;
    alsa_recover_fn alsa_recover = nullptr;
    std::mutex lock;
    std::condition_variable wake;
    unsigned play_hz = 0;
};
Speaker speaker;

void put32(uint8_t *p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

bool pwrite_all(int fd, const void *buf, std::size_t n, off_t at) {
    const uint8_t *p = static_cast<const uint8_t *>(buf);
    while (n > 0) {
        ssize_t w = pwrite(fd, p, n, at);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        p += w, n -= std::size_t(w), at += w;
    }
    return true;
}

bool wav_header() {
    uint8_t h[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                     16, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                     1, 0, 8, 0, 'd', 'a', 't', 'a', 0, 0, 0, 0};
    put32(h + 4, 36 + speaker.wav_samples);
    put32(h + 24, RATE);
    put32(h + 28, RATE);
    put32(h + 40, speaker.wav_samples);
    return pwrite_all(speaker.wav_fd, h, sizeof h, 0);
}

// One sample of a square wave at `hz`, `phase` counting samples times hz.
uint8_t square(unsigned hz, uint64_t &phase) {
    if (hz == 0)
        return SILENT;
    uint8_t s = phase % RATE < RATE / 2 ? HIGH : LOW;
    phase += hz;
    return s;
}

void wav_append(unsigned hz, unsigned ms) {
    if (speaker.wav_fd < 0 || ms == 0)
        return;
    uint32_t n = uint32_t(uint64_t(ms) * RATE / 1000);
    std::string buf(n, '\0');
    for (uint32_t i = 0; i < n; ++i)
        buf[i] = char(square(hz, speaker.wav_phase));
    if (hz == 0)
        speaker.wav_phase = 0;
    if (!pwrite_all(speaker.wav_fd, buf.data(), n, off_t(44 + speaker.wav_samples))) {
        speaker_record_stop();
        return;
    }
    speaker.wav_samples += n;
    wav_header();
}

void quiet_alsa(const char *, int, const char *, int, const char *, ...) {}

bool open_pulse() {
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat st;
    bool server = std::getenv("PULSE_SERVER") != nullptr ||
                  (runtime && stat((std::string(runtime) + "/pulse/native").c_str(), &st) == 0);
    if (!server) // never start a sound server just for a chime
        return false;
    void *lib = dlopen("libpulse-simple.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!lib)
        return false;
    auto pa_new = reinterpret_cast<pa_new_fn>(dlsym(lib, "pa_simple_new"));
    speaker.pa_write = reinterpret_cast<pa_write_fn>(dlsym(lib, "pa_simple_write"));
    if (!pa_new || !speaker.pa_write)
        return false;
    PaSampleFormat sample{0 /* unsigned 8-bit */, RATE, 1};
    PaAttr attr{uint32_t(-1), RATE / 25, uint32_t(-1), uint32_t(-1), uint32_t(-1)};
    int err = 0;
    speaker.stream = pa_new(nullptr, "lwsetup", 1 /* playback */, nullptr, "PC speaker", &sample, nullptr, &attr, &err);
    return speaker.stream != nullptr;
}

bool open_alsa() {
    struct stat st;
    if (stat("/dev/snd", &st) != 0)
        return false;
    void *lib = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!lib)
        return false;
    auto set_handler = reinterpret_cast<alsa_set_handler_fn>(dlsym(lib, "snd_lib_error_set_handler"));
    auto pcm_open = reinterpret_cast<alsa_open_fn>(dlsym(lib, "snd_pcm_open"));
    auto set_params = reinterpret_cast<alsa_params_fn>(dlsym(lib, "snd_pcm_set_params"));
    speaker.alsa_writei = reinterpret_cast<alsa_writei_fn>(dlsym(lib, "snd_pcm_writei"));
    speaker.alsa_recover = reinterpret_cast<alsa_recover_fn>(dlsym(lib, "snd_pcm_recover"));
    if (!set_handler || !pcm_open || !set_params || !speaker.alsa_writei || !speaker.alsa_recover)
        return false;
    // ALSA reports to standard error, which is the screen here.
    set_handler(quiet_alsa);
    if (pcm_open(&speaker.stream, "default", 0 /* playback */, 0) < 0)
        return false;
    // Unsigned 8-bit, interleaved, one channel, 40 ms of latency.
    return set_params(speaker.stream, 1, 3, 1, RATE, 1, 40000) >= 0;
}

void player() {
    uint64_t phase = 0;
    uint8_t chunk[RATE / 100];
    for (;;) {
        unsigned hz;
        {
            std::unique_lock<std::mutex> hold(speaker.lock);
            speaker.wake.wait(hold, [] { return speaker.play_hz != 0; });
            hz = speaker.play_hz;
        }
        for (uint8_t &s : chunk)
            s = square(hz, phase);
        if (speaker.device == Device::pulse) {
            int err;
            speaker.pa_write(speaker.stream, chunk, sizeof chunk, &err);
        } else {
            long r = speaker.alsa_writei(speaker.stream, chunk, sizeof chunk);
            if (r < 0)
                speaker.alsa_recover(speaker.stream, int(r), 1);
        }
    }
}

void open_device() {
    // A statically linked build has no dynamic loader to share: a sound
    // library loaded into it would bring a second C library along.
    if (getauxval(AT_BASE) == 0)
        speaker.device = Device::none;
    else if (open_pulse())
        speaker.device = Device::pulse;
    else if (open_alsa())
        speaker.device = Device::alsa;
    else
        speaker.device = Device::none;
    if (speaker.device != Device::none)
        std::thread(player).detach();
}

void sound(unsigned hz) {
    if (speaker.device == Device::unknown)
        open_device();
    if (speaker.device == Device::none) {
        if (hz && !speaker.sounding)
            mirror_bell();
        return;
    }
    {
        std::lock_guard<std::mutex> hold(speaker.lock);
        speaker.play_hz = hz;
    }
    speaker.wake.notify_one();
}

} // namespace

std::vector<ToneEvent> &tone_log() {
    static std::vector<ToneEvent> log;
    return log;
}

// The recording is a file of this run's own: created new under a name
// nobody else can hold, then renamed over the name asked for, so that a
// link or another user's file planted there is replaced, never followed or
// written.  A name that holds anything else (a directory, a device, a
// FIFO) is refused rather than replaced.
std::string speaker_record(const char *path) {
    speaker_record_stop();
    std::string whole(path);
    std::size_t slash = whole.rfind('/');
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : whole.substr(0, slash);
    std::string name = slash == std::string::npos ? whole : whole.substr(slash + 1);
    if (name.empty())
        return std::strerror(EISDIR);
    Fd at(open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!at)
        return std::strerror(errno);
    struct stat st;
    if (fstatat(at.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
            return "not a regular file";
    } else if (errno != ENOENT) {
        return std::strerror(errno);
    }
    std::string temp;
    int fd = -1;
    for (int tries = 0; fd < 0 && tries < 100; ++tries) {
        uint64_t r = 0;
        if (getrandom(&r, sizeof r, 0) != ssize_t(sizeof r))
            return std::strerror(errno);
        char hex[17];
        std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(r));
        temp = std::string(".lwsetup-") + hex + ".wav";
        fd = openat(at.get(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0 && errno != EEXIST)
            return std::strerror(errno);
    }
    if (fd < 0)
        return std::strerror(EEXIST);
    speaker.wav_fd = fd;
    speaker.wav_samples = 0;
    speaker.wav_phase = 0;
    if (!wav_header() || renameat(at.get(), temp.c_str(), at.get(), name.c_str()) != 0) {
        std::string why = std::strerror(errno);
        unlinkat(at.get(), temp.c_str(), 0);
        speaker_record_stop();
        return why;
    }
    return "";
}

void speaker_record_stop() {
    if (speaker.wav_fd >= 0)
        close(speaker.wav_fd);
    speaker.wav_fd = -1;
}

void speaker_quiet() { speaker.device = Device::none; }

void speaker_boot() {
    const char *path = std::getenv("LWSETUP_SPEAKER_WAV");
    if (!path || !*path)
        return;
    std::string why = speaker_record(path);
    if (!why.empty())
        refuse("cannot write the speaker recording " + printable(path) + ": " + why);
}

} // namespace host

using namespace host;

extern "C" {

void pc_tone(unsigned hz) {
    // What the program has drawn shows before it sounds.
    mirror_refresh();
    tone_log().push_back({hz, 0});
    if (hz != speaker.sounding)
        speaker.wav_phase = 0;
    sound(hz);
    speaker.sounding = hz;
}

void pc_tone_off(void) {
    tone_log().push_back({0, 0});
    sound(0);
    speaker.sounding = 0;
}

void pc_delay(unsigned ms) {
    if (!tone_log().empty())
        tone_log().back().ms += ms;
    wav_append(speaker.sounding, ms);
    key_source().pass_time(ms);
}

} // extern "C"
