// The native host's files that appear under their name only when whole (the PNG files, the
// recording): each is written under a temporary name beside its destination, then renamed.
#pragma once

#include <string>

// The name a file is written under before it is renamed to `path`: hidden, in the same folder,
// naming this process, and never longer than the folder's longest name, whatever `path` is.
std::string temporary_beside(const std::string& path);
// The process that named a file `name` (in a folder) with temporary_beside, or 0 if no process did.
int temporary_owner(const std::string& name);
