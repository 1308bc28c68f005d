// A writer of Scream Tracker 3 modules (S3M): 64-row patterns packed per row, 16-bit samples,
// a panning table per channel. It writes what it is given; the composition lives in music.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

constexpr int S3M_ROWS = 64;
constexpr int S3M_MAX_CHANNELS = 16;  // the PCM channels L1..L8 and R1..R8

constexpr uint8_t S3M_NO_NOTE = 255;
constexpr uint8_t S3M_NOTE_CUT = 254;
constexpr uint8_t S3M_NO_VOLUME = 255;
constexpr uint8_t S3M_ORDER_END = 255;  // "---": the song ends here
constexpr uint8_t S3M_ORDER_SKIP = 254; // "+++": a marker that play passes over

// Effect letters as the file stores them: 'A' is 1, 'B' 2, ...
constexpr uint8_t s3m_effect(char letter) { return static_cast<uint8_t>(letter - 'A' + 1); }

// A note from its octave (0..7) and semitone (0..11); C-4 plays a sample at its C4 speed.
constexpr uint8_t s3m_note(int octave, int semitone) { return static_cast<uint8_t>(octave * 16 + semitone); }

struct S3mCell {
    uint8_t note = S3M_NO_NOTE;
    uint8_t instrument = 0;  // 1-based, 0 = none
    uint8_t volume = S3M_NO_VOLUME;
    uint8_t effect = 0;
    uint8_t info = 0;
    bool empty() const { return note == S3M_NO_NOTE && instrument == 0 && volume == S3M_NO_VOLUME && effect == 0; }
};

struct S3mPattern {
    std::array<std::array<S3mCell, S3M_MAX_CHANNELS>, S3M_ROWS> rows{};
    bool operator==(const S3mPattern& other) const;
};

struct S3mSample {
    std::string name;       // up to 27 characters
    std::string file_name;  // DOS 8.3 name, up to 12 characters
    std::vector<int16_t> data;
    bool loop = false;
    uint32_t loop_start = 0, loop_end = 0;  // in samples; the end is exclusive
    uint8_t volume = 64;
    uint32_t c4_speed = 8363;  // playback rate of the note C-4
};

struct S3mSong {
    std::string name;  // up to 27 characters
    uint8_t global_volume = 64;
    uint8_t initial_speed = 6;
    uint8_t initial_tempo = 125;
    uint8_t master_volume = 48;  // mixing volume 16..127; the writer adds the stereo bit
    int channels = 8;
    std::array<uint8_t, S3M_MAX_CHANNELS> pan{};  // 0 (left) .. 15 (right) per channel
    std::vector<uint8_t> orders;                  // pattern numbers and markers
    std::vector<S3mSample> samples;
    std::vector<S3mPattern> patterns;
};

// The whole file. Orders are padded to an even count with end markers.
std::vector<uint8_t> write_s3m(const S3mSong& song);
