#include "tools/assets/generator.h"

// Not written yet.
bool write_module(const std::string&) { return true; }
