// lumo-inspect: one program, a subcommand per file. A subcommand registers itself with
//   static InspectCommand reg("picture", "FILE [--width W --height H] ...", run_picture);
// and gets argv from the subcommand's own name on (argv[0] is the subcommand).
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "assets/scene_model.h"

using InspectRun = int (*)(int argc, char** argv);

// `help` (may be null) is printed under the usage line by --help: a few lines, each indented.
struct InspectCommand {
    InspectCommand(const char* name, const char* usage, InspectRun run, const char* help = nullptr);
};
// The usage line that the subcommand of that name registered.
const char* inspect_usage(const char* command);

// The input file of a subcommand: resolves `file` into `resolved` (PATH_MAX bytes) and checks that
// it is a regular file that can be read (a folder or a FIFO would read as nothing or wait). On
// failure prints one line naming the file ("lumo-inspect COMMAND: FILE: a folder, not a file")
// and returns false; the subcommand then ends with status 1.
bool inspect_input_file(const char* command, const char* file, char* resolved);
// After load_scene: false, with one line naming the file, when the reader found no object, light
// or keyframe node in it (a file of some other kind, or an empty one).
bool inspect_scene_found(const char* command, const char* file);
// The command line of a subcommand: a table of its options, each with its kind, and the one
// argument without a name (FILE or DATADIR). Options come in any order, a later one in the place
// of an earlier one of the same name. Numbers are taken whole: "1x", "", "nan" or a value outside
// the range is refused with one line, "lumo-inspect COMMAND: BAD 'VALUE'".
struct InspectOption {
    enum Kind { FLAG, TEXT, INT, NUMBER };
    const char* name;  // "--width"
    Kind kind;
    void* value;       // bool, const char*, int or double
    bool required;
    const char* bad;   // INT, NUMBER: what the line says of a value that is none ("bad width")
    long low, high;    // INT: the range
};
InspectOption inspect_flag(const char* name, bool* value);
InspectOption inspect_text(const char* name, const char** value, bool required = false);
InspectOption inspect_int(const char* name, int* value, long low, long high, const char* bad, bool required = false);
InspectOption inspect_number(const char* name, double* value, const char* bad, bool required = false);
// Reads argv (argv[0] the subcommand) into the table's values and `positional` (null before the
// call), which must be given. False, after one line on stderr (the subcommand's usage line, or what is wrong with a
// value), for a malformed command line: the subcommand then ends with status 2.
bool inspect_parse_args(int argc, char** argv, std::span<const InspectOption> options, const char** positional);

// Starts a headless virtual machine with its data directory set to the directory of `file`'s
// data set (for DOS paths such as "textures\\nuv.gif"); call before using the show's loaders.
void inspect_start_machine(const char* data_dir);

// A picture of palette indices (width × height) through a palette of 256 entries of 6-bit red,
// green and blue, as a PNG file (the host's write_png_rgb).
bool write_png_indexed(const char* path, const uint8_t* pixels, int width, int height, const uint8_t* palette);

// JSON helpers shared by the subcommands.
std::string json_string(const char* text);
// A float printed so that it reads back to the same 32-bit value.
std::string json_float(float value);
// A vector as a JSON array of its three floats, appended to `out`.
void append_vec(std::string& out, const Vec3& v);
