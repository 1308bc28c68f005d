#include "assets/scene_reader.h"

// Not built yet: the scene model stays as it is.
void load_scene(const char*) {}
