// The native host's files that appear under their name only when whole (the PNG files, the
// recording): each is written under a temporary name beside its destination, then renamed; a
// temporary that a killed run left is removed by a later run.
#pragma once

#include <string>

// The name a file is written under before it is renamed to `path`: hidden, in the same folder,
// naming this process, and never longer than the folder's longest name, whatever `path` is.
std::string temporary_beside(const std::string& path);
// The process that named a file `name` (in a folder) with temporary_beside, or 0 if no process did.
int temporary_owner(const std::string& name);
// Removes the temporaries in `folder` that runs which were killed left there, and names each
// on stderr: named by temporary_beside, their process gone, and locked by no one. A temporary
// may be a folder of the files a recording is made from (its parts); it goes with them.
void remove_stale_temporaries(const std::string& folder);
// Removes the parts folder at `path` (open as `fd`) with the files in it; false, and it stays,
// when anything else is in it.
bool remove_parts_folder(int fd, const std::string& path);
