// The module's instruments, synthesised in integer fixed point so that every machine computes
// the same samples: Q16 signals (65536 is full scale), 32-bit phases, seeded noise.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/assets/music_s3m.h"

constexpr int32_t SYNTH_ONE = 1 << 16;

// sin(2π × phase / 2^32) in Q16.
int32_t sine_q16(uint32_t phase);
// The integer square root, rounded down.
uint64_t isqrt64(uint64_t v);

// A seeded xorshift generator; noise() is uniform in [-1, 1) in Q16.
struct SynthRandom {
    uint32_t state;
    uint32_t next();
    int32_t noise();
};

// The phase step of a tone of milli_hz thousandths of a hertz at `rate` samples per second.
uint32_t phase_step(uint64_t milli_hz, uint32_t rate);

// The instruments, numbered as the patterns use them (1-based in the file).
enum Instrument {
    INS_KICK = 1,
    INS_SNARE,
    INS_CLAP,
    INS_HAT,
    INS_OPEN_HAT,
    INS_CRASH,
    INS_RISER,
    INS_BASS,
    INS_PAD_LEFT,
    INS_PAD_RIGHT,
    INS_STAB,
    INS_LEAD,
    INS_PLUCK,
    INS_BELL,
    INSTRUMENT_COUNT = INS_BELL
};

// All instruments in order, each normalised to just under full scale with the default volume
// that balances the mix.
std::vector<S3mSample> synthesize_instruments();
