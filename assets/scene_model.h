// The scene model: fixed tables that hold one 3D scene at a time.
#pragma once

#include <cstdint>

constexpr int MAX_OBJECTS = 50;
constexpr int MAX_VERTICES = 9000;
constexpr int MAX_FACES = 9000;
constexpr int MAX_LIGHTS = 75;
constexpr int MAX_KEYS = 100;

struct Vec3 {
    float x, y, z;
};

struct SceneObject {
    uint16_t first_vertex;
    uint16_t end_vertex;
    uint16_t vertex_count;
    uint16_t first_face;
    uint16_t end_face;
    uint16_t face_count;
    Vec3 centre;
    char name[20];
};

constexpr uint8_t FACE_TRIANGLE = 3;
constexpr uint8_t FACE_LIGHT = 6;

struct SceneFace {
    uint16_t v[3];
    uint8_t kind;
    uint8_t page;
};

struct MapCoord {
    int16_t u, v;
};

struct TrackKey {
    Vec3 value;
    uint16_t frame;
    Vec3 tangent_in;
    Vec3 tangent_out;
    float tension, continuity, bias, ease_to, ease_from;
};

extern SceneObject scene_objects[MAX_OBJECTS];
extern uint16_t object_count;
extern Vec3 scene_vertices[MAX_VERTICES];
extern uint16_t total_vertices;
extern SceneFace scene_faces[MAX_FACES];
extern uint16_t total_faces;
extern uint16_t last_face;
extern MapCoord map_coords[MAX_VERTICES];

extern uint16_t light_count;
extern uint16_t light_vertex[MAX_LIGHTS];

extern TrackKey camera_track[MAX_KEYS];
extern int32_t camera_last_key;
extern TrackKey target_track[MAX_KEYS];
extern int32_t target_last_key;
extern TrackKey object_tracks[MAX_OBJECTS][MAX_KEYS];
extern int32_t object_last_key[MAX_OBJECTS];
extern TrackKey light_tracks[MAX_LIGHTS][MAX_KEYS];
extern int32_t light_last_key[MAX_LIGHTS];

extern uint16_t first_frame;
extern float frame_span;

extern uint8_t scene_number;

// The reader's map from keyframer node numbers to what they drive.
constexpr uint8_t NODE_CAMERA = 0;
constexpr uint8_t NODE_TARGET = 1;
constexpr uint8_t NODE_MESH = 2;
constexpr uint8_t NODE_LIGHT = 3;
// A mesh or light that did not fit into the tables: it keeps its node number, so that the
// nodes after it still find their own entries, and drives nothing.
constexpr uint8_t NODE_NONE = 4;
struct SceneNode {
    uint8_t kind;
    uint16_t index;
};
// Room for every object and light that the tables can hold, and for cameras (two nodes each)
// and meshes without a face list beside them. Nodes beyond it are dropped, and a keyframer
// node number at or beyond node_count drives nothing.
constexpr int MAX_NODES = 256;
extern SceneNode scene_nodes[MAX_NODES];
extern int32_t node_count;

// For the show run again from its start: the scene, its tracks and nodes, as a fresh process has them.
void reset_scene_model_state();
