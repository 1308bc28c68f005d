// Host service: the audio output, SDL2's natively (platform/native/audio.cpp), Web Audio in a
// browser (platform/web/audio.cpp). The sound kit opens it as its host device; the output then
// pulls 48000 Hz stereo floats from the kit's mixer, kit_render_stereo, on its own thread or turn.
#pragma once

#include <cstddef>

// Open gives a line that names the output, for the kit's status line.
bool host_audio_open(char* description, size_t size);
void host_audio_pause(bool paused);
void host_audio_close();

// The sound kit's software mixer (platform/pc/sound_kit.cpp): renders the playing module as
// interleaved stereo floats at 48000 Hz, scaled by the master volume; silence when nothing plays.
void kit_render_stereo(float* out, size_t frames);
