#include "assets/scene_prepare.h"

// Not built yet.
void prepare_scene() {}
void set_object_page(int, uint8_t) {}
