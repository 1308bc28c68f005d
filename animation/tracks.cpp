#include "animation/tracks.h"

#include <cstring>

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

namespace {

// A track of no keys carries the last-key index -1; it is treated like a track that the file
// never filled (index 0), so nothing reads the key before key 0.
int32_t last_key_of(int32_t last_key) { return last_key < 0 ? 0 : last_key; }

// Tangents of a track of only two keys: both are the chord, scaled by the key's tension like
// the end-key rules. With zero parameters the segment is the straight line at constant speed.
void two_key_tangents(TrackKey& k0, TrackKey& k1) {
    const float t0 = 1.0f - k0.tension;
    const float t1 = 1.0f - k1.tension;
    const Vec3 d = {k1.value.x - k0.value.x, k1.value.y - k0.value.y, k1.value.z - k0.value.z};
    k0.tangent_out = {t0 * d.x, t0 * d.y, t0 * d.z};
    k1.tangent_in = {t1 * d.x, t1 * d.y, t1 * d.z};
}

// The end-key rule shared by the first and the last key, for one component.
float end_key_component(float tens, float p20, float p10, float k) {
    return (1.0f - tens) * (p20 * k + (p10 - p20 * 0.5f) * 3.0f * 0.5f + p20 * 0.5f);
}

float end_key_factor(float f20, float f10) {
    // Three keys on one frame have no spacing; they count as evenly spaced.
    if (f20 == 0.0f) return 0.0f;
    return 0.25f - f10 / (f20 * 2.0f);
}

// The tangents of one track. Returns false for a track of fewer than two keys, which ends
// its pass: it and every later track of the pass keep the tangents they were loaded with.
bool prepare_track(TrackKey* keys, int32_t last_key) {
    const int32_t n = last_key + 1;
    if (n < 2) return false;
    if (n == 2) {
        two_key_tangents(keys[0], keys[1]);
        return true;
    }
    for (int32_t i = 1; i <= n - 2; ++i) key_tangents(keys[i - 1], keys[i], keys[i + 1]);
    first_key_tangent(keys[0], keys[1], keys[2]);
    last_key_tangent(keys[n - 3], keys[n - 2], keys[n - 1]);
    return true;
}

// Moves the current index on by at most one key.
void advance_key(int32_t& cur, const TrackKey* keys, int32_t last_key) {
    if (cur <= last_key_of(last_key) && static_cast<float>(keys[cur].frame) < scene_frame) ++cur;
}

// The eased Hermite segment from key k-1 to key k, times TRACK_SCALE.
Vec3 evaluate_segment(const TrackKey& k0, const TrackKey& k1) {
    const float f0 = static_cast<float>(k0.frame);
    const float length = static_cast<float>(k1.frame) - f0;
    // A segment of zero length is at its end key.
    const float t = length == 0.0f ? 1.0f : (scene_frame - f0) / length;
    const float s = ease(t, k0.ease_from, k1.ease_to);
    const float s2 = s * s;
    const float s3 = s2 * s;
    const float h1 = 2.0f * s3 - 3.0f * s2 + 1.0f;
    const float h2 = -2.0f * s3 + 3.0f * s2;
    const float h3 = s3 - 2.0f * s2 + s;
    const float h4 = s3 - s2;
    Vec3 p;
    p.x = h1 * k0.value.x + h2 * k1.value.x + h3 * k0.tangent_out.x + h4 * k1.tangent_in.x;
    p.y = h1 * k0.value.y + h2 * k1.value.y + h3 * k0.tangent_out.y + h4 * k1.tangent_in.y;
    p.z = h1 * k0.value.z + h2 * k1.value.z + h3 * k0.tangent_out.z + h4 * k1.tangent_in.z;
    return {p.x * TRACK_SCALE, p.y * TRACK_SCALE, p.z * TRACK_SCALE};
}

Vec3 scaled(const Vec3& v) { return {v.x * TRACK_SCALE, v.y * TRACK_SCALE, v.z * TRACK_SCALE}; }

// A track of at least two keys: held past its end, otherwise its current segment.
Vec3 evaluate_keys(const TrackKey* keys, int32_t last_key, int32_t cur) {
    if (cur > last_key) return scaled(keys[last_key].value);
    return evaluate_segment(keys[cur - 1], keys[cur]);
}

}  // namespace

void key_tangents(const TrackKey& prev, TrackKey& key, const TrackKey& next) {
    const float fp = static_cast<float>(prev.frame);
    const float f = static_cast<float>(key.frame);
    const float fn = static_cast<float>(next.frame);
    const float half = (fn - fp) * 0.5f;
    float a_in, a_out;
    if (half == 0.0f) {
        // Three keys on one frame have no spacing; they count as evenly spaced.
        a_in = 1.0f;
        a_out = 1.0f;
    } else {
        a_in = (f - fp) / half;
        a_out = (fn - f) / half;
    }
    const float ca = key.continuity < 0.0f ? -key.continuity : key.continuity;
    a_in = a_in + ca - ca * a_in;
    a_out = a_out + ca - ca * a_out;
    const float tm = 0.5f * (1.0f - key.tension);
    const float cm = 1.0f - key.continuity;
    const float cp = 2.0f - cm;
    const float bm = 1.0f - key.bias;
    const float bp = 2.0f - bm;
    const float k_in_prev = tm * cm * bp * a_in;
    const float k_in_next = tm * cp * bm * a_in;
    const float k_out_prev = tm * cp * bp * a_out;
    const float k_out_next = tm * cm * bm * a_out;
    const Vec3 dp = {key.value.x - prev.value.x, key.value.y - prev.value.y,
                     key.value.z - prev.value.z};
    const Vec3 dn = {next.value.x - key.value.x, next.value.y - key.value.y,
                     next.value.z - key.value.z};
    key.tangent_in = {k_in_prev * dp.x + k_in_next * dn.x, k_in_prev * dp.y + k_in_next * dn.y,
                      k_in_prev * dp.z + k_in_next * dn.z};
    key.tangent_out = {k_out_prev * dp.x + k_out_next * dn.x,
                       k_out_prev * dp.y + k_out_next * dn.y,
                       k_out_prev * dp.z + k_out_next * dn.z};
}

