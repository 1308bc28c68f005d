// Keyframe tracks: Kochanek-Bartels tangents, eased Hermite segments, one key advance per frame.
#pragma once

#include <cstdint>

#include "assets/scene_model.h"

// Every position this pass outputs from a key is the key's value times this.
constexpr float TRACK_SCALE = 1000.0f;

// Current-key indices: k means the segment from key k-1 to key k; above the last key, held.
extern int32_t camera_cur_key;
extern int32_t target_cur_key;
extern int32_t object_cur_key[MAX_OBJECTS];
extern int32_t light_cur_key[MAX_LIGHTS];

// The animation frame, fractional, in the scene file's frame numbers (set by the scene player).
extern float scene_frame;

// Outputs, written by update_animation every frame. The lights' world positions go into
// view_vertices[light_vertex[i]] (animation/transforms.h).
extern Vec3 camera_eye;
extern Vec3 camera_target;
extern float camera_roll;
extern Vec3 object_position[MAX_OBJECTS];

// Tangent set-up, once per scene, in this order.
void prepare_camera_tracks();
void prepare_object_tracks();
void prepare_light_tracks();
// The scene player's start of the tracks: the three tangent passes, then every current-key
// index at 1.
void start_tracks();

// Both tangents of an interior key from its neighbours.
void key_tangents(const TrackKey& prev, TrackKey& key, const TrackKey& next);
// tangent_out of k0 from the first three keys.
void first_key_tangent(TrackKey& k0, const TrackKey& k1, const TrackKey& k2);
// tangent_in of k_n from the last three keys.
void last_key_tangent(const TrackKey& k_n2, const TrackKey& k_n1, TrackKey& k_n);

float ease(float t, float ease_from, float ease_to);

// Once per frame: advances every track and evaluates the eye, target, objects and lights.
void update_animation();
void interpolate_camera();
void interpolate_objects();
void interpolate_lights();

// For the show run again from its start: the keys reached and the positions, as a fresh process has them.
void reset_tracks_state();
