// lumo: the show.
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "animation/logo_effect.h"
#include "animation/scene_player.h"

#include "platform/host/data_dir.h"
#include "platform/machine.h"
#include "render/frame_buffers.h"
#include "show/timeline.h"
#include "tools/lumo_options.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

extern "C" void lumo_mark_show_stack();

// A seek back on the page: the stack of the run left behind is given up (platform/web/
// clock_input.cpp); the machine and the show are reset and the show's entry is called again.
extern "C" EMSCRIPTEN_KEEPALIVE void lumo_run_again() {
    machine_show_again();
    show_main();
}
#endif

namespace {

// The help around the options' lines: what lumo does, before them; how the options add up, the
// config file and the keys, after them.
const char* const HELP_HEAD =
    "usage: lumo [options]\n"
    "Plays the show from the data set in the current directory, or else from the one\n"
    "installed with lumo (or from --data DIR).\n"
    "\n";
const char* const HELP_TAIL =
    "The lists of --keys and --shot-at add up when given more than once; the other\n"
    "options that take a value are given once.\n"
    "Before the command line, lumo reads the options of its config file,\n"
    "$XDG_CONFIG_HOME/lumo/lumo.conf (or ~/.config/lumo/lumo.conf): long options,\n"
    "one a line, as name or name=value (fast, shot-dir = /tmp). The command line\n"
    "wins: what it gives replaces the file's, also a list of --keys or --shot-at.\n"
    "\n"
    "As a screensaver, lumo draws into the window that XSCREENSAVER_WINDOW or\n"
    "--window-id names (either wins over --root), or the root window with --root,\n"
    "and plays the show as --loop does, silent unless --sound auto is given;\n"
    "SIGTERM ends it.\n"
    "\n"
    "Keys: Esc ends the show, Space skips a scene, keypad +/- set the volume in the\n"
    "3D scenes; in the first scene the arrows move the song position, P pauses, O\n"
    "and I change the light size.\n"
    "Viewer keys in the window, which the show never sees: Pause or F9 pauses and\n"
    "resumes everything (the picture, the music, the show's clocks); . (full stop)\n"
    "and , (comma) step one refresh on and back while paused; [ and ] seek 5 s back\n"
    "and on, { and } 30 s; Page Up and Page Down go to the start of this part (of\n"
    "the one before within 2 s of it) and of the next part, Home to the start of the\n"
    "show; 9 and 0 set the viewer volume, m mutes; Tab keeps the on-screen display\n"
    "on; F1 lists every key; F11 or Alt+Enter toggles fullscreen; F12 saves the\n"
    "picture as lumo-YYYYMMDD-HHMMSS-mmm.png in --shot-dir, else in Lumo/ in the\n"
    "Pictures folder (XDG_PICTURES_DIR), else in the current directory, and prints\n"
    "its path.\n";

void print_usage();

// "960x720" (or with X) as a width and height within bounds.
bool window_size_named(const char* text, int* w, int* h) {
    return parse_size(text, w, h) && *w >= 64 && *h >= 48 && *w <= 16384 && *h <= 16384;
}

void list_audio_devices() {
    std::vector<std::string> names;
    if (!machine_audio_devices(&names)) {
        std::fprintf(stderr, "lumo: no audio output can be opened here\n");
        std::exit(1);
    }
    for (const std::string& name : names) std::printf("%s\n", name.c_str());
    std::fflush(stdout);
}

// An X window's id as XScreenSaver gives it, in decimal or in hex after 0x ("71303175",
// "0x4400007"): a number from 1 to 2^32 - 1.
bool window_id_named(const char* text, unsigned long* id) {
    const bool hex = text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char* digits = hex ? text + 2 : text;
    const size_t length = std::strlen(digits);
    if (length == 0 || length > (hex ? 8u : 10u)) return false;
    for (const char* c = digits; *c; ++c)
        if (!(hex ? std::isxdigit(static_cast<unsigned char>(*c)) : std::isdigit(static_cast<unsigned char>(*c))))
            return false;
    const unsigned long long value = std::strtoull(digits, nullptr, hex ? 16 : 10);
    if (value == 0 || value > 0xFFFFFFFFull) return false;
    *id = static_cast<unsigned long>(value);
    return true;
}

// The window that XScreenSaver gives a screensaver, named in XSCREENSAVER_WINDOW (0: none).
unsigned long xscreensaver_window = 0;

using K = OptionKind;
using S = LumoSettings;

// Every option of lumo, in the order of its help.
const LumoOption OPTIONS[] = {
    {.name = "--data", .kind = K::VALUE, .value_name = "DIR",
     .help = "the data directory (lumo-mx.s3m, textures/, objects/)",
     .apply = [](S& s, const char* v) { s.machine.data_dir = v; }},
    {.name = "--headless", .kind = K::FLAG, .help = "no window and no sound",
     .apply = [](S& s, const char*) { s.machine.headless = true; }},
    {.name = "--fast", .kind = K::FLAG,
     .help = "virtual clock: time moves only when the show waits; the same run gives the same frames, as "
             "fast as the machine allows (no sound)",
     .apply = [](S& s, const char*) { s.machine.fast = true; }},
    {.name = "--sound", .kind = K::VALUE, .value_name = "auto|none",
     .help = "the host's audio output if there is one (auto), or none",
     .check = [](const std::string& v) {
         return v == "auto" || v == "none" ? std::string() : "--sound takes auto or none, not '" + v + "'";
     },
     .apply = [](S& s, const char* v) {
         s.sound_none = !std::strcmp(v, "none");
         s.sound_given = true;
     }},
    {.name = "--fullscreen", .kind = K::FLAG, .help = "start fullscreen (Alt+Enter toggles)",
     .apply = [](S& s, const char*) { s.machine.fullscreen = true; }},
    {.name = "--scale", .kind = K::VALUE, .value_name = "sharp|integer|nearest",
     .help = "how the picture fills the window, always at 4:3: sharp (the default: each pixel repeated a whole "
             "number of times, then smoothed to the window, so that all look the same size), integer (the "
             "largest whole multiple that fits, black around) or nearest (nearest neighbour: rows of unequal "
             "heights)",
     .check = [](const std::string& v) {
         PictureScale mode;
         return picture_scale_named(v.c_str(), &mode) ? std::string()
                                                      : "--scale takes sharp, integer or nearest, not '" + v + "'";
     },
     .apply = [](S& s, const char* v) { picture_scale_named(v, &s.machine.scale); }},
    {.name = "--window", .kind = K::VALUE, .value_name = "WxH",
     .help = "the window's size when it opens, in pixels (default 960x720)",
     .check = [](const std::string& v) {
         int w, h;
         return window_size_named(v.c_str(), &w, &h)
                    ? std::string()
                    : "--window takes a size WxH from 64x48 to 16384x16384 (960x720), not '" + v + "'";
     },
     .apply = [](S& s, const char* v) { window_size_named(v, &s.machine.window_w, &s.machine.window_h); }},
    // A screensaver's window (XScreenSaver gives -root and -window-id with one dash).
    {.name = "--root", .kind = K::FLAG,
     .help = "draw into the root window, as a screensaver (also -root); with --window-id and "
             "XSCREENSAVER_WINDOW, see below",
     .apply = [](S& s, const char*) { s.machine.into_root = true; }, .short_name = "-root",
     .command_line_only = true},
    {.name = "--window-id", .kind = K::VALUE, .value_name = "ID",
     .help = "draw into the X window of that id (decimal or 0x hex) instead of a window of lumo's own, as a "
             "screensaver (also -window-id ID)",
     .check = [](const std::string& v) {
         unsigned long id;
         return window_id_named(v.c_str(), &id) ? std::string()
                                                : "--window-id takes a window's id, in decimal or 0x hex, not '" + v + "'";
     },
     .apply = [](S& s, const char* v) { window_id_named(v, &s.machine.into_window); }, .short_name = "-window-id",
     .command_line_only = true},
    {.name = "--loop", .kind = K::FLAG,
     .help = "play the show again and again, each time from its start, until Esc or a signal ends it (as a "
             "screensaver: unless --record, --to or --length is given)",
     .apply = [](S& s, const char*) { s.machine.loop = true; }},
    {.name = "--unpaced", .kind = K::FLAG, .help = "present frames as fast as they come, not once per refresh",
     .apply = [](S& s, const char*) { s.machine.unpaced = true; }},
    {.name = "--keys", .kind = K::LIST, .value_name = "LIST",
     .help = "scripted key presses, T:NAME separated by commas, T in seconds since the show's clock started "
             "(3.5:space,60:esc); names: esc, space, p, o, i, left, right, kp_plus, kp_minus (in any case), and the "
             "viewer's commands, which the show never sees: pause, step, step_back, seek+S, seek-S (S seconds), "
             "pgup, pgdn, home, volume_up, volume_down, mute, osd, help (not with --record)",
     .apply = [](S& s, const char* v) { s.machine.keys = v; }},
    {.name = "--shot-at", .kind = K::LIST, .value_name = "LIST",
     .help = "PNG screenshots at those times (in seconds, on the clock of --keys)",
     .apply = [](S& s, const char* v) { s.machine.shot_at = v; }},
    {.name = "--shot-dir", .kind = K::VALUE, .value_name = "DIR",
     .help = "where the screenshots of --shot-at (default: the current directory) and F12 (default: Lumo/ in the "
             "Pictures folder) go",
     .apply = [](S& s, const char* v) { s.machine.shot_dir = v; }},
    {.name = "--record", .kind = K::VALUE, .value_name = "FILE",
     .help = "record the show as a video (.mp4, .webm, or lossless .mkv), one frame per 70 Hz refresh with the music "
             "in step (virtual clock; needs ffmpeg)",
     .apply = [](S& s, const char* v) { s.machine.record = v; }},
    {.name = "--from", .kind = K::VALUE, .value_name = "T",
     .help = "start at T: seconds of show time (the clock of --shot-at) or a part, titles, scene1, logo, "
             "scene2 or finale; the show runs unseen and unheard up to there, and its frames from there on "
             "are those of a run from the start (with --record, the video starts there)",
     .apply = [](S& s, const char* v) { s.machine.from = v; }},
    {.name = "--hires", .kind = K::VALUE, .value_name = "N",
     .help = "draw the 3D scenes at N times 320x200 (1, 2 or 4; 1 by default): the same show, finer; the "
             "window, the screenshots and a recording show the scenes at that size (a recording's frame holds "
             "them whole)",
     .check = [](const std::string& v) {
         return v == "1" || v == "2" || v == "4" ? std::string() : "--hires takes 1, 2 or 4, not '" + v + "'";
     },
     .apply = [](S& s, const char* v) { s.machine.hires = std::atoi(v); }},
    // Captures and the run's end.
    {.name = "--to", .kind = K::VALUE, .value_name = "T",
     .help = "end the run at T seconds of show time, as Esc does (a recording's last frame shows T)",
     .apply = [](S& s, const char* v) { s.machine.to = v; }},
    {.name = "--length", .kind = K::VALUE, .value_name = "S",
     .help = "end the run S seconds after it starts (at 0, or at --from), as Esc does; with --to, at the earlier",
     .apply = [](S& s, const char* v) { s.machine.length = v; }},
    {.name = "--shot-scale", .kind = K::VALUE, .value_name = "N",
     .help = "screenshots (--shot-at, F12) at N times the picture's width at 4:3 with square pixels, scaled "
             "as --scale says, N from 1 to 8 (N = 3: 960x720 from 320x200, 1920x1440 from 640x480); without it, "
             "the picture as it is, with its pixels' shape in the PNG",
     .apply = [](S& s, const char* v) { s.machine.shot_scale = v; }},
    {.name = "--record-size", .kind = K::VALUE, .value_name = "WxH",
     .help = "the recording's frame size (default 1280x960; .mkv 640x480, which holds every picture whole, and "
             "1280x960 at --hires 4); the picture fills its largest 4:3 area, scaled as --scale says (.mkv: whole "
             "pixels)",
     .apply = [](S& s, const char* v) { s.machine.record_size = v; }},
    {.name = "--volume", .kind = K::VALUE, .value_name = "N",
     .help = "the viewer's volume, 0 to 100 (default 100), apart from the show's own; 9 and 0 change it",
     .check = [](const std::string& v) {
         char* end = nullptr;
         const long n = std::strtol(v.c_str(), &end, 10);
         return !v.empty() && *end == '\0' && n >= 0 && n <= 100 ? std::string()
                                                                : "--volume takes 0 to 100, not '" + v + "'";
     },
     .apply = [](S& s, const char* v) { s.machine.volume = std::atoi(v); }},
    {.name = "--audio-device", .kind = K::VALUE, .value_name = "NAME",
     .help = "the audio output by its name, as --list-audio-devices prints it (default: the system's)",
     .apply = [](S& s, const char* v) { s.machine.audio_device = v; }},
    {.name = "--list-audio-devices", .kind = K::ACTION, .help = "print the names of the audio outputs, one a line",
     .act = list_audio_devices, .command_line_only = true},
    {.name = "--config", .kind = K::VALUE, .value_name = "FILE",
     .help = "read the options from FILE instead of the config file (below)", .command_line_only = true},
    {.name = "--no-config", .kind = K::FLAG, .help = "read no config file", .command_line_only = true},
    {.name = "--version", .kind = K::ACTION, .help = "print the version",
     .act = [] { std::printf("lumo %s\n", LUMO_VERSION); }, .command_line_only = true},
    {.name = "--help", .kind = K::ACTION, .help = "print this help", .act = print_usage, .short_name = "-h",
     .command_line_only = true},
};

void print_usage() { print_help(OPTIONS, HELP_HEAD, HELP_TAIL); }

// The machine's options: what lumo knows of the show (its parts, its length) and the user's
// values, leaving out those of the config file's line `skip_line` (0: none); the joined lists go
// into `lists`.
MachineOptions machine_options_of(const GivenList& given, int skip_line, std::deque<std::string>* lists) {
    // The show's parts for --from: each begins after so many clears of the whole screen, and
    // lasts so long when no key changes it.
    static const ShowPart parts[] = {
        {"titles", "titles", 0, 0.0, 0.0},
        {"scene1", "scene 1", 2, show_scenes[0].length_factor, 32.8},
        {"logo", "logo", 3, LOGO_EFFECT_SECONDS, 85.4},
        {"scene2", "scene 2", 4, std::min(show_scenes[1].length_factor, static_cast<double>(SCENE_2_SECONDS)), 106.8},
        {"finale", "finale", 5, 0.0, 152.8},
    };
    LumoSettings settings;
    MachineOptions& options = settings.machine;
    options.data_dir = nullptr;
    apply_settings(OPTIONS, given, skip_line, &settings, lists);
    options.parts = parts;
    options.part_count = static_cast<int>(sizeof parts / sizeof parts[0]);
    options.show_seconds = SHOW_SECONDS;
    // XSCREENSAVER_WINDOW's window is drawn into unless --window-id names another (also with
    // --root, which means that window then); --window-id wins over --root.
    if (!options.into_window) options.into_window = xscreensaver_window;
    if (options.into_window) options.into_root = false;
    // A screensaver plays until it is stopped.
    if ((options.into_window || options.into_root) && !options.record && !options.to && !options.length)
        options.loop = true;
    // The host's audio output plays the music of a run in real time that is heard: not one without
    // a window (--headless), nor on the virtual clock (--fast, --record), nor with --sound none.
    // A screensaver is silent unless --sound asks for the audio output.
    const bool saver = options.into_window || options.into_root;
    options.host_audio = !options.headless && !options.fast && !options.record && !settings.sound_none &&
                         (!saver || settings.sound_given);
    return options;
}

// What is wrong with a run's options as a whole ("" when nothing is); `hint` says whether the
// line points to lumo --help. A --data folder is checked before anything starts; one that holds
// no module is the sound kit's to report when the show loads it.
std::string run_problem(const MachineOptions& options, bool* hint) {
    *hint = true;
    if (options.headless && (options.into_root || options.into_window))
        return std::string(options.into_root ? "--root" : "--window-id") + " draws into a window; --headless has none";
    char error[1024];
    if (!machine_check_options(options, error, sizeof error)) return error;
    struct stat st;
    const char* problem = nullptr;
    if (!options.data_dir)
        return "";
    else if (::stat(options.data_dir, &st) != 0)
        problem = errno == ENOENT || errno == ENOTDIR ? "no such folder" : std::strerror(errno);
    else if (!S_ISDIR(st.st_mode))
        problem = "not a folder";
    if (!problem) return "";
    *hint = false;
    return std::string("--data ") + options.data_dir + ": " + problem;
}

// The config file's line without whose value the run's options pass their checks, or 0.
int line_to_blame(const GivenList& given) {
    for (const Given& g : given) {
        if (!g.line) continue;
        std::deque<std::string> lists;
        bool hint;
        if (run_problem(machine_options_of(given, g.line, &lists), &hint).empty()) return g.line;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const GivenList command_line = read_command_line(argc, argv, OPTIONS);
    // The config file, unless the command line names another or none.
    const Given* config = find_given(command_line, "--config");
    const bool no_config = find_given(command_line, "--no-config");
    if (config && no_config) usage_error("--config and --no-config are given together");
    const std::string file = config ? config->value : no_config ? "" : default_config_path();
    const GivenList from_file = config || !file.empty() ? read_config_file(file, config, OPTIONS) : GivenList();
    const GivenList given = merge_settings(from_file, command_line);

    const char* saver_window = std::getenv("XSCREENSAVER_WINDOW");
    if (saver_window && *saver_window && !window_id_named(saver_window, &xscreensaver_window)) {
        std::fprintf(stderr, "lumo: XSCREENSAVER_WINDOW: '%s' is not a window's id (decimal or 0x hex)\n",
                     saver_window);
        return 2;
    }
    std::deque<std::string> lists;
    MachineOptions options = machine_options_of(given, 0, &lists);
    // The file's values pass the same checks as the command line's; a run that fails them names
    // the file's line when it is that line's value that it fails on.
    bool hint;
    const std::string problem = run_problem(options, &hint);
    if (!problem.empty()) {
        const int line = line_to_blame(given);
        std::string where = line ? file + ":" + std::to_string(line) + ": " : "";
        std::fprintf(stderr, "lumo: %s%s%s\n", where.c_str(), problem.c_str(), hint ? " (see lumo --help)" : "");
        return 2;
    }
    if (!options.data_dir) options.data_dir = default_data_dir("lumo-mx.s3m");
    set_hires_factor(options.hires);
    machine_start(options);
#ifdef __EMSCRIPTEN__
    // The page's engine waits in the browser's event loop by unwinding its stack (Asyncify),
    // which passes only direct calls: the entry is called here, and again by lumo_run_again.
    machine_set_show_reset(reset_show_state);
    lumo_mark_show_stack();
    show_main();
#else
    // A seek back runs the show again from its entry, its state reset.
    machine_run_show(show_main, reset_show_state);
#endif
}
