// Runs one of the project's programs and collects what it printed.
#pragma once

#include <string>

struct ProgramResult {
    int status = -1;  // exit status, or -1 if it did not exit normally
    std::string out, err;
};

// `command` is a shell command line; LUMO_BIN_DIR is put in front of a leading program name
// such as "lumo" or "lumo-inspect".
ProgramResult run_program(const std::string& command);
// The same for any shell command line, run as it stands.
ProgramResult run_shell(const std::string& command);

// The whole file as bytes ("" when it cannot be read).
std::string slurp(const std::string& path);
bool file_exists(const std::string& path);
// Reading the file from its start fails with EIO (/proc/self/mem does): a file that opens and
// can't be read.
bool reading_fails_with_eio(const char* path);

// Runs `command` (as run_program does) and expects a usage error: status 2, `message` within the
// one line on standard error, nothing on standard output.
void expect_usage_error(const std::string& command, const std::string& message);

// The name that --shot-at gives the screenshot at `seconds` of show time ("shot-0012.50.png");
// the second form takes the time as it is written in --shot-at.
std::string shot_name(double seconds);
std::string shot_name(const std::string& seconds);
