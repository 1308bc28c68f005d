// lumo-inspect render FILE --scene-number N --frame F --png OUT [--pages DIR] [--hires N]
//                     [--greeting LINE]
//
// Loads and prepares the scene FILE with the picture pages of scene N (1 or 2) from the data set
// DIR (the folder that holds textures/; default: the folder above the one FILE lies in, its
// objects/), runs the scene player's pipeline up to animation frame F (the tangent set-up, then
// one file frame at a time from the first frame, so that the current keys catch up as in the
// show) and writes the back buffer through the scene's palette as a PNG. --hires N draws the
// frame at N×320 by N×200 (N = 1, 2 or 4; 1 by default), as the scenes are drawn at --hires N;
// --greeting LINE writes greetings line LINE over it as the second scene does. Prints one JSON
// object:
//   {"file": ..., "scene_number": N, "frame": F, "hires": N, "width": ..., "height": ...,
//    "first_frame": ..., "frame_span": ..., "faces": total faces, "vertices": ...,
//    "drawn_pixels": non-zero pixels of the frame, "png": OUT}
// A page that is missing or that no decoder reads ends it with status 1, naming those pages; a
// frame more than FRAME_MARGIN frames outside the scene's range is refused (status 2).
#include <sys/stat.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "animation/greetings.h"
#include "animation/scene_player.h"
#include "animation/tracks.h"
#include "animation/transforms.h"
#include "assets/scene_model.h"
#include "assets/scene_prepare.h"
#include "assets/scene_reader.h"
#include "assets/textures.h"
#include "platform/pc.h"
#include "platform/host/png.h"
#include "render/face_renderer.h"
#include "render/frame_buffers.h"
#include "show/palette.h"
#include "show/timeline.h"
#include "tools/inspect/inspect.h"

