// Host service: the encoder of video capture (--record). The recorder's feed
// (platform/viewer/recording.cpp) hands it one frame per refresh of the virtual CRT and the
// sound in step with them; the encoder makes the file. Natively that is ffmpeg, fed through
// pipes by threads of its own (platform/native/encoder.cpp); a browser records nothing
// (platform/web/encoder.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/viewer/picture_scale.h"

constexpr int ENCODER_FRAME_RATE = 70;     // frames a second: one per refresh
constexpr int ENCODER_AUDIO_RATE = 48000;  // sample frames a second, 16-bit stereo

// The sizes of the pictures the display shows: mode 13h's 320×200 and the finale's 640×480. The
// lossless video's frame is the smallest at 4:3 that holds each of them whole (every width a
// whole number of times across, every row at least once): a size added here may make it larger.
// At hires factor N > 1 the 3D scenes' finer frames, N×320 by N×200, are among them too (the
// `hires` of encoder_check_size and encoder_default_size).
struct PictureSize {
    int width, height;
};
constexpr PictureSize DISPLAY_PICTURE_SIZES[] = {{320, 200}, {640, 480}};

// Whether a recording can be written to `output` (the host can record at all, natively with
// ffmpeg on the PATH; the file's type, its folder); else why not.
bool encoder_check_output(const char* output, std::string* error);
// Starts the file `output`, its frames `width` × `height`, each picture scaled into them by
// `mode` (the lossless type always repeats whole pixels); false after saying on stderr why not.
bool encoder_start(const char* output, int width, int height, PictureScale mode);
// Whether a recording to `output` can have frames of width × height: a lossless one only where
// the 4:3 area holds every picture of hires factor `hires` whole; else why not.
bool encoder_check_size(const char* output, int width, int height, int hires, std::string* error);
// The frame size of a recording to `output` at hires factor `hires` when none is asked for (0 × 0
// for an unknown type): the type's own, or, should that not hold a finer frame whole, the
// lossless size.
void encoder_default_size(const char* output, int hires, int* width, int* height);
// One frame, at the size the display shows it: palette indices (rows of `pitch` bytes) and the
// 256 colours that show them (RGB, eight bits a channel, 768 bytes); null, or a picture larger
// than 4096×4096, is a black frame. Waits while the encoder is behind. False when the recording
// has failed (the frame is not in it).
bool encoder_add_frame(const uint8_t* pixels, int pitch, int width, int height, const uint8_t* palette);
// Sound that the frames so far have reached: `frames` stereo sample frames, interleaved.
void encoder_add_audio(const int16_t* samples, size_t frames);
// The recording can no longer be made (the encoder failed or stalled); the show is being ended
// as on Esc (the host was asked for one).
bool encoder_failed();
// Finishes the file with what it was given: true when it is written under its name; false with
// why not in `why`.
bool encoder_finish(std::string* why);
// From a signal handler, when the user will not wait: ends the encoder, removes the unfinished
// file.
void encoder_abandon();
