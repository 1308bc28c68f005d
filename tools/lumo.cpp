// lumo: the show.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "animation/logo_effect.h"
#include "animation/scene_player.h"

#include "platform/data_dir.h"
#include "platform/pc.h"
#include "show/timeline.h"

namespace {

const char* const USAGE =
    "usage: lumo [options]\n"
    "Plays the show from the data set in the current directory, or else from the one\n"
    "installed with lumo (or from --data DIR).\n"
    "\n"
    "  --data DIR         the data directory (lumo-mx.s3m, textures/, objects/)\n"
    "  --headless         no window and no sound\n"
    "  --fast             virtual clock: time moves only when the show waits; the\n"
    "                     same run gives the same frames, as fast as the machine\n"
    "                     allows (no sound)\n"
    "  --sound auto|none  the host's audio output if there is one (auto), or none\n"
    "  --fullscreen       start fullscreen (Alt+Enter toggles)\n"
    "  --unpaced          present frames as fast as they come, not once per refresh\n"
    "  --keys LIST        scripted key presses, T:NAME separated by commas, T in\n"
    "                     seconds since the show's clock started (3.5:space,60:esc);\n"
    "                     names: esc, space, p, o, i, left, right, kp_plus, kp_minus\n"
    "                     (in any case)\n"
    "  --shot-at LIST     PNG screenshots at those times (in seconds, on the clock of\n"
    "                     --keys)\n"
    "  --shot-dir DIR     where the screenshots go (default: the current directory)\n"
    "  --record FILE      record the show as a video (.mp4, .mkv or .webm), one frame\n"
    "                     per 70 Hz refresh with the music in step (virtual clock;\n"
    "                     needs ffmpeg)\n"
    "  --from T           start at T: seconds of show time (the clock of --shot-at)\n"
    "                     or a part, titles, scene1, logo, scene2 or finale; the show\n"
    "                     runs unseen and unheard up to there, and its frames from\n"
    "                     there on are those of a run from the start (with --record,\n"
    "                     the video starts there)\n"
    "  --version          print the version\n"
    "  --help             print this help\n"
    "The lists of --keys and --shot-at add up when given more than once; the other\n"
    "options that take a value are given once.\n"
    "\n"
    "Keys: Esc ends the show, Space skips a scene, keypad +/- set the volume in the\n"
    "3D scenes; in the first scene the arrows move the song position, P pauses, O\n"
    "and I change the light size.\n"
    "Viewer keys in the window, which the show never sees: Pause or F9 pauses and\n"
    "resumes everything (the picture, the music, the show's clocks); while paused,\n"
    ". (full stop) steps one refresh; F12 saves the picture as\n"
    "lumo-YYYYMMDD-HHMMSS-mmm.png in the current directory.\n";

[[noreturn]] void usage_error(const std::string& message) {
    std::fprintf(stderr, "lumo: %s (see lumo --help)\n", message.c_str());
    std::exit(2);
}

// A --data folder is checked before anything starts; one that holds no module is the sound
// kit's to report when the show loads it.
void check_data_folder(const char* dir) {
    struct stat st;
    const char* problem = nullptr;
    if (::stat(dir, &st) != 0)
        problem = errno == ENOENT || errno == ENOTDIR ? "no such folder" : std::strerror(errno);
    else if (!S_ISDIR(st.st_mode))
        problem = "not a folder";
    if (!problem) return;
    std::fprintf(stderr, "lumo: --data %s: %s\n", dir, problem);
    std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
    MachineOptions options;
    options.data_dir = nullptr;
    // A list option given again adds to its list; an option of one value is given once.
    std::string keys, shot_at;
    bool keys_given = false, shot_at_given = false;
    auto add_to = [](std::string& list, bool& given, const char* more) {
        if (given) list += ',';
        list += more;
        given = true;
    };
    bool sound_given = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) usage_error("option " + arg + " needs a value");
            return argv[++i];
        };
        auto once = [&](const char*& option) {
            if (option) usage_error(arg + " is given twice; it takes one value");
            option = value();
        };
        if (arg == "--help" || arg == "-h") {
            std::fputs(USAGE, stdout);
            return 0;
        } else if (arg == "--version") {
            std::printf("lumo %s\n", LUMO_VERSION);
            return 0;
        } else if (arg == "--data") {
            once(options.data_dir);
        } else if (arg == "--headless") {
            options.headless = true;
        } else if (arg == "--fast") {
            options.fast = true;
        } else if (arg == "--fullscreen") {
            options.fullscreen = true;
        } else if (arg == "--unpaced") {
            options.unpaced = true;
        } else if (arg == "--sound") {
            if (sound_given) usage_error(arg + " is given twice; it takes one value");
            sound_given = true;
            std::string v = value();
            if (v == "none")
                options.sound_none = true;
            else if (v != "auto")
                usage_error("--sound takes auto or none, not '" + v + "'");
        } else if (arg == "--keys") {
            add_to(keys, keys_given, value());
        } else if (arg == "--shot-at") {
            add_to(shot_at, shot_at_given, value());
        } else if (arg == "--shot-dir") {
            once(options.shot_dir);
        } else if (arg == "--record") {
            once(options.record);
        } else if (arg == "--from") {
            once(options.from);
        } else {
            usage_error("unknown option '" + arg + "'");
        }
    }
    if (keys_given) options.keys = keys.c_str();
    if (shot_at_given) options.shot_at = shot_at.c_str();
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
    options.parts = parts;
    options.part_count = static_cast<int>(sizeof parts / sizeof parts[0]);
    char error[256];
    if (!machine_check_options(options, error, sizeof error)) usage_error(error);
    if (options.data_dir) check_data_folder(options.data_dir);
    if (!options.data_dir) options.data_dir = default_data_dir("lumo-mx.s3m");
    machine_start(options);
    show_main();
}
