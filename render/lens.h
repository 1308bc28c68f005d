// The lens window over the 640x480 logo.
#pragma once

void build_lens_tables();
void draw_lens_window();
