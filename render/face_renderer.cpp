#include "render/face_renderer.h"

int32_t proj_cx, proj_cy;
float near_plane;
int32_t light_size = 10000;
