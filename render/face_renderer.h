// The face renderer.
#pragma once

#include <cstdint>

extern int32_t proj_cx, proj_cy;
extern float near_plane;
extern int32_t light_size;
