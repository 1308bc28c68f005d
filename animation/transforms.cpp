#include "animation/transforms.h"

float depth_scale = 1.0f / 156.0f;

// Not built yet.
void build_sine_tables() {}
