#include "tools/assets/music_synth.h"

#include <algorithm>
#include <array>

namespace {

// ---------------------------------------------------------------------------------------------
// Fixed-point building blocks

// A quarter wave of sin in Q30, 1024 steps, from a Taylor series in Q60.
std::array<int64_t, 1026> quarter_sine;
bool quarter_sine_ready = false;

void build_quarter_sine() {
    const __int128 half_pi_q60 = 1811004864519280710LL;  // π/2 × 2^60
    for (int i = 0; i <= 1024; ++i) {
        __int128 x = half_pi_q60 * i / 1024;
        __int128 x2 = (x * x) >> 60;
        __int128 term = x, sum = x;
        for (int n = 1; n <= 14; ++n) {
            term = -((term * x2) >> 60) / ((2 * n) * (2 * n + 1));
            sum += term;
        }
        quarter_sine[i] = static_cast<int64_t>((sum + (static_cast<__int128>(1) << 29)) >> 30);
    }
    quarter_sine[1025] = quarter_sine[1023];
    quarter_sine_ready = true;
}

int64_t quarter_lookup(uint32_t p) {  // p in [0, 2^30]
    uint32_t index = p >> 20;
    int64_t frac = (p >> 4) & 0xFFFF;
    int64_t a = quarter_sine[index], b = quarter_sine[index + 1];
    return a + (((b - a) * frac) >> 16);
}

constexpr int64_t ONE = SYNTH_ONE;
constexpr int64_t Q30 = int64_t{1} << 30;

int64_t mul16(int64_t a, int64_t b) { return (a * b) >> 16; }

// Exponential decay from 1 (Q30) with a time constant in samples.
struct Decay {
    int64_t value = Q30;
    int64_t factor = Q30;
    explicit Decay(int64_t tau_samples) { factor = Q30 - Q30 / std::max<int64_t>(tau_samples, 1); }
    int64_t next() {  // Q16, the value before this step
        int64_t v = value >> 14;
        value = (value * factor) >> 30;
        return v;
    }
};

int64_t samples_of(int64_t micro_seconds, int64_t rate) { return micro_seconds * rate / 1000000; }

// One-pole low-pass with its cut-off in hertz.
struct OnePole {
    int64_t a = 0, y = 0;
    OnePole(int64_t hz, int64_t rate) { a = (411775 * hz) / (rate + (6283 * hz) / 1000); }
    int64_t low(int64_t x) {
        y += mul16(x - y, a);
        return y;
    }
    int64_t high(int64_t x) { return x - low(x); }
};

// The state-variable filter (Chamberlin), band-pass output.
struct Svf {
    int64_t f = 0, damping = ONE, lowpass = 0, band = 0;
    void tune(int64_t hz, int64_t rate, int64_t damping_q16) {
        uint32_t phase = static_cast<uint32_t>((static_cast<uint64_t>(hz) << 31) / static_cast<uint64_t>(rate));
        f = 2 * static_cast<int64_t>(sine_q16(phase));
        damping = damping_q16;
    }
    int64_t bandpass(int64_t x) {
        lowpass += mul16(f, band);
        int64_t high = x - lowpass - mul16(damping, band);
        band += mul16(f, high);
        return band;
    }
};

// Soft clipping: 1.5x − 0.5x³, flat beyond ±1.
int64_t soft_clip(int64_t x) {
    if (x >= ONE) return ONE;
    if (x <= -ONE) return -ONE;
    return (3 * x - mul16(mul16(x, x), x)) / 2;
}

int64_t square_wave(uint32_t phase) { return phase < 0x80000000u ? ONE : -ONE; }

// A linear fade over the last `samples` of the buffer.
void fade_tail(std::vector<int64_t>& s, size_t samples) {
    samples = std::min(samples, s.size());
    for (size_t i = 0; i < samples; ++i) {
        size_t at = s.size() - samples + i;
        s[at] = s[at] * static_cast<int64_t>(samples - i) / static_cast<int64_t>(samples);
    }
}

// Scales the peak to just under full scale and rounds to 16 bits.
std::vector<int16_t> to_pcm16(const std::vector<int64_t>& s) {
    int64_t peak = 1;
    for (int64_t v : s) peak = std::max(peak, v < 0 ? -v : v);
    const int64_t target = 30000;
    std::vector<int16_t> out(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        int64_t v = s[i] * target;
        v = v >= 0 ? (v + peak / 2) / peak : -((-v + peak / 2) / peak);
        out[i] = static_cast<int16_t>(std::clamp<int64_t>(v, -32767, 32767));
    }
    return out;
}

// The magnitude of a two-pole low-pass at harmonic k for a cut-off at harmonic `cutoff_q8`/256,
// in Q16: 1 / sqrt((1 − r²)² + (r/Q)²) with r = k / cutoff.
int64_t lowpass_gain(int64_t k, int64_t cutoff_q8, int64_t inverse_q_q16) {
    int64_t r = (k << 24) / std::max<int64_t>(cutoff_q8, 1);  // Q16
    int64_t r2 = mul16(r, r);
    int64_t a = ONE - r2;
    int64_t d = mul16(a, a) + mul16(mul16(r2, inverse_q_q16), inverse_q_q16);  // Q16
    uint64_t root = isqrt64(static_cast<uint64_t>(std::max<int64_t>(d, 1)) << 16);  // Q16
    return static_cast<int64_t>((uint64_t{1} << 32) / std::max<uint64_t>(root, 1));
}

// ---------------------------------------------------------------------------------------------
// Additive tones: every partial of every voice makes a whole number of cycles in `period`
// samples (a power of two), so the tone repeats exactly after `period` samples once its
// envelopes hold still, and a loop of that length is seamless.

enum Wave { SAW, SQUARE, PULSE_QUARTER };

struct AdditiveVoice {
    uint32_t cycles;  // per period
    int64_t gain;     // Q16
    uint32_t phase;
    Wave wave;
    int max_harmonic;
};

// Harmonic weight of a wave, Q16.
int64_t wave_weight(Wave wave, int k) {
    switch (wave) {
        case SAW: return ONE / k;
        case SQUARE: return (k % 2 == 1) ? ONE / k : 0;
        case PULSE_QUARTER: {
            // sin(π k / 4) / k
            uint32_t phase = static_cast<uint32_t>((static_cast<uint64_t>(k) << 32) / 8);
            return static_cast<int64_t>(sine_q16(phase)) / k;
        }
    }
    return 0;
}

// cutoff(t) and amplitude(t) are evaluated every 32 samples, up to `hold_from`, after which
// they stay as they were: the loop part of a sample.
template <typename Cutoff, typename Amplitude>
std::vector<int64_t> additive(size_t length, int period_log2, const std::vector<AdditiveVoice>& voices,
                              int64_t inverse_q, size_t hold_from, Cutoff cutoff_q8, Amplitude amplitude) {
    std::vector<int64_t> out(length, 0);
    const int shift = 32 - period_log2;
    const size_t block = 32;
    std::vector<std::vector<int64_t>> weights(voices.size());
    for (size_t b0 = 0; b0 < length; b0 += block) {
        size_t t_env = std::min(b0, hold_from);
        int64_t cut = cutoff_q8(t_env);
        int64_t amp = amplitude(t_env);
        for (size_t v = 0; v < voices.size(); ++v) {
            const AdditiveVoice& voice = voices[v];
            weights[v].assign(static_cast<size_t>(voice.max_harmonic) + 1, 0);
            for (int k = 1; k <= voice.max_harmonic; ++k)
                weights[v][k] = mul16(mul16(mul16(wave_weight(voice.wave, k), lowpass_gain(k, cut, inverse_q)),
                                            voice.gain),
                                      amp);
        }
        size_t b1 = std::min(length, b0 + block);
        for (size_t t = b0; t < b1; ++t) {
            int64_t sum = 0;
            for (size_t v = 0; v < voices.size(); ++v) {
                const AdditiveVoice& voice = voices[v];
                uint32_t base = static_cast<uint32_t>((static_cast<uint64_t>(voice.cycles) * t) << shift) + voice.phase;
                uint32_t phase = 0;
                for (int k = 1; k <= voice.max_harmonic; ++k) {
                    phase += base;
                    if (weights[v][k] != 0) sum += mul16(weights[v][k], sine_q16(phase));
                }
            }
            out[t] = sum;
        }
    }
    return out;
}

// Smooth rise from 0 to 1 (Q16) over `samples`.
int64_t smooth_rise(size_t t, size_t samples) {
    if (t >= samples) return ONE;
    int64_t x = static_cast<int64_t>(t) * ONE / static_cast<int64_t>(samples);
    return mul16(mul16(x, x), 3 * ONE - 2 * x);
}

// An exponential value from `from` to `to` with time constant tau (samples), Q8.
int64_t glide_q8(size_t t, int64_t from_q8, int64_t to_q8, int64_t tau) {
    // e^(−t/τ) from the recurrence, for the block steps used above (t grows by 32 each call).
    int64_t e = Q30;
    int64_t steps = static_cast<int64_t>(t) / 32;
    int64_t factor = Q30 - (Q30 * 32) / std::max<int64_t>(tau, 33);
    int64_t base = factor;
    while (steps > 0) {  // e = factor^steps by squaring
        if (steps & 1) e = (e * base) >> 30;
        base = (base * base) >> 30;
        steps >>= 1;
    }
    return to_q8 + (((from_q8 - to_q8) * e) >> 30);
}

int64_t exp_q16(size_t t, int64_t tau) { return glide_q8(t, ONE, 0, tau); }

S3mSample make_sample(const char* name, const char* file, std::vector<int64_t> signal, uint32_t c4_speed) {
    S3mSample s;
    s.name = name;
    s.file_name = file;
    s.data = to_pcm16(signal);
    s.c4_speed = c4_speed;
    s.volume = 64;
    return s;
}

// ---------------------------------------------------------------------------------------------
// Drums, at 44100 samples per second, played at C-4.

constexpr uint32_t DRUM_RATE = 44100;

S3mSample kick() {
    const size_t n = samples_of(420000, DRUM_RATE);
    std::vector<int64_t> s(n);
    SynthRandom random{0x4B1C4B1Cu};
    Decay pitch(samples_of(22000, DRUM_RATE));
    Decay body_fast(samples_of(85000, DRUM_RATE)), body_slow(samples_of(300000, DRUM_RATE));
    Decay click(samples_of(1600, DRUM_RATE));
    OnePole click_tone(4500, DRUM_RATE);
    uint32_t phase = 0;
    const size_t attack = samples_of(500, DRUM_RATE);
    for (size_t t = 0; t < n; ++t) {
        int64_t p = pitch.next();
        uint64_t milli_hz = 47000 + static_cast<uint64_t>((250000 * p) >> 16);
        int64_t amp = (55 * body_fast.next() + 45 * body_slow.next()) / 100;
        if (t < attack) amp = amp * static_cast<int64_t>(t) / static_cast<int64_t>(attack);
        int64_t body = mul16(sine_q16(phase), amp);
        phase += phase_step(milli_hz, DRUM_RATE);
        int64_t c = mul16(click_tone.low(random.noise()), click.next());
        s[t] = soft_clip(mul16(body, 110000) + c);
    }
    fade_tail(s, samples_of(15000, DRUM_RATE));
    return make_sample("kick", "kick.smp", s, DRUM_RATE);
}

S3mSample snare() {
    const size_t n = samples_of(330000, DRUM_RATE);
    std::vector<int64_t> s(n);
    SynthRandom random{0x5A4E5A4Eu};
    Decay tone_pitch(samples_of(15000, DRUM_RATE)), tone_amp(samples_of(48000, DRUM_RATE));
    Decay noise_fast(samples_of(55000, DRUM_RATE)), noise_slow(samples_of(120000, DRUM_RATE));
    OnePole low_cut(900, DRUM_RATE), high_cut(7500, DRUM_RATE), high_cut2(11000, DRUM_RATE);
    uint32_t phase1 = 0, phase2 = 0;
    for (size_t t = 0; t < n; ++t) {
        uint64_t milli_hz = 178000 + static_cast<uint64_t>((70000 * tone_pitch.next()) >> 16);
        int64_t ta = tone_amp.next();
        int64_t tone = mul16(sine_q16(phase1) + sine_q16(phase2) / 2, ta);
        phase1 += phase_step(milli_hz, DRUM_RATE);
        phase2 += phase_step(milli_hz * 172 / 100, DRUM_RATE);
        int64_t noise = high_cut2.low(high_cut.low(low_cut.high(random.noise())));
        int64_t na = (70 * noise_fast.next() + 30 * noise_slow.next()) / 100;
        s[t] = soft_clip(mul16(tone, 40000) + mul16(mul16(noise, na), 90000));
    }
    fade_tail(s, samples_of(20000, DRUM_RATE));
    return make_sample("snare", "snare.smp", s, DRUM_RATE);
}

S3mSample clap() {
    const size_t n = samples_of(360000, DRUM_RATE);
    std::vector<int64_t> s(n);
    SynthRandom random{0xC1A9C1A9u};
    Svf band;
    band.tune(1300, DRUM_RATE, 45000);
    OnePole low_cut(500, DRUM_RATE);
    const size_t burst = samples_of(9000, DRUM_RATE);
    Decay env(1);
    for (size_t t = 0; t < n; ++t) {
        // three quick claps, then the room
        if (t % burst == 0 && t <= 3 * burst)
            env = Decay(samples_of(t < 3 * burst ? 2800 : 85000, DRUM_RATE));
        int64_t x = band.bandpass(low_cut.high(random.noise()));
        s[t] = mul16(x, env.next());
    }
    fade_tail(s, samples_of(20000, DRUM_RATE));
    return make_sample("clap", "clap.smp", s, DRUM_RATE);
}

// Six detuned square waves, as metal plates ring, with noise.
std::vector<int64_t> metal(size_t n, uint32_t seed, uint64_t scale_percent, int64_t noise_share) {
    static const uint64_t freqs[6] = {205300, 304400, 369600, 522700, 540000, 800000};
    SynthRandom random{seed};
    std::vector<int64_t> s(n);
    uint32_t phase[6] = {};
    uint32_t step[6];
    for (int i = 0; i < 6; ++i) {
        step[i] = phase_step(freqs[i] * scale_percent / 100, DRUM_RATE);
        phase[i] = random.next();
    }
    for (size_t t = 0; t < n; ++t) {
        int64_t x = 0;
        for (int i = 0; i < 6; ++i) {
            x += square_wave(phase[i]);
            phase[i] += step[i];
        }
        s[t] = x / 6 * (100 - noise_share) / 100 + random.noise() * noise_share / 100;
    }
    return s;
}

S3mSample hat(bool open) {
    const size_t n = samples_of(open ? 480000 : 100000, DRUM_RATE);
    std::vector<int64_t> s = metal(n, open ? 0x0A7E0A7Eu : 0x4A7E4A7Eu, 230, 45);
    OnePole cut1(6500, DRUM_RATE), cut2(6500, DRUM_RATE), top(15000, DRUM_RATE);
    Decay amp(samples_of(open ? 150000 : 20000, DRUM_RATE));
    for (size_t t = 0; t < n; ++t) s[t] = mul16(top.low(cut2.high(cut1.high(s[t]))), amp.next());
    fade_tail(s, samples_of(open ? 60000 : 10000, DRUM_RATE));
    return make_sample(open ? "open hat" : "closed hat", open ? "ohat.smp" : "hat.smp", s, DRUM_RATE);
}

S3mSample crash() {
    const size_t n = samples_of(1400000, DRUM_RATE);
    std::vector<int64_t> s = metal(n, 0xC5A5C5A5u, 310, 70);
    OnePole cut1(4200, DRUM_RATE), cut2(4200, DRUM_RATE), top(13000, DRUM_RATE);
    Decay amp(samples_of(420000, DRUM_RATE));
    const size_t attack = samples_of(1500, DRUM_RATE);
    for (size_t t = 0; t < n; ++t) {
        int64_t a = amp.next();
        if (t < attack) a = a * static_cast<int64_t>(t) / static_cast<int64_t>(attack);
        s[t] = mul16(top.low(cut2.high(cut1.high(s[t]))), a);
    }
    fade_tail(s, samples_of(250000, DRUM_RATE));
    return make_sample("crash", "crash.smp", s, DRUM_RATE);
}

// Noise through a band-pass that sweeps up while it swells: three beats of build-up.
S3mSample riser() {
    const uint32_t rate = 22050;
    const size_t n = 63500;
    std::vector<int64_t> s(n);
    SynthRandom random{0x815E815Eu};
    Svf band;
    for (size_t t = 0; t < n; ++t) {
        int64_t x = static_cast<int64_t>(t) * ONE / static_cast<int64_t>(n);  // 0..1
        if (t % 32 == 0) band.tune(350 + mul16(6500, mul16(x, x)), 2 * rate, 30000);
        int64_t level = mul16(x, x) / 2 + x / 2;
        int64_t noise = random.noise();
        band.bandpass(noise);  // run twice per sample: the filter stays stable up high
        s[t] = mul16(band.bandpass(noise), level);
    }
    fade_tail(s, 200);
    return make_sample("riser", "riser.smp", s, rate);
}

// ---------------------------------------------------------------------------------------------
// Tonal instruments. Each holds its tone at a design pitch; the C4 speed is the rate that puts
// C-4 at 261.6256 Hz, so the pattern notes sound at their names.

constexpr uint64_t C4_MILLI_HZ = 261626;

uint32_t c4_speed_for(uint32_t samples_per_cycle) {
    return static_cast<uint32_t>((C4_MILLI_HZ * samples_per_cycle + 500) / 1000);
}

std::vector<uint32_t> random_phases(uint32_t seed, size_t count) {
    SynthRandom random{seed};
    std::vector<uint32_t> p(count);
    for (uint32_t& v : p) v = random.next();
    return p;
}

// The bass: a saw over a sine, one cycle of 128 samples (C4 speeds stay below 65536), a
// resonant filter that snaps shut after each attack, designed at C-2.
S3mSample bass() {
    const uint32_t spc = 128;
    const uint32_t c4 = c4_speed_for(spc);  // the tone is C2 at a quarter of this rate
    const int64_t rate = c4 / 4;
    const size_t attack = 42 * spc;
    std::vector<AdditiveVoice> voices = {{1, 56000, 0, SAW, 60}, {1, 30000, 0x40000000u, SQUARE, 1}};
    std::vector<int64_t> s = additive(
        attack + spc, 7, voices, 26000, attack,
        [&](size_t t) { return glide_q8(t, 44 * 256, 5 * 256, samples_of(65000, rate)); },
        [&](size_t t) { return smooth_rise(t, samples_of(1200, rate)) * (ONE * 3 / 4 + exp_q16(t, samples_of(140000, rate)) / 4) / ONE; });
    S3mSample out = make_sample("bass", "bass.smp", s, c4);
    out.loop = true;
    out.loop_start = static_cast<uint32_t>(attack);
    out.loop_end = static_cast<uint32_t>(attack + spc);
    return out;
}

// A pad of five detuned saws and an octave above, 16384-sample loop at C4.
S3mSample pad(bool right) {
    const uint32_t spc = 64;
    const uint32_t c4 = c4_speed_for(spc);
    const size_t attack = samples_of(380000, c4);
    std::vector<uint32_t> ph = random_phases(right ? 0x9AD2u : 0x9AD1u, 6);
    std::vector<AdditiveVoice> voices = {
        {254, right ? 30000 : 38000, ph[0], SAW, 30}, {255, 52000, ph[1], SAW, 30},
        {256, 60000, ph[2], SAW, 30},                  {257, 52000, ph[3], SAW, 30},
        {258, right ? 38000 : 30000, ph[4], SAW, 30},  {right ? 511u : 513u, 16000, ph[5], SAW, 15}};
    std::vector<int64_t> s = additive(
        attack + 16384, 14, voices, 70000, attack, [](size_t) { return int64_t{7 * 256}; },
        [&](size_t t) { return smooth_rise(t, attack); });
    S3mSample out = make_sample(right ? "pad right" : "pad left", right ? "padr.smp" : "padl.smp", s, c4);
    out.loop = true;
    out.loop_start = static_cast<uint32_t>(attack);
    out.loop_end = static_cast<uint32_t>(attack + 16384);
    return out;
}

// Chord stabs: three detuned saws with a falling filter, not looped.
S3mSample stab() {
    const uint32_t spc = 64;
    const uint32_t c4 = c4_speed_for(spc);
    const int64_t rate = 2 * static_cast<int64_t>(c4);  // stabs sound an octave above the pads
    const size_t n = samples_of(900000, rate);
    std::vector<uint32_t> ph = random_phases(0x57ABu, 3);
    std::vector<AdditiveVoice> voices = {
        {255, 50000, ph[0], SAW, 26}, {256, 60000, ph[1], SAW, 26}, {257, 50000, ph[2], SAW, 26}};
    std::vector<int64_t> s = additive(
        n, 14, voices, 50000, n,
        [&](size_t t) { return glide_q8(t, 30 * 256, 3 * 256, samples_of(95000, rate)); },
        [&](size_t t) { return smooth_rise(t, samples_of(1500, rate)) * exp_q16(t, samples_of(260000, rate)) / ONE; });
    fade_tail(s, samples_of(40000, rate));
    return make_sample("stab", "stab.smp", s, c4);
}

// The lead: two saws a few cents apart over a square, 32768-sample loop at C5.
S3mSample lead() {
    const uint32_t spc = 64;
    const uint32_t c4 = c4_speed_for(spc);
    const int64_t rate = 2 * static_cast<int64_t>(c4);  // the tone is C5 at this rate
    const size_t attack = samples_of(350000, rate);
    std::vector<uint32_t> ph = random_phases(0x1EADu, 3);
    std::vector<AdditiveVoice> voices = {
        {511, 42000, ph[0], SAW, 18}, {513, 42000, ph[1], SAW, 18}, {512, 30000, ph[2], SQUARE, 17}};
    std::vector<int64_t> s = additive(
        attack + 32768, 15, voices, 40000, attack,
        [&](size_t t) { return glide_q8(t, 20 * 256, 7 * 256, samples_of(190000, rate)); },
        [&](size_t t) {
            return smooth_rise(t, samples_of(4000, rate)) * (ONE * 85 / 100 + exp_q16(t, samples_of(200000, rate)) * 15 / 100) / ONE;
        });
    S3mSample out = make_sample("lead", "lead.smp", s, c4);
    out.loop = true;
    out.loop_start = static_cast<uint32_t>(attack);
    out.loop_end = static_cast<uint32_t>(attack + 32768);
    return out;
}

// The arpeggio pluck: a narrow pulse and a saw, quick filter and level decay, at C5.
S3mSample pluck() {
    const uint32_t spc = 64;
    const uint32_t c4 = c4_speed_for(spc);
    const int64_t rate = 2 * static_cast<int64_t>(c4);
    const size_t n = samples_of(480000, rate);
    std::vector<AdditiveVoice> voices = {{512, 50000, 0, PULSE_QUARTER, 22}, {514, 26000, 0x2000000u, SAW, 22}};
    std::vector<int64_t> s = additive(
        n, 15, voices, 60000, n,
        [&](size_t t) { return glide_q8(t, 26 * 256, 3 * 256, samples_of(55000, rate)); },
        [&](size_t t) { return smooth_rise(t, samples_of(1000, rate)) * exp_q16(t, samples_of(160000, rate)) / ONE; });
    fade_tail(s, samples_of(30000, rate));
    return make_sample("pluck", "pluck.smp", s, c4);
}

// A bell: inharmonic sine partials, each dying at its own pace, at C5.
S3mSample bell() {
    const uint32_t c4 = c4_speed_for(64);
    const uint32_t rate = 2 * c4;
    const size_t n = samples_of(1600000, rate);
    struct Partial {
        uint64_t ratio_milli;
        int64_t gain;
        int64_t tau_us;
    };
    const Partial partials[] = {{1000, 52000, 900000}, {2000, 16000, 600000}, {2760, 22000, 330000},
                                {5400, 11000, 140000}, {8930, 6000, 60000}};
    std::vector<int64_t> s(n, 0);
    for (const Partial& p : partials) {
        uint32_t step = phase_step(C4_MILLI_HZ * 2 * p.ratio_milli / 1000, rate);
        Decay amp(samples_of(p.tau_us, rate));
        uint32_t phase = 0;
        for (size_t t = 0; t < n; ++t) {
            int64_t a = mul16(amp.next(), p.gain);
            if (t < 64) a = a * static_cast<int64_t>(t) / 64;
            s[t] += mul16(sine_q16(phase), a);
            phase += step;
        }
    }
    fade_tail(s, samples_of(100000, rate));
    return make_sample("bell", "bell.smp", s, c4);
}

}  // namespace

