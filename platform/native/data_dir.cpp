// Finding the data set: the current directory, or the one installed with the program.
#include "platform/host/data_dir.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#ifndef LUMO_DATA_FROM_BIN
// default_data_dir gets the current directory and the program's path from the system;
// choose_data_dir looks in both places and words the message, leaving the printing and the exit to
// its caller. This path is taken from the program's own directory: /usr/bin/lumo gives
// /usr/share/lumo/data.
#define LUMO_DATA_FROM_BIN "../share/lumo/data"
#endif

namespace {
// True when `dir` holds a regular file named `name` without regard to case.
bool holds(const std::string& dir, const char* name) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return false;
    bool found = false;
    while (dirent* e = ::readdir(d)) {
        if (::strcasecmp(e->d_name, name) != 0) continue;
        struct stat st;
        // The name as the directory spells it is used, since its case may differ from `name`. stat
        // follows links, so a link to a regular file counts.
        if (::stat((dir + "/" + e->d_name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            found = true;
            break;
        }
    }
    ::closedir(d);
    return found;
}
}  // namespace

// The current directory wins, without a message. An empty `dir` in the result means that neither
// place holds `module`.
DataDirChoice choose_data_dir(const std::string& cwd, const std::string& program, const char* module) {
    if (holds(cwd, module)) return DataDirChoice{".", ""};
    DataDirChoice choice;
    std::string installed;
    // Without this check an empty program path would leave a path relative to the current
    // directory.
    if (!program.empty())
        installed = (std::filesystem::path(program).parent_path() / LUMO_DATA_FROM_BIN).lexically_normal().string();
    if (!installed.empty() && holds(installed, module)) {
        choice.dir = installed;
        choice.message = "lumo: playing " + installed + " (no " + module + " in the current directory)";
        return choice;
    }
    choice.message = "lumo: no data set: no " + std::string(module) + " in the current directory (" + cwd +
                     ") nor in " + (installed.empty() ? "the installed data set (the program's path is unknown)" : installed) +
                     "; name one with --data DIR";
    return choice;
}

const char* default_data_dir(const char* module) {
    // Static because the returned pointer points into it; a later call overwrites it.
    static DataDirChoice choice;
    std::error_code cwd_error, program_error;
    std::string cwd = std::filesystem::current_path(cwd_error).string();
    std::string program = std::filesystem::read_symlink("/proc/self/exe", program_error).string();
    choice = choose_data_dir(cwd_error ? "." : cwd, program_error ? "" : program, module);
    if (!choice.message.empty()) std::fprintf(stderr, "%s\n", choice.message.c_str());
    if (choice.dir.empty()) std::exit(1);
    return choice.dir.c_str();
}
