#include "animation/tracks.h"

#include "animation/transforms.h"

int32_t camera_cur_key;
int32_t target_cur_key;
int32_t object_cur_key[MAX_OBJECTS];
int32_t light_cur_key[MAX_LIGHTS];
float scene_frame;
Vec3 camera_eye;
Vec3 camera_target;
float camera_roll;
Vec3 object_position[MAX_OBJECTS];

// Not built yet.
void prepare_camera_tracks() {}
void prepare_object_tracks() {}
void prepare_light_tracks() {}
void key_tangents(const TrackKey&, TrackKey&, const TrackKey&) {}
void first_key_tangent(TrackKey&, const TrackKey&, const TrackKey&) {}
void last_key_tangent(const TrackKey&, const TrackKey&, TrackKey&) {}
float ease(float t, float, float) { return t; }
void update_animation() {}
void interpolate_camera() {}
void interpolate_objects() {}
void interpolate_lights() {}