// ---------------------------------------------------------------------------------------------

int32_t sine_q16(uint32_t phase) {
    if (!quarter_sine_ready) build_quarter_sine();
    uint32_t quadrant = phase >> 30;
    uint32_t p = phase & 0x3FFFFFFFu;
    int64_t v = (quadrant & 1) ? quarter_lookup(0x40000000u - p) : quarter_lookup(p);
    v = (v + (1 << 13)) >> 14;
    return static_cast<int32_t>(quadrant >= 2 ? -v : v);
}

uint64_t isqrt64(uint64_t v) {
    uint64_t r = 0, bit = uint64_t{1} << 62;
    while (bit > v) bit >>= 2;
    while (bit != 0) {
        if (v >= r + bit) {
            v -= r + bit;
            r = (r >> 1) + bit;
        } else {
            r >>= 1;
        }
        bit >>= 2;
    }
    return r;
}

uint32_t SynthRandom::next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

int32_t SynthRandom::noise() { return static_cast<int32_t>(next() >> 15) - 65536; }

uint32_t phase_step(uint64_t milli_hz, uint32_t rate) {
    return static_cast<uint32_t>((milli_hz << 32) / (static_cast<uint64_t>(rate) * 1000));
}

std::vector<S3mSample> synthesize_instruments() {
    std::vector<S3mSample> all;
    all.push_back(kick());
    all.push_back(snare());
    all.push_back(clap());
    all.push_back(hat(false));
    all.push_back(hat(true));
    all.push_back(crash());
    all.push_back(riser());
    all.push_back(bass());
    all.push_back(pad(false));
    all.push_back(pad(true));
    all.push_back(stab());
    all.push_back(lead());
    all.push_back(pluck());
    all.push_back(bell());
    return all;
}
