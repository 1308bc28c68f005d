// lumo-inspect scene FILE [--scene-number N]
//
// Runs load_scene and prepare_scene (scene_number N, 1 when not given) and prints the scene
// model as one JSON object:
//   {"file": F, "scene_number": N, "object_count": .., "total_vertices": .., "total_faces": ..,
//    "last_face": .., "light_count": .., "node_count": .., "first_frame": .., "frame_span": ..,
//    "objects": [{"name", "first_vertex", "end_vertex", "vertex_count", "first_face", "end_face",
//                 "face_count", "centre": [x, y, z]}, ...],
//    "faces": [{"v": [a, b, c], "kind": K, "page": P}, ...],
//    "vertices": [[x, y, z], ...], "map_coords": [[u, v], ...],
//    "lights": [{"vertex": I}, ...],
//    "nodes": [{"kind": "camera"|"target"|"mesh"|"light"|"none", "index": I}, ...],
//    "tracks": {"camera": T, "target": T, "objects": [T, ...], "lights": [T, ...]}}
// with T = {"last_key": L, "keys": [{"frame": F, "value": [x, y, z]}, ...]} (keys 0..L).
// A file that can't be opened ends with the reader's message and exit status 1; a folder, a FIFO
// or another path that is no regular file with one line on stderr naming it, status 1. A file in
// which the reader found nothing (no object, light or node) prints its empty model, then that
// line, status 1.
#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "assets/scene_model.h"
#include "assets/scene_prepare.h"
#include "assets/scene_reader.h"
#include "tools/inspect/inspect.h"

namespace {
const char* const USAGE = "FILE [--scene-number N]";

void append_track(std::string& out, const TrackKey* track, int32_t last_key) {
    out += "{\"last_key\": " + std::to_string(last_key) + ", \"keys\": [";
    for (int32_t k = 0; k <= last_key && k < MAX_KEYS; ++k) {
        if (k) out += ", ";
        out += "{\"frame\": " + std::to_string(track[k].frame) + ", \"value\": ";
        append_vec(out, track[k].value);
        out += '}';
    }
    out += "]}";
}

const char* node_kind_name(uint8_t kind) {
    switch (kind) {
        case NODE_CAMERA: return "camera";
        case NODE_TARGET: return "target";
        case NODE_MESH: return "mesh";
        case NODE_LIGHT: return "light";
        default: return "none";
    }
}

int run_scene(int argc, char** argv) {
    const char* file = nullptr;
    int number = 1;
    const InspectOption options[] = {inspect_int("--scene-number", &number, 0, 255, "bad scene number")};
    if (!inspect_parse_args(argc, argv, options, &file)) return 2;

    // A missing file gets the reader's own message; one that is there but is no file is named here.
    struct stat st;
    char resolved[PATH_MAX];
    if (::stat(file, &st) == 0 && !inspect_input_file("scene", file, resolved)) return 1;
    const std::filesystem::path path = std::filesystem::absolute(file).lexically_normal();
    inspect_start_machine(path.parent_path().c_str());
    scene_number = static_cast<uint8_t>(number);
    load_scene(path.c_str());
    prepare_scene();

    std::string out = "{\"file\": " + json_string(path.c_str());
    out += ", \"scene_number\": " + std::to_string(scene_number);
    out += ", \"object_count\": " + std::to_string(object_count);
    out += ", \"total_vertices\": " + std::to_string(total_vertices);
    out += ", \"total_faces\": " + std::to_string(total_faces);
    out += ", \"last_face\": " + std::to_string(last_face);
    out += ", \"light_count\": " + std::to_string(light_count);
    out += ", \"node_count\": " + std::to_string(node_count);
    out += ", \"first_frame\": " + std::to_string(first_frame);
    out += ", \"frame_span\": " + json_float(frame_span);

    out += ",\n \"objects\": [";
    for (int i = 0; i < object_count; ++i) {
        const SceneObject& o = scene_objects[i];
        char name[sizeof o.name + 1];
        std::memcpy(name, o.name, sizeof o.name);
        name[sizeof o.name] = '\0';
        if (i) out += ",\n  ";
        out += "{\"name\": " + json_string(name);
        out += ", \"first_vertex\": " + std::to_string(o.first_vertex);
        out += ", \"end_vertex\": " + std::to_string(o.end_vertex);
        out += ", \"vertex_count\": " + std::to_string(o.vertex_count);
        out += ", \"first_face\": " + std::to_string(o.first_face);
        out += ", \"end_face\": " + std::to_string(o.end_face);
        out += ", \"face_count\": " + std::to_string(o.face_count);
        out += ", \"centre\": ";
        append_vec(out, o.centre);
        out += '}';
    }

    out += "],\n \"faces\": [";
    for (int f = 0; f < total_faces; ++f) {
        const SceneFace& face = scene_faces[f];
        if (f) out += ", ";
        out += "{\"v\": [" + std::to_string(face.v[0]) + ", " + std::to_string(face.v[1]) + ", " +
               std::to_string(face.v[2]) + "], \"kind\": " + std::to_string(face.kind) +
               ", \"page\": " + std::to_string(face.page) + '}';
    }

    out += "],\n \"vertices\": [";
    for (int v = 0; v < total_vertices; ++v) {
        if (v) out += ", ";
        append_vec(out, scene_vertices[v]);
    }
    out += "],\n \"map_coords\": [";
    for (int v = 0; v < total_vertices; ++v) {
        if (v) out += ", ";
        out += '[' + std::to_string(map_coords[v].u) + ", " + std::to_string(map_coords[v].v) + ']';
    }

    out += "],\n \"lights\": [";
    for (int i = 0; i < light_count; ++i) {
        if (i) out += ", ";
        out += "{\"vertex\": " + std::to_string(light_vertex[i]) + '}';
    }
    out += "],\n \"nodes\": [";
    for (int i = 0; i < node_count; ++i) {
        if (i) out += ", ";
        out += "{\"kind\": \"" + std::string(node_kind_name(scene_nodes[i].kind)) + "\"";
        if (scene_nodes[i].kind == NODE_MESH || scene_nodes[i].kind == NODE_LIGHT)
            out += ", \"index\": " + std::to_string(scene_nodes[i].index);
        out += '}';
    }

    out += "],\n \"tracks\": {\"camera\": ";
    append_track(out, camera_track, camera_last_key);
    out += ",\n  \"target\": ";
    append_track(out, target_track, target_last_key);
    out += ",\n  \"objects\": [";
    for (int i = 0; i < object_count; ++i) {
        if (i) out += ",\n   ";
        append_track(out, object_tracks[i], object_last_key[i]);
    }
    out += "],\n  \"lights\": [";
    for (int i = 0; i < light_count; ++i) {
        if (i) out += ",\n   ";
        append_track(out, light_tracks[i], light_last_key[i]);
    }
    out += "]}}\n";
    std::fputs(out.c_str(), stdout);
    return inspect_scene_found("scene", file) ? 0 : 1;
}

InspectCommand reg("scene", USAGE, run_scene,
                   "      reads the scene FILE as the show does (scene number N picks the pages,\n"
                   "      1 when not given) and prints the whole scene model as JSON\n");
}  // namespace
