#include "assets/gif.h"

uint8_t picture_palette[768];

// Not built yet: no decoder takes any file.
int load_gif(const char*, uint8_t*, size_t, int) { return 0; }
int load_picture(const char* path, uint8_t* dest, size_t dest_size, int set_dac) {
    return load_gif(path, dest, dest_size, set_dac);
}
