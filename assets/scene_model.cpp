/*
 * Holds one scene in fixed tables, which load_scene fills through its chunk handlers before
 * prepare_scene assigns the pages. Objects refer to ranges of the shared vertex and face tables by
 * index, so tables and counts belong together. A load restarts the counts but leaves old entries
 * in place; reset_scene_model_state clears both.
 */
#include "assets/scene_model.h"

#include <cstring>

SceneObject scene_objects[MAX_OBJECTS];
uint16_t object_count;
Vec3 scene_vertices[MAX_VERTICES];
uint16_t total_vertices;
SceneFace scene_faces[MAX_FACES];
uint16_t total_faces;
// load_scene sets this to total_faces - 1, which wraps to 65535 for a scene without faces.
uint16_t last_face;
// Parallel to scene_vertices: entry i maps vertex i.
MapCoord map_coords[MAX_VERTICES];

uint16_t light_count;
uint16_t light_vertex[MAX_LIGHTS];

TrackKey camera_track[MAX_KEYS];
// An index, not a count: three keys give 2, and an empty track gives -1.
int32_t camera_last_key;
TrackKey target_track[MAX_KEYS];
int32_t target_last_key;
TrackKey object_tracks[MAX_OBJECTS][MAX_KEYS];
int32_t object_last_key[MAX_OBJECTS];
TrackKey light_tracks[MAX_LIGHTS][MAX_KEYS];
int32_t light_last_key[MAX_LIGHTS];

uint16_t first_frame;
float frame_span;

uint8_t scene_number;

SceneNode scene_nodes[MAX_NODES];
int32_t node_count;

void reset_scene_model_state() {
    std::memset(scene_objects, 0, sizeof scene_objects);
    object_count = 0;
    std::memset(scene_vertices, 0, sizeof scene_vertices);
    total_vertices = 0;
    std::memset(scene_faces, 0, sizeof scene_faces);
    total_faces = last_face = 0;
    std::memset(map_coords, 0, sizeof map_coords);
    light_count = 0;
    std::memset(light_vertex, 0, sizeof light_vertex);
    std::memset(camera_track, 0, sizeof camera_track);
    camera_last_key = 0;
    std::memset(target_track, 0, sizeof target_track);
    target_last_key = 0;
    std::memset(object_tracks, 0, sizeof object_tracks);
    std::memset(object_last_key, 0, sizeof object_last_key);
    std::memset(light_tracks, 0, sizeof light_tracks);
    std::memset(light_last_key, 0, sizeof light_last_key);
    first_frame = 0;
    frame_span = 0;
    scene_number = 0;
    std::memset(scene_nodes, 0, sizeof scene_nodes);
    node_count = 0;
}
