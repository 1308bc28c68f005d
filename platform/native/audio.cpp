// The host's audio output through SDL2: 48000 Hz stereo floats, pulled from the sound kit's mixer
// in SDL's audio callback (the one thread beside the show's).
#include <SDL.h>

#include <cstdio>

#include "platform/host/audio.h"
#include "platform/native/quiet_stderr.h"

namespace {
SDL_AudioDeviceID audio_device = 0;
bool audio_subsystem = false;

void audio_callback(void*, Uint8* stream, int bytes) {
    kit_render_stereo(reinterpret_cast<float*>(stream), static_cast<size_t>(bytes) / (2 * sizeof(float)));
}
}  // namespace

bool host_audio_open(char* description, size_t size) {
    if (audio_device != 0) return true;
    QuietStderr quiet;
    if (!audio_subsystem) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
        audio_subsystem = true;
    }
    SDL_AudioSpec want{}, have{};
    want.freq = 48000;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 512;
    want.callback = audio_callback;
    audio_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (audio_device == 0) return false;
    const char* driver = SDL_GetCurrentAudioDriver();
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
    if (audio_subsystem) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        audio_subsystem = false;
    }
}
