// Host service: the host's files and console, as the machine's DOS files (platform/pc/dos.cpp),
// its sound kit, its screenshots and the recorder ask for them. POSIX natively
// (platform/native/files.cpp); in a browser the page's files, in emscripten's file system in
// memory (platform/web/files.cpp). What both answer alike, names, sizes and
// whether a folder takes new files, is in platform/host/files_posix.cpp.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// Whether a file or folder is found at `path` (a symbolic link is followed).
bool host_exists(const std::string& path);
// Whether anything at all is at `path`, a symbolic link that leads nowhere too.
bool host_name_taken(const std::string& path);
// The entry of the folder `dir` ("" is the current one) whose name equals `name` without regard
// to case, or "" if none does.
std::string host_name_without_case(const std::string& dir, const std::string& name);
// Opens `path` in a mode of fopen. For reading only a regular file opens, without waiting: a
// folder fails with EISDIR, a FIFO or a device with EINVAL.
FILE* host_open(const std::string& path, const char* mode);
// The size of an open file in bytes, 0 when it is not known.
uint64_t host_file_size(FILE* file);
// Whether new files can be made in `folder`; else why not ("does not exist", "is not a folder",
// "cannot be written (…)").
bool folder_writable(const std::string& folder, std::string* why);
// The user's config folder: XDG_CONFIG_HOME when that is an absolute path, else ~/.config (the
// home folder from HOME, else the user's entry), without a slash at its end; "" when there is no
// home folder, and in a browser.
std::string host_config_folder();
// The user's Pictures folder, as xdg-user-dirs keeps it: XDG_PICTURES_DIR in
// $XDG_CONFIG_HOME/user-dirs.dirs (~/.config/user-dirs.dirs); "" when that names none, or names
// the home folder itself (which is how a user turns it off).
std::string host_pictures_folder();
// Makes the folder `path` and those above it that are missing; false with why not.
bool host_make_folders(const std::string& path, std::string* why);
// `path` from the root (a relative one taken from the current folder).
std::string host_absolute_path(const std::string& path);
// Whether standard input, or standard error, is a terminal.
bool host_input_is_terminal();
bool host_errors_are_terminal();
