// The host's audio output in a browser: the page's Web Audio graph. The page asks for blocks of
// samples as its output needs them (lumo_audio_render) and the sound kit mixes them, publishing
// the player's position as it does for any host output.
#include <emscripten.h>

#include <cmath>
#include <cstdio>

#include "platform/host/audio.h"

extern "C" {
int lumo_audio_open();
void lumo_audio_pause(int paused);
void lumo_audio_close();
void lumo_audio_gain(double gain);
}

namespace {
constexpr size_t MAX_BLOCK = 4096;
float mixed[MAX_BLOCK * 2];
float block[MAX_BLOCK * 2 + 1];
}  // namespace

bool host_audio_open(const char*, char* description, size_t size) {
    if (!lumo_audio_open()) return false;
    std::snprintf(description, size, "Web Audio output, 48000 Hz stereo");
    return true;
}

void host_audio_pause(bool paused) { lumo_audio_pause(paused ? 1 : 0); }
void host_audio_close() { lumo_audio_close(); }
// The page plays on the browser's own output.
bool host_audio_devices(std::vector<std::string>*) { return false; }
// The viewer's volume and mute: the gain of the page's output (a GainNode after the samples).
void host_audio_set_gain(float gain) { lumo_audio_gain(gain); }

// Mixes `frames` stereo frames (at most 4096) and returns where they are: the left channel, then
// the right, then the loudest sample of the two, as the page's output takes them (the viewer's
// gain comes after them, in the page's graph).
extern "C" EMSCRIPTEN_KEEPALIVE float* lumo_audio_render(int frames) {
    size_t n = frames < 0 ? 0 : static_cast<size_t>(frames);
    if (n > MAX_BLOCK) n = MAX_BLOCK;
    kit_render_stereo(mixed, n);
    float* left = block;
    float* right = block + n;
    float peak = 0;
    for (size_t i = 0; i < n; ++i) {
        left[i] = mixed[2 * i];
        right[i] = mixed[2 * i + 1];
        peak = std::fmax(peak, std::fmax(std::fabs(left[i]), std::fabs(right[i])));
    }
    block[2 * n] = peak;
    return block;
}
