// lumo-inspect track FILE [--scene-number N] --frames LIST [--view]
//
// Loads and prepares the scene, does the scene player's set-up (the three tangent passes, the
// face normals, every current-key index at 1), then for each frame of LIST (comma-separated,
// in the order given) sets scene_frame, runs update_animation and prints one JSON line:
//   {"frame": F, "camera_eye": [x, y, z], "camera_target": [...], "camera_roll": R,
//    "object_position": [[x, y, z], ...], "light_position": [[x, y, z], ...],
//    "camera_cur_key": K, "target_cur_key": K, "object_cur_key": [...], "light_cur_key": [...]}
// light_position is each light's world position as update_animation leaves it.
// With --view, transform_scene and scale_view_depth follow (depth_scale 1/156 for scene 1,
// 1/286 for scene 2) and the line also carries "view_vertices" (every vertex) and
// "face_facing" (every face; null for the faces outside every object, which get no value).
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "animation/tracks.h"
#include "animation/transforms.h"
#include "assets/scene_model.h"
#include "assets/scene_prepare.h"
#include "assets/scene_reader.h"
#include "tools/inspect/inspect.h"

namespace {
const char* const USAGE = "FILE [--scene-number N] --frames LIST [--view]";

bool parse_frames(const char* text, std::vector<float>& frames) {
    const char* p = text;
    while (*p) {
        char* end = nullptr;
        const float f = std::strtof(p, &end);
        if (end == p || !std::isfinite(f)) return false;
        frames.push_back(f);
        p = end;
        if (*p == ',') {
            ++p;
            if (!*p) return false;
        } else if (*p) {
            return false;
        }
    }
    return !frames.empty();
}

void append_ints(std::string& out, const int32_t* values, int count) {
    out += '[';
    for (int i = 0; i < count; ++i) {
        if (i) out += ", ";
        out += std::to_string(values[i]);
    }
    out += ']';
}

int run_track(int argc, char** argv) {
    const char* file = nullptr;
    const char* frame_list = nullptr;
    int number = 1;
    bool view = false;
    const InspectOption options[] = {
        inspect_int("--scene-number", &number, 1, 2, "the scene number is 1 or 2, not"),
        inspect_text("--frames", &frame_list, true),
        inspect_flag("--view", &view),
    };
    if (!inspect_parse_args(argc, argv, options, &file)) return 2;
    std::vector<float> frames;
    if (!parse_frames(frame_list, frames)) {
        std::fprintf(stderr, "lumo-inspect track: bad frame list '%s'\n", frame_list);
        return 2;
    }

    char resolved[PATH_MAX];
    if (!inspect_input_file("track", file, resolved)) return 1;

    inspect_start_machine(".");
    build_sine_tables();
    scene_number = static_cast<uint8_t>(number);
    load_scene(resolved);
    if (!inspect_scene_found("track", file)) return 1;
    prepare_scene();
    depth_scale = number == 2 ? 1.0f / 286.0f : 1.0f / 156.0f;

    // The scene player's set-up.
    start_tracks();
    compute_face_normals();

    // Faces that some object owns; the others get no facing value.
    std::vector<bool> mesh_face(total_faces, false);
    for (int i = 0; i < object_count; ++i)
        for (int f = scene_objects[i].first_face; f < scene_objects[i].end_face && f < total_faces; ++f)
            mesh_face[f] = true;

    std::string out;
    for (float f : frames) {
        scene_frame = f;
        update_animation();
        out = "{\"frame\": " + json_float(f) + ", \"camera_eye\": ";
        append_vec(out, camera_eye);
        out += ", \"camera_target\": ";
        append_vec(out, camera_target);
        out += ", \"camera_roll\": " + json_float(camera_roll) + ", \"object_position\": [";
        for (int i = 0; i < object_count; ++i) {
            if (i) out += ", ";
            append_vec(out, object_position[i]);
        }
        out += "], \"light_position\": [";
        for (int i = 0; i < light_count; ++i) {
            if (i) out += ", ";
            append_vec(out, view_vertices[light_vertex[i]]);
        }
        out += "], \"camera_cur_key\": " + std::to_string(camera_cur_key) +
               ", \"target_cur_key\": " + std::to_string(target_cur_key) + ", \"object_cur_key\": ";
        append_ints(out, object_cur_key, object_count);
        out += ", \"light_cur_key\": ";
        append_ints(out, light_cur_key, light_count);
        if (view) {
            transform_scene();
            scale_view_depth();
            out += ", \"view_vertices\": [";
            for (int v = 0; v < total_vertices; ++v) {
                if (v) out += ", ";
                append_vec(out, view_vertices[v]);
            }
            out += "], \"face_facing\": [";
            for (int fc = 0; fc < total_faces; ++fc) {
                if (fc) out += ", ";
                out += mesh_face[fc] ? json_float(face_facing[fc]) : "null";
            }
            out += ']';
        }
        out += "}\n";
        std::fputs(out.c_str(), stdout);
    }
    return 0;
}

InspectCommand reg("track", USAGE, run_track,
                   "      evaluates the tracks of the scene FILE at each frame of LIST (numbers\n"
                   "      separated by commas) and prints one JSON line a frame; --view adds the\n"
                   "      view-space vertices\n");
}  // namespace
