#include "tools/assets/generator.h"

// Not written yet.
bool write_scenes(const std::string&) { return true; }
