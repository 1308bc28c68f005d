#include "render/lens.h"

// Not built yet: the window is not drawn.
void build_lens_tables() {}
void draw_lens_window() {}
