// Scene preparation: picture pages for every face.
#pragma once

#include <cstdint>

void prepare_scene();
void set_object_page(int object, uint8_t page);
