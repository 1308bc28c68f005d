#include "tools/assets/generator.h"

// Not written yet.
bool write_pictures(const std::string&) { return true; }
