// Screenshots at their own size with their pixel shape, or scaled at 4:3 (shot_picture.h).
#include "platform/viewer/shot_picture.h"

#include <cstring>
#include <vector>

#include "platform/host/png.h"

void shot_scaled_size(int width, int n, int* out_w, int* out_h) {
    *out_w = n * width;
    *out_h = (n * width * 3 + 2) / 4;
}

bool write_shot_png(const char* path, const uint8_t* rgb, int width, int height, int scale, PictureScale mode) {
    if (scale <= 0) {
        return write_png_rgb(path, rgb, width, height, pixel_shape_at_4_3(width, height));
    }
    int out_w, out_h;
    shot_scaled_size(width, scale, &out_w, &out_h);
    // The fit in the shot (all of it, except where integer leaves a black border), drawn there.
    const PictureFit fit = picture_fit(mode, width, height, out_w, out_h);
    std::vector<uint8_t> drawn(static_cast<size_t>(fit.width) * fit.height * 3);
    PictureScaler scaler;
    scale_picture_rgb(&scaler, fit, rgb, width, height, drawn.data());
    std::vector<uint8_t> shot(static_cast<size_t>(out_w) * out_h * 3, 0);
    for (int y = 0; y < fit.height; ++y)
        std::memcpy(shot.data() + (static_cast<size_t>(fit.y + y) * out_w + fit.x) * 3,
                    drawn.data() + static_cast<size_t>(y) * fit.width * 3, static_cast<size_t>(fit.width) * 3);
    return write_png_rgb(path, shot.data(), out_w, out_h, {1, 1});
}