void first_key_tangent(TrackKey& k0, const TrackKey& k1, const TrackKey& k2) {
    const float f0 = static_cast<float>(k0.frame);
    const float f20 = static_cast<float>(k2.frame) - f0;
    const float f10 = static_cast<float>(k1.frame) - f0;
    const float k = end_key_factor(f20, f10);
    const float tens = k0.tension;
    k0.tangent_out = {
        end_key_component(tens, k2.value.x - k0.value.x, k1.value.x - k0.value.x, k),
        end_key_component(tens, k2.value.y - k0.value.y, k1.value.y - k0.value.y, k),
        end_key_component(tens, k2.value.z - k0.value.z, k1.value.z - k0.value.z, k)};
}

void last_key_tangent(const TrackKey& k_n2, const TrackKey& k_n1, TrackKey& k_n) {
    const float fn = static_cast<float>(k_n.frame);
    const float f20 = fn - static_cast<float>(k_n2.frame);
    const float f10 = fn - static_cast<float>(k_n1.frame);
    const float k = end_key_factor(f20, f10);
    const float tens = k_n.tension;
    k_n.tangent_in = {
        end_key_component(tens, k_n.value.x - k_n2.value.x, k_n.value.x - k_n1.value.x, k),
        end_key_component(tens, k_n.value.y - k_n2.value.y, k_n.value.y - k_n1.value.y, k),
        end_key_component(tens, k_n.value.z - k_n2.value.z, k_n.value.z - k_n1.value.z, k)};
}

void prepare_camera_tracks() {
    if (!prepare_track(camera_track, camera_last_key)) return;
    prepare_track(target_track, target_last_key);
}

void prepare_object_tracks() {
    for (int i = 0; i < object_count; ++i)
        if (!prepare_track(object_tracks[i], object_last_key[i])) return;
}

void prepare_light_tracks() {
    for (int i = 0; i < light_count; ++i)
        if (!prepare_track(light_tracks[i], light_last_key[i])) return;
}

void start_tracks() {
    prepare_camera_tracks();
    prepare_object_tracks();
    prepare_light_tracks();
    camera_cur_key = 1;
    target_cur_key = 1;
    for (int32_t i = 0; i < light_count; ++i) light_cur_key[i] = 1;
    for (int32_t i = 0; i < object_count; ++i) object_cur_key[i] = 1;
}

float ease(float t, float a, float b) {
    const float s = a + b;
    if (s == 0.0f) return t;
    if (s > 1.0f) {
        a = a / s;
        b = b / s;
    }
    const float k = 1.0f / (2.0f - a - b);
    // An ease of 0 has no quadratic range: the linear middle part continues there instead of
    // dividing by zero.
    if (t < a && a != 0.0f) return (k / a) * (t * t);
    if (t < 1.0f - b || b == 0.0f) return k * (2.0f * t - a);
    const float u = 1.0f - t;
    return 1.0f - (k / b) * (u * u);
}

void interpolate_camera() {
    if (last_key_of(camera_last_key) == 0)
        camera_eye = scaled(camera_track[0].value);
    else
        camera_eye = evaluate_keys(camera_track, camera_last_key, camera_cur_key);
    if (last_key_of(target_last_key) == 0)
        camera_target = scaled(target_track[0].value);
    else
        camera_target = evaluate_keys(target_track, target_last_key, target_cur_key);
}

void interpolate_objects() {
    for (int i = 0; i < object_count; ++i) {
        const int32_t last_key = last_key_of(object_last_key[i]);
        if (last_key == 0)
            object_position[i] = scene_objects[i].centre;
        else
            object_position[i] = evaluate_keys(object_tracks[i], last_key, object_cur_key[i]);
    }
}

void interpolate_lights() {
    for (int i = 0; i < light_count; ++i) {
        const uint16_t v = light_vertex[i];
        const int32_t last_key = last_key_of(light_last_key[i]);
        if (last_key == 0)
            view_vertices[v] = scene_vertices[v];
        else
            view_vertices[v] = evaluate_keys(light_tracks[i], last_key, light_cur_key[i]);
    }
}

void update_animation() {
    advance_key(camera_cur_key, camera_track, camera_last_key);
    advance_key(target_cur_key, target_track, target_last_key);
    interpolate_camera();
    camera_roll = 0.0f;
    for (int i = 0; i < object_count; ++i)
        advance_key(object_cur_key[i], object_tracks[i], object_last_key[i]);
    interpolate_objects();
    for (int i = 0; i < light_count; ++i)
        advance_key(light_cur_key[i], light_tracks[i], light_last_key[i]);
    interpolate_lights();
}

void reset_tracks_state() {
    camera_cur_key = target_cur_key = 0;
    std::memset(object_cur_key, 0, sizeof object_cur_key);
    std::memset(light_cur_key, 0, sizeof light_cur_key);
    scene_frame = 0;
    std::memset(&camera_eye, 0, sizeof camera_eye);
    std::memset(&camera_target, 0, sizeof camera_target);
    camera_roll = 0;
    std::memset(object_position, 0, sizeof object_position);
}
