/*
 * Loads modules through libopenmpt, measures them while they render, and writes float samples as a
 * WAV file. The usual path is open_module_logged, then render_module on the handle it returns,
 * then write_wav on the samples if they were kept. Levels are summed as mean squares and turned
 * into decibels at the end by to_db.
 */
#include "support/module_audio.h"

#include <libopenmpt/libopenmpt.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

void keep_message(const char* message, void* user) {
    static_cast<std::vector<std::string>*>(user)->push_back(message ? message : "");
}

// The tiny addend keeps the logarithm finite: pure silence gives -200 dB.
double to_db(double mean_square) { return 10.0 * std::log10(mean_square + 1e-20); }

}  // namespace

// Returns null on failure, with the error text added to the log. The caller owns the module, and
// the log must outlive it because libopenmpt keeps the pointer.
openmpt_module* open_module_logged(const std::vector<uint8_t>& bytes, std::vector<std::string>* log) {
    int error = 0;
    const char* message = nullptr;
    openmpt_module* m = openmpt_module_create_from_memory2(bytes.data(), bytes.size(), keep_message, log, nullptr,
                                                           nullptr, &error, &message, nullptr);
    if (message) {
        if (!m) log->push_back(message);
        // The string belongs to libopenmpt's allocator, so it is released here whether or not the
        // load succeeded.
        openmpt_free_string(message);
    }
    return m;
}

ModuleRender render_module(openmpt_module* module, int rate, double segment_seconds, bool keep_samples) {
    ModuleRender out;
    openmpt_module_set_repeat_count(module, 0);
    // With "stop", reads return 0 frames at the song's end; a fade-out would lengthen the measured
    // time.
    openmpt_module_ctl_set_text(module, "play.at_end", "stop");
    openmpt_module_set_position_seconds(module, 0.0);
    const size_t segment = static_cast<size_t>(segment_seconds * rate);
    std::vector<float> buffer(2 * 4096);
    double sum = 0, side = 0;
    size_t in_segment = 0, frames = 0;
    while (true) {
        size_t n = openmpt_module_read_interleaved_float_stereo(module, rate, 4096, buffer.data());
        if (n == 0) break;
        for (size_t i = 0; i < n; ++i) {
            float l = buffer[2 * i], r = buffer[2 * i + 1];
            out.peak = std::max(out.peak, std::max(std::fabs(l), std::fabs(r)));
            sum += 0.5 * (double(l) * l + double(r) * r);
            // This is ((l - r) / 2) squared, so identical sides add nothing.
            side += 0.25 * double(l - r) * (l - r);
            // Segments run on across reads: 0.5 s at 48000 Hz is 24000 frames, nearly six buffers.
            if (++in_segment == segment) {
                out.rms_db.push_back(to_db(sum / segment));
                sum = 0;
                in_segment = 0;
            }
        }
        if (keep_samples) out.interleaved.insert(out.interleaved.end(), buffer.begin(), buffer.begin() + 2 * n);
        frames += n;
    }
    // The shorter last segment is divided by its own frame count, so its level isn't understated.
    if (in_segment > 0) out.rms_db.push_back(to_db(sum / in_segment));
    out.seconds = double(frames) / rate;
    out.side_rms_db = to_db(side / std::max<size_t>(frames, 1));
    return out;
}

bool write_wav(const std::string& path, const std::vector<float>& interleaved, int rate) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    auto u32 = [&](uint32_t v) {
        uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        std::fwrite(b, 1, 4, f);
    };
    auto u16 = [&](uint16_t v) {
        uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
        std::fwrite(b, 1, 2, f);
    };
    const uint32_t data = static_cast<uint32_t>(interleaved.size() * 2);
    std::fwrite("RIFF", 1, 4, f);
    // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8
    // for the data header make 36.
    u32(36 + data);
    std::fwrite("WAVEfmt ", 1, 8, f);
    u32(16);
    u16(1);
    u16(2);
    u32(static_cast<uint32_t>(rate));
    // Bytes per second: two channels of two bytes, so 48000 Hz gives 192000.
    u32(static_cast<uint32_t>(rate) * 4);
    u16(4);
    u16(16);
    std::fwrite("data", 1, 4, f);
    u32(data);
    for (float v : interleaved) {
        long s = std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f);
        u16(static_cast<uint16_t>(static_cast<int16_t>(s)));
    }
    return std::fclose(f) == 0;
}
