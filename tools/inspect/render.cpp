// lumo-inspect render FILE --scene-number N --frame F --png OUT [--pages DIR]
//
// Loads and prepares the scene FILE with the picture pages of scene N (1 or 2) from DIR
// (default: the data directory that holds FILE's objects folder), runs the scene player's
// pipeline up to animation frame F (the tangent set-up, then one file frame at a time from the
// first frame, so that the current keys catch up as in the show) and writes the back buffer
// through the scene's palette as a PNG. Prints one JSON object:
//   {"file": ..., "scene_number": N, "frame": F, "first_frame": ..., "frame_span": ...,
//    "faces": total faces, "vertices": ..., "drawn_pixels": non-zero pixels of the frame,
//    "png": OUT}
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "animation/scene_player.h"
#include "animation/tracks.h"
#include "animation/transforms.h"
#include "assets/scene_model.h"
#include "assets/scene_prepare.h"
#include "assets/scene_reader.h"
#include "assets/textures.h"
#include "platform/png.h"
#include "render/face_renderer.h"
#include "render/frame_buffers.h"
#include "show/palette.h"
#include "show/timeline.h"
#include "tools/inspect/inspect.h"

namespace {
const char* const USAGE = "FILE --scene-number N --frame F --png OUT [--pages DIR]";

int usage() {
    std::fprintf(stderr, "usage: lumo-inspect render %s\n", USAGE);
    return 2;
}

// The data directory of a scene file: the parent of the folder it lies in (its objects/).
std::string data_dir_of(const std::string& file) {
    std::string dir = file;
    for (int up = 0; up < 2; ++up) {
        size_t slash = dir.find_last_of('/');
        if (slash == std::string::npos) return ".";
        dir = slash == 0 ? "/" : dir.substr(0, slash);
    }
    return dir;
}

int run_render(int argc, char** argv) {
    const char* file = nullptr;
    const char* png_out = nullptr;
    const char* pages_dir = nullptr;
    int number = 0;
    double frame = -1.0;
    bool have_frame = false;
    for (int k = 1; k < argc; ++k) {
        const char* a = argv[k];
        bool has_value = k + 1 < argc;
        if (!std::strcmp(a, "--scene-number") && has_value) {
            number = std::atoi(argv[++k]);
        } else if (!std::strcmp(a, "--frame") && has_value) {
            char* end = nullptr;
            frame = std::strtod(argv[++k], &end);
            have_frame = end && !*end;
        } else if (!std::strcmp(a, "--png") && has_value) {
            png_out = argv[++k];
        } else if (!std::strcmp(a, "--pages") && has_value) {
            pages_dir = argv[++k];
        } else if (a[0] == '-' || file) {
            return usage();
        } else {
            file = a;
        }
    }
    if (!file || !png_out || !have_frame || (number != 1 && number != 2)) return usage();

    char resolved[PATH_MAX];
    if (!::realpath(file, resolved)) {
        std::fprintf(stderr, "lumo-inspect render: %s: no such file\n", file);
        return 1;
    }
    char pages[PATH_MAX];
    const std::string pages_wanted = pages_dir ? std::string(pages_dir) : data_dir_of(resolved);
    if (!::realpath(pages_wanted.c_str(), pages)) {
        std::fprintf(stderr, "lumo-inspect render: %s: no such directory\n", pages_wanted.c_str());
        return 1;
    }
    inspect_start_machine(pages);

    // The show's set-up, as far as the scenes need it.
    build_sine_tables();
    build_row_offsets();
    init_buffers();
    clear_back_buffer();
    raster_target = back_buffer;
    proj_cx = SCREEN_CX;
    proj_cy = SCREEN_CY;

    // The scene's pages, palette, file and settings.
    const ShowScene& scene = show_scenes[number - 1];
    load_scene_pages(number);
    scene_number = static_cast<uint8_t>(number);
    capture_palette();
    load_scene(resolved);
    prepare_scene();
    near_plane = scene.near_plane;
    depth_scale = scene.depth_scale;

    // The player's set-up, then the keys caught up one file frame at a time.
    set_up_scene();
    const float target = static_cast<float>(frame);
    for (float f = static_cast<float>(first_frame); f < target; f += 1.0f) {
        scene_frame = f;
        update_animation();
    }
    scene_frame = target;
    render_scene_frame();

    int drawn = 0;
    for (int i = 0; i < SCREEN_BYTES; ++i) drawn += back_buffer[i] != 0;
    if (!write_png_indexed(png_out, back_buffer, SCREEN_W, SCREEN_H, display_palette)) {
        std::fprintf(stderr, "lumo-inspect render: can't write %s\n", png_out);
        return 1;
    }
    std::string out = "{\"file\": " + json_string(file) + ", \"scene_number\": " + std::to_string(number) +
                      ", \"frame\": " + json_float(target) + ", \"first_frame\": " + std::to_string(first_frame) +
                      ", \"frame_span\": " + json_float(frame_span) + ", \"faces\": " + std::to_string(total_faces) +
                      ", \"vertices\": " + std::to_string(total_vertices) +
                      ", \"drawn_pixels\": " + std::to_string(drawn) + ", \"png\": " + json_string(png_out) + "}\n";
    std::fputs(out.c_str(), stdout);
    return 0;
}

InspectCommand reg("render", USAGE, run_render);
}  // namespace
