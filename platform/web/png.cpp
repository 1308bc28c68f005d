// Screenshots in a browser: the page takes the pixels (and makes its own PNG of them), since a
// page has no files to write.
#include <cstring>

#include "platform/host/png.h"

extern "C" void lumo_screenshot(const char* name, const uint8_t* rgb, int width, int height, int shape_x, int shape_y);

// The page makes the PNG (a canvas's); the pixel's shape is handed to it.
bool write_png_rgb(const char* path, const uint8_t* rgb, int width, int height, PixelShape shape) {
    const char* slash = std::strrchr(path, '/');
    lumo_screenshot(slash ? slash + 1 : path, rgb, width, height, shape.x, shape.y);
    return true;
}
