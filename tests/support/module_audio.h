// Modules played by libopenmpt and libxmp for the tests: loading with the log kept, rendering
// to measure levels, and a WAV writer for listening to a render.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct openmpt_module;

// Loads a module from memory; every message that libopenmpt logs while loading goes to `log`.
openmpt_module* open_module_logged(const std::vector<uint8_t>& bytes, std::vector<std::string>* log);

struct ModuleRender {
    double seconds = 0;             // how long it played before it ended
    float peak = 0;                 // largest sample, either side
    std::vector<double> rms_db;     // level of each segment, dBFS, both sides together
    double side_rms_db = -200;      // level of (left − right) / 2 over the whole render
    std::vector<float> interleaved; // the stereo samples, kept only when asked for
};

// Plays the module from its start to its end at `rate` (no looping, full gain), measuring the
// level per `segment_seconds`.
ModuleRender render_module(openmpt_module* module, int rate, double segment_seconds, bool keep_samples);

// 16-bit stereo WAV of interleaved float samples.
bool write_wav(const std::string& path, const std::vector<float>& interleaved, int rate);
