// Camera and object transforms.
#pragma once

extern float depth_scale;  // 1/156 until the show sets the second scene's value

void build_sine_tables();
