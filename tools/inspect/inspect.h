// lumo-inspect: one program, a subcommand per file. A subcommand registers itself with
//   static InspectCommand reg("picture", "FILE [--width W --height H] ...", run_picture);
// and gets argv from the subcommand's own name on (argv[0] is the subcommand).
#pragma once

#include <cstdio>
#include <string>

using InspectRun = int (*)(int argc, char** argv);

struct InspectCommand {
    InspectCommand(const char* name, const char* usage, InspectRun run);
};

// Starts a headless virtual machine with its data directory set to the directory of `file`'s
// data set (for DOS paths such as "textures\\nuv.gif"); call before using the show's loaders.
void inspect_start_machine(const char* data_dir);

// JSON helpers shared by the subcommands.
std::string json_string(const char* text);
// A float printed so that it reads back to the same 32-bit value.
std::string json_float(float value);
