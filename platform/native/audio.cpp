// The host's audio output through SDL2: 48000 Hz stereo floats, pulled from the sound kit's mixer
// in SDL's audio callback (the one thread beside the show's) and scaled there by the viewer's
// gain.
#include <SDL.h>

#include <atomic>
#include <cstdio>

#include "platform/host/audio.h"
#include "platform/native/quiet_stderr.h"

namespace {
// Opening starts SDL's audio subsystem if needed, then a playback device whose callback pulls the
// mixed samples. The gain reaches that callback through an atomic; the device id, where 0 means
// none is open, and the subsystem flag are plain variables without a lock. SDL opens a device
// paused, so nothing sounds until host_audio_pause(false).
SDL_AudioDeviceID audio_device = 0;
bool audio_subsystem = false;
std::atomic<float> viewer_gain{1.0f};

void audio_callback(void*, Uint8* stream, int bytes) {
    float* out = reinterpret_cast<float*>(stream);
    const size_t samples = static_cast<size_t>(bytes) / sizeof(float);
    // The mixer counts stereo frames, not floats: 4096 bytes are 1024 floats, so 512 frames.
    kit_render_stereo(out, samples / 2);
    const float gain = viewer_gain.load(std::memory_order_relaxed);
    if (gain != 1.0f)
        for (size_t i = 0; i < samples; ++i) out[i] *= gain;
}

bool start_audio() {
    if (!audio_subsystem) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
        audio_subsystem = true;
    }
    return true;
}
}  // namespace

bool host_audio_open(const char* device, char* description, size_t size) {
    // A second open keeps the first device, ignores `device` and leaves `description` unwritten.
    if (audio_device != 0) return true;
    QuietStderr quiet;
    if (!start_audio()) return false;
    SDL_AudioSpec want{}, have{};
    want.freq = 48000;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 512;
    want.callback = audio_callback;
    // With no changes allowed (the last 0), SDL converts for the hardware itself, so the callback
    // still gets the format asked for and `have` need not be read.
    audio_device = SDL_OpenAudioDevice(device, 0, &want, &have, 0);
    if (audio_device == 0) return false;
    const char* driver = SDL_GetCurrentAudioDriver();
    if (device)
        std::snprintf(description, size, "SDL %s output %s, 48000 Hz stereo", driver ? driver : "audio", device);
    else
        std::snprintf(description, size, "SDL %s output, 48000 Hz stereo", driver ? driver : "audio");
    return true;
}

void host_audio_pause(bool paused) {
    if (audio_device != 0) SDL_PauseAudioDevice(audio_device, paused ? 1 : 0);
}

void host_audio_close() {
    if (audio_device != 0) {
        SDL_CloseAudioDevice(audio_device);
        audio_device = 0;
    }
    // Checked apart from the device: an open that failed after start_audio leaves the subsystem up
    // with no device.
    if (audio_subsystem) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        audio_subsystem = false;
    }
}

bool host_audio_devices(std::vector<std::string>* names) {
    QuietStderr quiet;
    // Noted before start_audio, so that listing stops the subsystem only if it started it.
    const bool started = audio_subsystem;
    if (!start_audio()) return false;
    const int n = SDL_GetNumAudioDevices(0);
    for (int i = 0; i < n; ++i)
        if (const char* name = SDL_GetAudioDeviceName(i, 0)) names->push_back(name);
    if (!started && audio_device == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        audio_subsystem = false;
    }
    return true;
}

void host_audio_set_gain(float gain) { viewer_gain.store(gain, std::memory_order_relaxed); }
