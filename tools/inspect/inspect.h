// lumo-inspect: one program, a subcommand per file. A subcommand registers itself with
//   static InspectCommand reg("picture", "FILE [--width W --height H] ...", run_picture);
// and gets argv from the subcommand's own name on (argv[0] is the subcommand).
#pragma once

#include <cstdio>
#include <string>

using InspectRun = int (*)(int argc, char** argv);

// `help` (may be null) is printed under the usage line by --help: a few lines, each indented.
struct InspectCommand {
    InspectCommand(const char* name, const char* usage, InspectRun run, const char* help = nullptr);
};

// The input file of a subcommand: resolves `file` into `resolved` (PATH_MAX bytes) and checks that
// it is a regular file that can be read (a folder or a FIFO would read as nothing or wait). On
// failure prints one line naming the file ("lumo-inspect COMMAND: FILE: a folder, not a file")
// and returns false; the subcommand then ends with status 1.
bool inspect_input_file(const char* command, const char* file, char* resolved);
// After load_scene: false, with one line naming the file, when the reader found no object, light
// or keyframe node in it (a file of some other kind, or an empty one).
bool inspect_scene_found(const char* command, const char* file);
// A number argument, all of it: false for "1x", "", "nan" or a value outside [low, high].
bool inspect_parse_int(const char* text, long low, long high, long* value);
bool inspect_parse_double(const char* text, double* value);

// Starts a headless virtual machine with its data directory set to the directory of `file`'s
// data set (for DOS paths such as "textures\\nuv.gif"); call before using the show's loaders.
void inspect_start_machine(const char* data_dir);

// JSON helpers shared by the subcommands.
std::string json_string(const char* text);
// A float printed so that it reads back to the same 32-bit value.
std::string json_float(float value);
