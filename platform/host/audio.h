// Host service: the audio output, SDL2's natively (platform/native/audio.cpp), Web Audio in a
// browser (platform/web/audio.cpp). The sound kit opens it as its host device; the output then
// pulls 48000 Hz stereo floats from the kit's mixer, kit_render_stereo, on its own thread or turn,
// and scales them by the viewer's gain.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Opens the output of that name (null: the host's default); gives a line that names it, for the
// kit's status line.
bool host_audio_open(const char* device, char* description, size_t size);
void host_audio_pause(bool paused);
void host_audio_close();
// The outputs the host has, by the names host_audio_open takes; false when it has no audio.
bool host_audio_devices(std::vector<std::string>* names);
// The viewer's gain, 0 to 1, applied to what the output plays after the kit's own master volume
// (from any thread; it holds from the next block on).
void host_audio_set_gain(float gain);

// The sound kit's software mixer (platform/pc/sound_kit.cpp): renders the playing module as
// interleaved stereo floats at 48000 Hz, scaled by the master volume; silence when nothing plays.
void kit_render_stereo(float* out, size_t frames);
