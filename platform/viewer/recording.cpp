// The recorder's feed (--record): frame-exact video capture. On the virtual clock every display
// refresh becomes one video frame (70 per second) and the music is mixed in step with the same
// clock, so picture and sound match to the refresh. The VGA hands the feed the picture of every
// refresh and the sound kit the sound of every tick; the feed keeps the sound in step with the
// frames (silence where no music was mixed), tells on a terminal how the recording goes, and
// hands both to the host's encoder (platform/host/encoder.h), which makes the file.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/host/encoder.h"
#include "platform/host/files.h"
#include "platform/viewer/viewer.h"

namespace {

constexpr int FRAME_RATE = ENCODER_FRAME_RATE;
constexpr int AUDIO_RATE = ENCODER_AUDIO_RATE;

using Clock = std::chrono::steady_clock;

// The show's thread only.
struct Feed {
    bool active = false;
    std::string output;           // the user's name
    uint64_t frames = 0;
    double origin = -1;           // machine time of the first frame (-1: none yet)
    uint64_t audio_in = 0;        // sample frames received, with the silence before the music
    uint64_t audio_out = 0;       // sample frames passed on to the encoder
    std::vector<int16_t> held;    // received, not yet due (ahead of the last frame)
    Clock::time_point started, last_progress_line;
    bool progress_shown = false;
    double show_length = 0;       // seconds, for the estimate of the time left (0: unknown)
};

Feed& F() {
    static Feed* f = new Feed;
    return *f;
}

std::string clock_text(double seconds) {
    if (seconds < 0) seconds = 0;
    long s = static_cast<long>(seconds + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return text;
}

bool progress_wanted() {
    static const bool tty = host_errors_are_terminal();
    return tty;
}

void show_progress(Feed& f) {
    if (!progress_wanted()) return;
    auto now = Clock::now();
    if (now - f.last_progress_line < std::chrono::milliseconds(250)) return;
    f.last_progress_line = now;
    double shown = static_cast<double>(f.frames) / FRAME_RATE;
    double wall = std::chrono::duration<double>(now - f.started).count();
    double speed = wall > 0 ? shown / wall : 0;
    std::string line = "\rrecording " + f.output + ": " + clock_text(shown) + " shown, " + std::to_string(f.frames) +
                       " frames";
    if (speed > 0) {
        char s[32];
        std::snprintf(s, sizeof s, ", %.1fx real time", speed);
        line += s;
        if (f.show_length > shown) line += ", about " + clock_text((f.show_length - shown) / speed) + " left";
    }
    line += "\033[K";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    f.progress_shown = true;
}

// Silence up to now on the machine's clock where no music was mixed (before it starts, after it
// stops): the encoder always has the sound up to the picture that the show has reached.
void pad_audio_to_now(Feed& f) {
    uint64_t now = static_cast<uint64_t>((machine_time() - f.origin) * AUDIO_RATE + 0.5);
    if (f.audio_in < now) {
        f.held.insert(f.held.end(), 2 * (now - f.audio_in), 0);
        f.audio_in = now;
    }
}

// Passes the sound on up to the end of the last frame.
void release_audio(Feed& f) {
    uint64_t due = f.frames * AUDIO_RATE / FRAME_RATE;
    if (due <= f.audio_out || f.held.empty()) return;
    size_t n = static_cast<size_t>(std::min<uint64_t>(due - f.audio_out, f.held.size() / 2));
    encoder_add_audio(f.held.data(), n);
    f.held.erase(f.held.begin(), f.held.begin() + 2 * n);
    f.audio_out += n;
}

// How long the show will run, for the estimate of the time left: its usual length (as main
// knows it), or less when the key script ends it with Esc earlier.
double expected_show_length() {
    const double usual = vpc::M().options.show_seconds;  // 0: not known
    for (const vpc::ScriptKey& k : vpc::M().keyboard.script)
        if (k.byte == vpc::SCANCODE_ESC)
            return usual > 0 ? std::min(usual, vpc::to_seconds(k.at)) : vpc::to_seconds(k.at);
    return usual;
}

}  // namespace

bool vpc::parse_record_size(const char* output, const char* text, int hires, int* width, int* height,
                            std::string* error) {
    int w = 0, h = 0;
    if (text) {
        if (!parse_size(text, &w, &h) || w < 16 || h < 16 || w > 8192 || h > 8192 || w % 2 || h % 2) {
            *error = std::string("--record-size takes WIDTHxHEIGHT, even numbers from 16 to 8192 (1280x960), not '") +
                     text + "'";
            return false;
        }
        if (!encoder_check_size(output, w, h, hires, error)) return false;
    }
    if (width) *width = w;
    if (height) *height = h;
    return true;
}

void vpc::recording_begin() {
    Feed& f = F();
    const Machine& m = M();
    f.output = m.options.record;
    // The frame size asked for, else the video type's own; at hires factor N > 1 one that holds
    // the 3D scenes' N×320 by N×200 frames whole too (encoder_default_size).
    int width, height;
    std::string ignored;
    parse_record_size(f.output.c_str(), m.options.record_size, m.options.hires, &width, &height, &ignored);
    if (width == 0) encoder_default_size(f.output.c_str(), m.options.hires, &width, &height);
    if (!encoder_start(f.output.c_str(), width, height, m.options.scale)) {
        std::fflush(nullptr);
        std::_Exit(2);
    }
    // A recording that begins at --from has that much less of the show before it.
    f.show_length = std::max(0.0, expected_show_length() - std::max(0.0, machine_show_time()));
    f.held.reserve(8192);
    f.started = f.last_progress_line = Clock::now();
    f.active = true;
}

bool vpc::recording_wants_sound() { return M().options.record != nullptr; }

bool vpc::recording_active() { return F().active; }

void vpc::recording_add_frame(const uint8_t* pixels, int pitch, int width, int height, const uint8_t* palette) {
    Feed& f = F();
    if (!f.active || !encoder_add_frame(pixels, pitch, width, height, palette)) return;
    // The video begins with this frame (a recording after --from begins where the show was sought).
    if (f.frames++ == 0) f.origin = machine_time();
    pad_audio_to_now(f);
    release_audio(f);
    if (machine_show_time() >= 0) show_progress(f);
}

void vpc::recording_add_audio(const float* stereo, size_t frames) {
    Feed& f = F();
    if (!f.active || encoder_failed()) return;
    if (f.frames == 0) return;  // the sound before the first frame is not in the video
    pad_audio_to_now(f);        // the sound of this tick begins now
    const size_t at = f.held.size();
    f.held.resize(at + frames * 2);
    for (size_t i = 0; i < frames * 2; ++i) {
        float v = stereo[i] * 32767.0f;
        f.held[at + i] = static_cast<int16_t>(v > 32767.0f ? 32767 : (v < -32768.0f ? -32768 : v));
    }
    f.audio_in += frames;
    release_audio(f);
}

void vpc::recording_clear_progress() {
    Feed& f = F();
    if (!f.progress_shown) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    f.progress_shown = false;
}

bool vpc::recording_finish() {
    Feed& f = F();
    if (!f.active) return true;
    f.active = false;
    // The sound ends with the last frame: silence where the music stopped earlier.
    uint64_t due = f.frames * AUDIO_RATE / FRAME_RATE;
    if (f.audio_out + f.held.size() / 2 < due) f.held.resize(2 * (due - f.audio_out), 0);
    release_audio(f);
    if (progress_wanted()) {
        std::fprintf(stderr, "\rfinishing %s: %s, %llu frames\033[K", f.output.c_str(),
                     clock_text(static_cast<double>(f.frames) / FRAME_RATE).c_str(),
                     static_cast<unsigned long long>(f.frames));
        std::fflush(stderr);
        f.progress_shown = true;
    }
    std::string why;
    const bool ok = encoder_finish(&why);
    recording_clear_progress();
    if (!ok) std::fprintf(stderr, "lumo: could not write the recording %s: %s\n", f.output.c_str(), why.c_str());
    return ok;
}
