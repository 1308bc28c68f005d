// lumo's options: one table of rows (OPTIONS in tools/lumo.cpp), read from the command line and
// from the config file by the same rules. A new option is one row.
//
// The config file holds any long option by its name, one a line:
//
//   # comments begin with a # at the line's start or after a blank
//   fast
//   shot-dir = /tmp/shots
//   --keys=60:esc
//
// The command line wins: an option that it gives replaces the file's (a list its whole list; a
// flag is on either way).
#pragma once

#include <deque>
#include <span>
#include <string>
#include <vector>

#include "platform/machine.h"

// What the options set: the machine's options, and what lumo reads to choose among them.
struct LumoSettings {
    MachineOptions machine;
    bool sound_none = false;  // --sound none: lumo derives the machine's sound choice from it
    bool sound_given = false;  // --sound at all: a screensaver plays sound only when asked
};

enum class OptionKind {
    FLAG,    // on once given; given again, still on
    VALUE,   // one value; given twice is an error
    LIST,    // a comma-separated list; each time it is given adds to it
    ACTION,  // done where the command line names it, and the program ends (--help, --version)
};

struct LumoOption {
    const char* name;  // "--data"
    OptionKind kind;
    const char* value_name = nullptr;  // "DIR": the value as the help names it
    const char* help = "";             // its text in lumo --help, wrapped there
    // The value's own check, where there is one: "" when it passes, else what is wrong with it.
    std::string (*check)(const std::string& value) = nullptr;
    // What the option sets, given its value (a list's whole list, its parts joined by commas;
    // null for a flag). Null for what lumo reads itself (--config).
    void (*apply)(LumoSettings& settings, const char* value) = nullptr;
    void (*act)() = nullptr;           // an action: what it does before the program ends
    const char* short_name = nullptr;  // "-h"
    bool command_line_only = false;    // no place in a config file (--help, --config)
};

// One value as it was given: on the command line (line 0) or on a line of the config file.
struct Given {
    const LumoOption* option;
    std::string value;  // "" for a flag
    int line;
};
using GivenList = std::vector<Given>;

// "lumo: MESSAGE (see lumo --help)" on stderr, and status 2.
[[noreturn]] void usage_error(const std::string& message);

// The help: `head`, a line for each row of the table (the option, its value's name, its text
// wrapped to 79 columns), then `tail`.
void print_help(std::span<const LumoOption> table, const char* head, const char* tail);

// Reads the command line by the table. An action is done where it stands (and the program ends);
// a wrong command line ends the program with one line and status 2. Takes `--name value` and
// `--name=value` alike.
GivenList read_command_line(int argc, char** argv, std::span<const LumoOption> table);

// $XDG_CONFIG_HOME/lumo/lumo.conf, or ~/.config/lumo/lumo.conf when XDG_CONFIG_HOME is unset,
// empty or not an absolute path (from the password database when HOME is unset or empty); ""
// when there is no home either.
std::string default_config_path();

// Reads a config file. A line that is broken (an unknown option, a flag given a value, a value
// missing or refused by its row's check, an option of one value given again, an option for the
// command line only) is named on stderr with the file and its number, and left out. `required`
// (--config FILE): a file that can't be read ends the program with status 2; otherwise a missing
// file is silent and one that can't be read (a folder, a FIFO, a read error) is named in one line
// and left out.
GivenList read_config_file(const std::string& path, bool required, std::span<const LumoOption> table);

// The command line over the file: each option that the command line gives takes the place of all
// the file gives of it.
GivenList merge_settings(const GivenList& file, const GivenList& command_line);

// The first value given of the option of that name, or null.
const Given* find_given(const GivenList& given, const char* name);

// Sets the settings from the values, leaving out those of the file's line `skip_line` (0: none).
// The joined lists go into `lists`, which the options then point into, as into the values of
// `given`: both must outlive the options.
void apply_settings(std::span<const LumoOption> table, const GivenList& given, int skip_line,
                    LumoSettings* settings, std::deque<std::string>* lists);
