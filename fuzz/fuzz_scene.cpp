// Any file through load_scene and prepare_scene: nothing may be written outside the scene
// model's tables, and what the reader leaves must stay inside them for the players and the
// renderer (counts within the capacities, ranges and indices within the tables).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_input.h"
#include "assets/scene_model.h"
#include "assets/scene_prepare.h"
#include "assets/scene_reader.h"

namespace {
// Each input is written to a file, loaded and prepared into the global scene tables, and what is
// left there is then compared with the tables' limits. The first comparison that fails names
// itself on stderr and aborts, which the fuzzer takes as a crash on that input.
void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "fuzz_scene: %s\n", what);
    std::abort();
}

// The counts are checked first because the loops below use them as bounds; with a count past its
// capacity this checker would itself read outside a table.
void check_model() {
    check(object_count <= MAX_OBJECTS, "object_count");
    check(total_vertices <= MAX_VERTICES, "total_vertices");
    check(total_faces <= MAX_FACES, "total_faces");
    check(light_count <= MAX_LIGHTS, "light_count");
    check(node_count >= 0 && node_count <= MAX_NODES, "node_count");
    for (int i = 0; i < object_count; ++i) {
        const SceneObject& o = scene_objects[i];
        // The end is one past the last element: first 10 with count 5 must give 15, and an end
        // equal to the capacity is still in range.
        check(o.end_vertex == o.first_vertex + o.vertex_count && o.end_vertex <= MAX_VERTICES, "vertex range");
        check(o.end_face == o.first_face + o.face_count && o.end_face <= MAX_FACES, "face range");
    }
    for (int f = 0; f < total_faces; ++f)
        for (int k = 0; k < 3; ++k) check(scene_faces[f].v[k] < MAX_VERTICES, "face index");
    // Stricter than the face corners above: a light must name a vertex in use, not just a slot of
    // the table.
    for (int i = 0; i < light_count; ++i) check(light_vertex[i] < total_vertices, "light vertex");
    for (int i = 0; i < node_count; ++i) {
        const SceneNode& n = scene_nodes[i];
        if (n.kind == NODE_MESH) check(n.index < MAX_OBJECTS, "mesh node");
        if (n.kind == NODE_LIGHT) check(n.index < MAX_LIGHTS, "light node");
    }
    // A last key is an index, not a count, so -1 passes and the highest value is MAX_KEYS - 1.
    check(camera_last_key >= -1 && camera_last_key < MAX_KEYS, "camera_last_key");
    check(target_last_key >= -1 && target_last_key < MAX_KEYS, "target_last_key");
    for (int i = 0; i < MAX_OBJECTS; ++i) check(object_last_key[i] >= -1 && object_last_key[i] < MAX_KEYS, "object key");
    for (int i = 0; i < MAX_LIGHTS; ++i) check(light_last_key[i] >= -1 && light_last_key[i] < MAX_KEYS, "light key");
    for (int v = 0; v < total_vertices; ++v)
        check(map_coords[v].u >= 0 && map_coords[v].u <= 320 && map_coords[v].v >= 0 && map_coords[v].v <= 200,
              "mapping");
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* path = write_fuzz_input("scene", data, size);
    if (!path) return 0;

    // The low bit of the last byte picks the scene, so one corpus covers both: 6 gives scene 1, 7
    // gives scene 2, and an empty input scene 1.
    scene_number = size > 0 ? static_cast<uint8_t>(1 + (data[size - 1] & 1)) : 1;
    load_scene(path);
    prepare_scene();
    check_model();
    return 0;
}
