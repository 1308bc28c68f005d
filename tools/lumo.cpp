// lumo: the show.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "animation/logo_effect.h"
#include "animation/scene_player.h"

#include "platform/data_dir.h"
#include "platform/pc.h"
#include "show/timeline.h"

namespace {

// Turns the command line into one MachineOptions record, then starts the machine and runs the
// show. The argument loop mostly stores flags and raw text; checks between options come after it,
// when the order of the arguments no longer matters. The table of parts has to be in place before
// machine_check_options sees the record, and the data directory is settled before machine_start. A
// mistake found on the way ends in usage_error.
const char* const USAGE =
    "usage: lumo [options]\n"
    "Plays the show from the data set in the current directory, or else from the one installed\n"
    "with lumo (or --data DIR).\n"
    "\n"
    "  --data DIR         the data directory (lumo-mx.s3m, textures/, objects/)\n"
    "  --headless         no window and no sound\n"
    "  --fast             virtual clock: time moves only when the show waits; the same run\n"
    "                     gives the same frames, as fast as the machine allows (no sound)\n"
    "  --sound auto|none  the host's audio output if there is one (auto), or none\n"
    "  --fullscreen       start fullscreen (Alt+Enter toggles)\n"
    "  --unpaced          present frames as fast as they come, not once per refresh\n"
    "  --keys LIST        scripted key presses, T:NAME separated by commas, T in seconds since\n"
    "                     the show's clock started (3.5:space,60:esc); names: esc, space, p, o,\n"
    "                     i, left, right, kp_plus, kp_minus\n"
    "  --shot-at LIST     PNG screenshots at those times (seconds, same clock as --keys)\n"
    "  --shot-dir DIR     where the screenshots go (default: the current directory)\n"
    "  --record FILE      record the show as a video (.mp4, .mkv or .webm), frame-exact: one\n"
    "                     frame per 70 Hz refresh, the music in step (virtual clock; needs ffmpeg)\n"
    "  --from T           start at T: seconds of show time (the clock of --shot-at) or a part,\n"
    "                     titles, scene1, logo, scene2 or finale; the show runs unseen and\n"
    "                     unheard up to there, and its frames from there on are those of a run\n"
    "                     from the start (with --record, the video starts there)\n"
    "  --version          print the version\n"
    "  --help             print this help\n"
    "\n"
    "Keys: Esc ends the show, Space skips a scene, keypad +/- set the volume; in the first\n"
    "scene the arrows move the song position, P pauses, O and I change the light size.\n"
    "Viewer keys in the window, which the show never sees: Pause or F9 pauses and resumes\n"
    "everything (the picture, the music, the show's clocks); while paused, . (full stop) steps\n"
    "one refresh; F12 saves the picture as lumo-YYYYMMDD-HHMMSS-mmm.png in the current\n"
    "directory.\n";

// Ends the process with status 2, so callers need no return after it. The value lambda in main
// depends on that to stay inside argv.
[[noreturn]] void usage_error(const std::string& message) {
    std::fprintf(stderr, "lumo: %s (see lumo --help)\n", message.c_str());
    std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
    MachineOptions options;
    // Null stands for "no --data given" and is tested again after the options are checked.
    options.data_dir = nullptr;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Captures i by reference, so taking a value also moves the loop past it: in "lumo --data
        // DIR", i goes from 1 to 2 here and the loop ends at 3. The next argument is taken
        // whatever it looks like, even with a leading dash. The pointer is into argv, so it stays
        // valid after arg is gone.
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) usage_error("option " + arg + " needs a value");
            return argv[++i];
        };
        // Acts as soon as it is reached: a bad option further left has already ended the run, and
        // those further right are not looked at.
        if (arg == "--help" || arg == "-h") {
            std::fputs(USAGE, stdout);
            return 0;
        } else if (arg == "--version") {
            std::printf("lumo %s\n", LUMO_VERSION);
            return 0;
        } else if (arg == "--data") {
            options.data_dir = value();
        } else if (arg == "--headless") {
            options.headless = true;
        } else if (arg == "--fast") {
            options.fast = true;
        } else if (arg == "--fullscreen") {
            options.fullscreen = true;
        } else if (arg == "--unpaced") {
            options.unpaced = true;
        } else if (arg == "--sound") {
            // "auto" sets nothing; only "none" changes the options.
            std::string v = value();
            if (v == "none")
                options.sound_none = true;
            else if (v != "auto")
                usage_error("--sound takes auto or none, not '" + v + "'");
        } else if (arg == "--keys") {
            options.keys = value();
        } else if (arg == "--shot-at") {
            options.shot_at = value();
        } else if (arg == "--shot-dir") {
            options.shot_dir = value();
        } else if (arg == "--record") {
            options.record = value();
        } else if (arg == "--from") {
            // Kept as text, since it may be seconds or a part's name and the parts are not listed
            // until the loop is done.
            options.from = value();
        } else {
            usage_error("unknown option '" + arg + "'");
        }
    }
    if (options.fast && options.unpaced)
        usage_error("--unpaced has no meaning on the virtual clock of --fast");
    // The show's parts for --from: each begins after so many clears of the whole screen, and
    // lasts so long when no key changes it.
    const ShowPart parts[] = {
        {"titles", 0, 0.0},
        {"scene1", 2, show_scenes[0].length_factor},
        {"logo", 3, LOGO_EFFECT_SECONDS},
        {"scene2", 4, std::min(show_scenes[1].length_factor, static_cast<double>(SCENE_2_SECONDS))},
        {"finale", 5, 0.0},
    };
    // The array is a local of main, which stays alive while show_main runs.
    options.parts = parts;
    // Computed from the array, so a new row is counted without a second edit.
    options.part_count = static_cast<int>(sizeof parts / sizeof parts[0]);
    char error[256];
    if (!machine_check_options(options, error, sizeof error)) usage_error(error);
    // Looked up only without --data, and after the check, so a bad option is reported first.
    if (!options.data_dir) options.data_dir = default_data_dir("lumo-mx.s3m");
    machine_start(options);
    // If this returns, main ends without a return statement, which gives status 0.
    show_main();
}
