// The options of a run, as main gives them to the machine: checked before anything starts, and
// kept for the run, with the key script and the screenshot list read into the devices'
// tables.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/host/encoder.h"
#include "platform/pc/machine_state.h"
#include "platform/viewer/viewer.h"

// The trailing %c must find nothing, so exactly three conversions mean a whole match: "640x480"
// gives 3, "640x480p" gives 4 and "640x" gives 2. The digit test turns away the leading blanks and
// signs that %d would accept. Both outputs may be written even when the result is false.
bool parse_size(const char* text, int* width, int* height) {
    char x = 0, rest = 0;
    return std::isdigit(static_cast<unsigned char>(text[0])) &&
           std::sscanf(text, "%d%c%d%c", width, &x, height, &rest) == 3 && (x == 'x' || x == 'X');
}

namespace vpc {

// On false, neither output is touched.
bool parse_time(const std::string& text, Nanos* out, double* seconds) {
    if (text.empty()) return false;
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    // strtod must use up the whole text, so "40.2s" fails. It also reads "nan", which would slip
    // through both comparisons, hence isfinite. The cap of 1e6 seconds is 1e15 ns, well inside 64
    // bits.
    if (end != text.c_str() + text.size() || !std::isfinite(v) || v < 0 || v > 1e6) return false;
    *out = static_cast<Nanos>(std::llround(v * 1e9));
    *seconds = v;
    return true;
}

// Empty pieces are kept: "a,,b" gives "a", "" and "b", and an empty text gives one empty piece, so
// the result has at least one entry.
std::vector<std::string> split(const char* text, char sep) {
    std::vector<std::string> parts;
    std::string s(text);
    size_t pos = 0;
    for (;;) {
        size_t next = s.find(sep, pos);
        parts.push_back(s.substr(pos, next == std::string::npos ? std::string::npos : next - pos));
        if (next == std::string::npos) break;
        pos = next + 1;
    }
    return parts;
}

// `options` must not be the machine's own copy: its keys and shot_at are cleared below before the
// argument's are parsed.
void take_options(const MachineOptions& options) {
    Machine& m = M();
    m.options = options;
    m.data_dir = options.data_dir ? options.data_dir : ".";
    // Points into the machine's own string, so data_dir must not be changed afterwards.
    m.options.data_dir = m.data_dir.c_str();
    m.shots.dir = options.shot_dir ? options.shot_dir : (options.shot_at ? "." : "");
    // Stays null without --shot-dir, even where the screenshots' folder has become ".".
    m.options.shot_dir = options.shot_dir ? m.shots.dir.c_str() : nullptr;
    m.options.keys = nullptr;
    m.options.shot_at = nullptr;
    std::string ignored;
    m.shots.scale = 0;
    if (options.shot_scale) parse_shot_scale(options.shot_scale, &m.shots.scale, &ignored);
    if (options.keys) parse_keys(options.keys, &m.keyboard.given, &m.viewer.script, &ignored);
    m.keyboard.script = m.keyboard.given;
    if (options.shot_at) parse_shots(options.shot_at, &m.shots.list, &ignored);
    // One flag for each screenshot, so the list must be filled first.
    m.shots.taken.assign(m.shots.list.size(), false);
    m.shots.passed.assign(m.shots.list.size(), false);
    m.virtual_clock = options.fast || options.record;
    // A recording without --fast also reads as fast from here on.
    m.options.fast = m.virtual_clock;
    m.options.from = nullptr;
    m.paced = !options.unpaced;
}

}  // namespace vpc

using namespace vpc;

// The first failed test decides the message. An empty branch is a parser that failed and wrote the
// message itself. The order matters: the parsers fill `commands` and `shots` for later tests.
// Results stay in locals, so the machine is unchanged.
bool machine_check_options(const MachineOptions& options, char* error, size_t error_size) {
    std::string message;
    std::vector<ScriptKey> keys;
    std::vector<ScriptCommand> commands;
    std::vector<Shot> shots;
    int shot_scale;
    if (options.fast && options.unpaced) {
        message = "--unpaced has no meaning on the virtual clock of --fast";
    } else if (options.loop && (options.record || options.to || options.length)) {
        message = std::string("--loop plays until it is stopped; ") +
                  (options.record ? "--record makes a video of one run" : "--to and --length end a run");
    } else if (options.hires != 1 && options.hires != 2 && options.hires != 4) {
        message = "--hires takes 1, 2 or 4, not " + std::to_string(options.hires);
    } else if (options.keys && !parse_keys(options.keys, &keys, &commands, &message)) {
    } else if (options.record && !commands.empty()) {
        message = "--keys: a recording has no viewer to take its viewer commands (pause, seek+S, pgup and the like)";
    } else if (options.volume < 0 || options.volume > 100) {
        message = "--volume takes 0 to 100";
    } else if (options.shot_at && !parse_shots(options.shot_at, &shots, &message)) {
    } else if (options.shot_scale && !parse_shot_scale(options.shot_scale, &shot_scale, &message)) {
    } else if ((options.shot_at || options.shot_dir) && !check_shot_files(options.shot_dir, shots, &message)) {
    } else if (options.record_size && !options.record) {
        message = "--record-size needs --record";
    } else if (options.record && options.unpaced) {
        message = "--record takes every refresh; it cannot be unpaced";
    } else if (options.record && !encoder_check_output(options.record, &message)) {
    } else if (options.record &&
               !parse_record_size(options.record, options.record_size, options.hires, nullptr, nullptr, &message)) {
    } else if (options.from && !parse_from(options.from, options, &message)) {
    } else if (options.from && options.shot_at && !shots_after_from(options.from, shots, &message)) {
    } else if (!parse_run_end(options, shots, &message)) {
    } else {
        return true;
    }
    // Cuts a long message to the caller's buffer; on success the buffer is left alone.
    std::snprintf(error, error_size, "%s", message.c_str());
    return false;
}

// In this copy keys, shot_at and from are null once take_options has run.
const MachineOptions& machine_options() { return M().options; }
