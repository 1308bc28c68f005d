/*
 * Storage for the current scene: load_scene resets the counts and refills the tables, so entries
 * past a count can still hold an earlier scene's data.
 */
#include "assets/scene_model.h"

SceneObject scene_objects[MAX_OBJECTS];
uint16_t object_count;
Vec3 scene_vertices[MAX_VERTICES];
uint16_t total_vertices;
SceneFace scene_faces[MAX_FACES];
uint16_t total_faces;
uint16_t last_face;
MapCoord map_coords[MAX_VERTICES];

uint16_t light_count;
uint16_t light_vertex[MAX_LIGHTS];

TrackKey camera_track[MAX_KEYS];
// An index, not a count: a track of five keys stores 4.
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