namespace {
const char* const USAGE = "FILE --scene-number N --frame F --png OUT\n      [--pages DIR] [--hires N] [--greeting LINE]";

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

constexpr double FRAME_MARGIN = 100.0;

int run_render(int argc, char** argv) {
    const char* file = nullptr;
    const char* png_out = nullptr;
    const char* pages_dir = nullptr;
    int number = 0, hires = 1, greeting = -1;
    double frame = 0.0;
    const InspectOption options[] = {
        inspect_int("--scene-number", &number, 1, 2, "the scene number is 1 or 2, not", true),
        inspect_number("--frame", &frame, "bad frame", true),
        inspect_text("--png", &png_out, true),
        inspect_text("--pages", &pages_dir),
        inspect_int("--hires", &hires, 1, 4, "the hires factor is 1, 2 or 4, not"),
        inspect_int("--greeting", &greeting, 0, GREETINGS_LINES - 1, "bad greeting line"),
    };
    if (!inspect_parse_args(argc, argv, options, &file)) return 2;
    if (hires == 3) {
        std::fprintf(stderr, "lumo-inspect render: the hires factor is 1, 2 or 4, not '3'\n");
        return 2;
    }

    char resolved[PATH_MAX];
    if (!inspect_input_file("render", file, resolved)) return 1;
    char pages[PATH_MAX];
    const std::string pages_wanted = pages_dir ? std::string(pages_dir) : data_dir_of(resolved);
    struct stat st;
    if (!::realpath(pages_wanted.c_str(), pages) || ::stat(pages, &st) != 0 || !S_ISDIR(st.st_mode)) {
        std::fprintf(stderr, "lumo-inspect render: %s: no such folder (the data set's, with textures/ in it)\n",
                     pages_wanted.c_str());
        return 1;
    }
    inspect_start_machine(pages);

    // The show's set-up, as far as the scenes need it.
    build_sine_tables();
    set_hires_factor(hires);
    init_buffers();
    clear_back_buffer();
    raster_target = back_buffer;
    proj_cx = SCREEN_CX;
    proj_cy = SCREEN_CY;

    // The scene's pages, palette, file and settings. Without its pages the frame would be black.
    const ShowScene& scene = show_scenes[number - 1];
    std::string missing, unreadable;
    for (uint8_t k = 0; k < 4 && scene.pages[k]; ++k) {
        FILE* page = dos_fopen(scene.pages[k], "rb");
        std::string& list = page ? unreadable : missing;
        if (page) std::fclose(page);
        if (page && load_picture_page(k, scene.pages[k])) continue;
        if (!list.empty()) list += ", ";
        for (const char* c = scene.pages[k]; *c; ++c) list += *c == '\\' ? '/' : *c;
    }
    if (!missing.empty() || !unreadable.empty()) {
        std::fprintf(stderr, "lumo-inspect render: scene %d's pages in %s:%s%s%s%s (--pages is the data set's folder, "
                     "the one that holds textures/)\n",
                     number, pages, missing.empty() ? "" : " missing ", missing.c_str(),
                     unreadable.empty() ? "" : " unreadable ", unreadable.c_str());
        return 1;
    }
    scene_number = static_cast<uint8_t>(number);
    capture_palette();
    load_scene(resolved);
    if (!inspect_scene_found("render", file)) return 1;
    prepare_scene();
    near_plane = scene.near_plane;
    depth_scale = scene.depth_scale;

    const double low = static_cast<double>(first_frame) - FRAME_MARGIN;
    const double high = static_cast<double>(first_frame) + static_cast<double>(frame_span) + FRAME_MARGIN;
    if (!(frame >= low && frame <= high)) {
        std::fprintf(stderr, "lumo-inspect render: frame %.9g is outside %s's frames %d to %.9g (and %g either side)\n",
                     frame, file, first_frame, static_cast<double>(first_frame) + frame_span, FRAME_MARGIN);
        return 2;
    }

    // The player's set-up, then the keys caught up one file frame at a time, counted in whole
    // frames so that the count moves at any size.
    set_up_scene();
    const float target = static_cast<float>(frame);
    for (int64_t f = first_frame; static_cast<double>(f) < frame; ++f) {
        scene_frame = static_cast<float>(f);
        update_animation();
    }
    scene_frame = target;
    render_scene_frame();
    if (greeting >= 0) {
        load_font();
        draw_text_line(88, greeting, 3, 1);
    }

    int drawn = 0;
    for (int i = 0; i < raster_bytes; ++i) drawn += back_buffer[i] != 0;
    if (!write_png_indexed(png_out, back_buffer, raster_width, raster_height, display_palette)) {
        std::fprintf(stderr, "lumo-inspect render: can't write %s\n", png_out);
        return 1;
    }
    std::string out = "{\"file\": " + json_string(file) + ", \"scene_number\": " + std::to_string(number) +
                      ", \"frame\": " + json_float(target) + ", \"hires\": " + std::to_string(hires) +
                      ", \"width\": " + std::to_string(raster_width) + ", \"height\": " +
                      std::to_string(raster_height) + ", \"first_frame\": " + std::to_string(first_frame) +
                      ", \"frame_span\": " + json_float(frame_span) + ", \"faces\": " + std::to_string(total_faces) +
                      ", \"vertices\": " + std::to_string(total_vertices) +
                      ", \"drawn_pixels\": " + std::to_string(drawn) + ", \"png\": " + json_string(png_out) + "}\n";
    std::fputs(out.c_str(), stdout);
    return 0;
}

InspectCommand reg("render", USAGE, run_render,
                   "      draws frame F of the scene FILE as scene N (1 or 2) into a 320x200 PNG;\n"
                   "      --pages DIR is the data set's folder, the one that holds textures/ with\n"
                   "      the scene's picture pages (default: the folder above FILE's objects/);\n"
                   "      F may lie at most 100 frames outside the scene's range; --hires N draws\n"
                   "      it at N times 320x200 (N = 1, 2 or 4); --greeting LINE writes line LINE\n"
                   "      (0 to 47) of the greetings over it, as the second scene does\n");
}  // namespace
