// lumo-inspect picture FILE [--width W --height H] [--raw OUT] [--png OUT]
//
// Runs load_picture on a W×H buffer (default 320×200, cleared to 0) and prints one JSON object:
//   {"file": ..., "decoder": "gif" | "pcx" | null, "width": W, "height": H,
//    "pixels": bytes of the buffer the decoder's output reached,
//    "checksum": FNV-1a 64 of the whole W×H buffer as 16 hex digits,
//    "palette": [768 six-bit values]}
// --raw writes the buffer as it stands, --png writes it through the palette.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "assets/gif.h"
#include "platform/host/png.h"
#include "tools/inspect/inspect.h"

namespace {
const char* const USAGE = "FILE [--width W --height H] [--raw OUT] [--png OUT]";

uint64_t fnv1a64(const uint8_t* data, size_t size) {
    uint64_t h = 0xcbf29ce484222325ULL;
    for (size_t k = 0; k < size; ++k) {
        h ^= data[k];
        h *= 0x100000001b3ULL;
    }
    return h;
}

int run_picture(int argc, char** argv) {
    const char* file = nullptr;
    const char* raw_out = nullptr;
    const char* png_out = nullptr;
    int width = 320, height = 200;
    const InspectOption options[] = {
        inspect_int("--width", &width, 1, 16384, "bad width"),
        inspect_int("--height", &height, 1, 16384, "bad height"),
        inspect_text("--raw", &raw_out),
        inspect_text("--png", &png_out),
    };
    if (!inspect_parse_args(argc, argv, options, &file)) return 2;

    // The loaders take DOS paths relative to the data directory; hand them the host's own path.
    char resolved[PATH_MAX];
    if (!inspect_input_file("picture", file, resolved)) return 1;

    inspect_start_machine(".");
    std::vector<uint8_t> buffer(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    std::memset(picture_palette, 0, sizeof picture_palette);
    int ok = load_picture(resolved, buffer.data(), buffer.size(), 0);

    const char* decoder = last_picture_decoder == PICTURE_GIF   ? "\"gif\""
                          : last_picture_decoder == PICTURE_PCX ? "\"pcx\""
                                                                : "null";
    char checksum[32];
    std::snprintf(checksum, sizeof checksum, "%016llx",
                  static_cast<unsigned long long>(fnv1a64(buffer.data(), buffer.size())));
    std::string out = "{\"file\": " + json_string(file) + ", \"decoder\": " + decoder +
                      ", \"width\": " + std::to_string(width) + ", \"height\": " + std::to_string(height) +
                      ", \"pixels\": " + std::to_string(last_picture_pixels) + ", \"checksum\": \"" + checksum +
                      "\", \"palette\": [";
    for (int k = 0; k < 768; ++k) {
        if (k) out += ", ";
        out += std::to_string(picture_palette[k]);
    }
    out += "]}\n";
    std::fputs(out.c_str(), stdout);

    if (!ok) {
        std::fprintf(stderr, "lumo-inspect picture: %s: neither the GIF nor the PCX decoder accepts this file\n",
                     file);
        return 1;
    }
    if (raw_out) {
        FILE* f = std::fopen(raw_out, "wb");
        bool written = f && std::fwrite(buffer.data(), 1, buffer.size(), f) == buffer.size();
        if (f && std::fclose(f) != 0) written = false;
        if (!written) {
            std::fprintf(stderr, "lumo-inspect picture: can't write %s\n", raw_out);
            return 1;
        }
    }
    if (png_out && !write_png_indexed(png_out, buffer.data(), width, height, picture_palette)) {
        std::fprintf(stderr, "lumo-inspect picture: can't write %s\n", png_out);
        return 1;
    }
    return 0;
}

InspectCommand reg("picture", USAGE, run_picture,
                   "      decodes FILE as the show does (GIF, then PCX) into a W x H buffer\n"
                   "      (default 320 x 200) and prints the decoder, the pixels reached, a\n"
                   "      checksum and the palette as JSON\n");
}  // namespace

bool write_png_indexed(const char* path, const uint8_t* pixels, int width, int height, const uint8_t* palette) {
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i)
        for (int c = 0; c < 3; ++c) {
            uint8_t v = palette[pixels[i] * 3 + c] & 63;
            rgb[i * 3 + c] = static_cast<uint8_t>((v << 2) | (v >> 4));
        }
    return write_png_rgb(path, rgb.data(), width, height);
}
