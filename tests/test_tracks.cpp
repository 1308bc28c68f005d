// Keyframe tracks: tangents, ease, key advance and evaluation, on tracks written straight into
// the scene model. lib3ds serves as the oracle for the interior tangents and for the eased
// Hermite evaluation of a segment.
#include <gtest/gtest.h>
#include <lib3ds/ease.h>
#include <lib3ds/tracks.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "animation/tracks.h"
#include "animation/transforms.h"
#include "assets/scene_model.h"
#include "assets/scene_reader.h"
#include "support/shared_testdata.h"
#include "support/test_machine.h"

namespace {

struct KeySpec {
    uint16_t frame;
    Vec3 value;
    float tension = 0, continuity = 0, bias = 0, ease_to = 0, ease_from = 0;
};

void clear_scene() {
    std::memset(scene_objects, 0, sizeof scene_objects);
    std::memset(scene_vertices, 0, sizeof scene_vertices);
    std::memset(camera_track, 0, sizeof camera_track);
    std::memset(target_track, 0, sizeof target_track);
    std::memset(object_tracks, 0, sizeof object_tracks);
    std::memset(light_tracks, 0, sizeof light_tracks);
    std::memset(object_last_key, 0, sizeof object_last_key);
    std::memset(light_last_key, 0, sizeof light_last_key);
    std::memset(view_vertices, 0, sizeof view_vertices);
    camera_last_key = target_last_key = 0;
    object_count = light_count = total_vertices = total_faces = 0;
}

// Fills a track as the reader does: values and frames as given, both tangents zero.
void fill_track(TrackKey* keys, int32_t& last_key, const std::vector<KeySpec>& wanted) {
    for (size_t i = 0; i < wanted.size(); ++i) {
        TrackKey& k = keys[i];
        k = TrackKey{};
        k.value = wanted[i].value;
        k.frame = wanted[i].frame;
        k.tension = wanted[i].tension;
        k.continuity = wanted[i].continuity;
        k.bias = wanted[i].bias;
        k.ease_to = wanted[i].ease_to;
        k.ease_from = wanted[i].ease_from;
    }
    last_key = static_cast<int32_t>(wanted.size()) - 1;
}

void frame(float f) {
    scene_frame = f;
    update_animation();
}

bool is_zero(const Vec3& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }
bool is_finite(const Vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

testing::AssertionResult vec_near(const Vec3& a, const Vec3& b, float tol) {
    if (std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs ("
                                       << b.x << ", " << b.y << ", " << b.z << "), tolerance "
                                       << tol;
}
#define EXPECT_VEC_NEAR(a, b, tol) EXPECT_TRUE(vec_near((a), (b), (tol)))
#define EXPECT_VEC_EQ(a, b) EXPECT_TRUE(vec_near((a), (b), 0.0f))

Vec3 times(const Vec3& v, float s) { return {v.x * s, v.y * s, v.z * s}; }

// A lib3ds position track with the same keys, parameters and (optionally) tangents.
struct Lib3dsTrack {
    Lib3dsLin3Track track{};
    ~Lib3dsTrack() { lib3ds_lin3_track_free_keys(&track); }
    Lib3dsLin3Key* key(int i) {
        Lib3dsLin3Key* k = track.keyL;
        while (i-- > 0) k = k->next;
        return k;
    }
};

Lib3dsLin3Key make_lib3ds_key(const TrackKey& k) {
    Lib3dsLin3Key out{};
    out.tcb.frame = k.frame;
    out.tcb.tens = k.tension;
    out.tcb.cont = k.continuity;
    out.tcb.bias = k.bias;
    out.tcb.ease_to = k.ease_to;
    out.tcb.ease_from = k.ease_from;
    out.value[0] = k.value.x;
    out.value[1] = k.value.y;
    out.value[2] = k.value.z;
    return out;
}

}  // namespace

// ---- Tangents ------------------------------------------------------------------------------

struct InteriorCase {
    KeySpec prev, key, next;
};

TEST(KeyTangents, InteriorKeysMatchLib3dsKochanekBartels) {
    const InteriorCase cases[] = {
        {{0, {0, 0, 0}}, {10, {1, 2, 0}}, {20, {3, 1, 1}}},
        {{0, {0, 0, 0}}, {4, {1, 2, 0}}, {30, {3, -1, 5}}},
        {{5, {1, 1, 1}}, {6, {-2, 3, 0.5f}}, {40, {0, 0, 9}}, },
        {{0, {0, 0, 0}}, {10, {1, 2, 0}, 0.5f, 0, 0}, {20, {3, 1, 1}}},
        {{0, {0, 0, 0}}, {10, {1, 2, 0}, 0, 0.7f, 0}, {25, {3, 1, 1}}},
        {{0, {0, 0, 0}}, {10, {1, 2, 0}, 0, -0.4f, 0}, {25, {3, 1, 1}}},
        {{0, {0, 0, 0}}, {13, {1, 2, 0}, 0, 0, 0.8f}, {25, {3, 1, 1}}},
        {{2, {4, 0, -1}}, {13, {1, 2, 0}, -0.3f, 0.25f, -0.6f}, {21, {3, 1, 1}}},
    };
    for (const InteriorCase& c : cases) {
        TrackKey keys[3];
        int32_t last = 0;
        fill_track(keys, last, {c.prev, c.key, c.next});
        key_tangents(keys[0], keys[1], keys[2]);

        Lib3dsLin3Key p = make_lib3ds_key(keys[0]);
        Lib3dsLin3Key k = make_lib3ds_key(keys[1]);
        Lib3dsLin3Key n = make_lib3ds_key(keys[2]);
        lib3ds_lin3_key_setup(&p, nullptr, &k, nullptr, &n);
        SCOPED_TRACE(testing::Message() << "key at frame " << c.key.frame);
        EXPECT_FLOAT_EQ(keys[1].tangent_in.x, k.ds[0]);
        EXPECT_FLOAT_EQ(keys[1].tangent_in.y, k.ds[1]);
        EXPECT_FLOAT_EQ(keys[1].tangent_in.z, k.ds[2]);
        EXPECT_FLOAT_EQ(keys[1].tangent_out.x, k.dd[0]);
        EXPECT_FLOAT_EQ(keys[1].tangent_out.y, k.dd[1]);
        EXPECT_FLOAT_EQ(keys[1].tangent_out.z, k.dd[2]);
        // The neighbours' tangents are not touched.
        EXPECT_TRUE(is_zero(keys[0].tangent_in) && is_zero(keys[0].tangent_out));
        EXPECT_TRUE(is_zero(keys[2].tangent_in) && is_zero(keys[2].tangent_out));
    }
}

TEST(KeyTangents, ZeroParametersGiveTheFrameWeightedChord) {
    const InteriorCase cases[] = {
        {{0, {0, 0, 0}}, {10, {1, 2, 0}}, {20, {3, 1, 1}}},
        {{0, {0, 0, 0}}, {4, {1, 2, 0}}, {30, {3, -1, 5}}},
        {{100, {7, 1, -2}}, {180, {1, 2, 0}}, {190, {-3, 4, 6}}},
    };
    for (const InteriorCase& c : cases) {
        TrackKey keys[3];
        int32_t last = 0;
        fill_track(keys, last, {c.prev, c.key, c.next});
        key_tangents(keys[0], keys[1], keys[2]);
        const float span = static_cast<float>(c.next.frame - c.prev.frame);
        const float w_in = static_cast<float>(c.key.frame - c.prev.frame) / span;
        const float w_out = static_cast<float>(c.next.frame - c.key.frame) / span;
        const Vec3 chord = {c.next.value.x - c.prev.value.x, c.next.value.y - c.prev.value.y,
                            c.next.value.z - c.prev.value.z};
        EXPECT_VEC_NEAR(keys[1].tangent_in, times(chord, w_in), 1e-5f);
        EXPECT_VEC_NEAR(keys[1].tangent_out, times(chord, w_out), 1e-5f);
    }
}

TEST(KeyTangents, EndKeysWithZeroParameters) {
    // tangent_out of key 0 = 1.5 (P1 - P0) - (P2 - P0) f10 / (2 f20), and its mirror for the last.
    TrackKey keys[3];
    int32_t last = 0;
    fill_track(keys, last, {{0, {0, 0, 0}}, {10, {2, 4, -1}}, {40, {5, 1, 3}}});
    first_key_tangent(keys[0], keys[1], keys[2]);
    last_key_tangent(keys[0], keys[1], keys[2]);
    const float f10 = 10, f20 = 40;
    EXPECT_NEAR(keys[0].tangent_out.x, 1.5f * 2 - 5 * f10 / (2 * f20), 1e-5f);
    EXPECT_NEAR(keys[0].tangent_out.y, 1.5f * 4 - 1 * f10 / (2 * f20), 1e-5f);
    EXPECT_NEAR(keys[0].tangent_out.z, 1.5f * -1 - 3 * f10 / (2 * f20), 1e-5f);
    // Last key: f10 = 40 - 10 = 30, p10 = P2 - P1, p20 = P2 - P0.
    const float g10 = 30;
    EXPECT_NEAR(keys[2].tangent_in.x, 1.5f * 3 - 5 * g10 / (2 * f20), 1e-5f);
    EXPECT_NEAR(keys[2].tangent_in.y, 1.5f * -3 - 1 * g10 / (2 * f20), 1e-5f);
    EXPECT_NEAR(keys[2].tangent_in.z, 1.5f * 4 - 3 * g10 / (2 * f20), 1e-5f);
    // Each rule writes only its own tangent.
    EXPECT_TRUE(is_zero(keys[0].tangent_in));
    EXPECT_TRUE(is_zero(keys[2].tangent_out));
    EXPECT_TRUE(is_zero(keys[1].tangent_in) && is_zero(keys[1].tangent_out));
}

TEST(KeyTangents, EndKeysScaleByTheirOwnTensionOnly) {
    TrackKey plain[3], tense[3];
    int32_t last = 0;
    fill_track(plain, last, {{0, {0, 0, 0}}, {10, {2, 4, -1}}, {40, {5, 1, 3}}});
    // Key 0 and key 2 at tension 0.5; the continuity and bias of the end keys don't count.
    fill_track(tense, last,
               {{0, {0, 0, 0}, 0.5f, 0.9f, -0.7f}, {10, {2, 4, -1}, 0.8f, 0.3f, 0.3f},
                {40, {5, 1, 3}, 0.5f, -0.2f, 0.6f}});
    first_key_tangent(plain[0], plain[1], plain[2]);
    last_key_tangent(plain[0], plain[1], plain[2]);
    first_key_tangent(tense[0], tense[1], tense[2]);
    last_key_tangent(tense[0], tense[1], tense[2]);
    EXPECT_VEC_EQ(tense[0].tangent_out, times(plain[0].tangent_out, 0.5f));
    EXPECT_VEC_EQ(tense[2].tangent_in, times(plain[2].tangent_in, 0.5f));
}

// ---- Ease ----------------------------------------------------------------------------------

TEST(Ease, ZeroParametersLeaveTUnchanged) {
    for (float t : {-2.5f, -0.0f, 0.0f, 0.1f, 0.5f, 0.999f, 1.0f, 1.75f, 40.0f})
        EXPECT_EQ(ease(t, 0.0f, 0.0f), t);
    // A sum of zero of either sign, with non-zero parameters, also leaves t alone.
    EXPECT_EQ(ease(0.3f, 0.5f, -0.5f), 0.3f);
}

TEST(Ease, BothParametersOneIsTwoParabolas) {
    for (float t : {0.0f, 0.1f, 0.25f, 0.4f, 0.5f, 0.6f, 0.75f, 0.9f, 1.0f}) {
        const float expected = t < 0.5f ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t);
        EXPECT_NEAR(ease(t, 1.0f, 1.0f), expected, 1e-6f) << "t = " << t;
    }
    EXPECT_EQ(ease(0.5f, 1.0f, 1.0f), 0.5f);
}

TEST(Ease, MatchesLib3dsWithinTheUnitRange) {
    const float params[][2] = {{0.3f, 0.2f}, {0.5f, 0.0f}, {0.0f, 0.4f}, {0.7f, 0.9f}, {1, 1}};
    for (const auto& p : params) {
        // Below 1: at t = 1 with an ease_to of 0 lib3ds divides by zero (see the guard below).
        for (float t = 0.0f; t < 1.0f; t += 0.0625f) {
            // lib3ds takes the frames of the segment and the frame asked for.
            const float oracle = lib3ds_ease(0.0f, t * 16.0f, 16.0f, p[0], p[1]);
            EXPECT_NEAR(ease(t, p[0], p[1]), oracle, 1e-6f)
                << "t = " << t << ", from " << p[0] << ", to " << p[1];
        }
    }
}

TEST(Ease, AZeroParameterOutsideTheUnitRangeContinuesTheLinearPart) {
    // ease_from 0 with t < 0, and ease_to 0 with t >= 1, would divide by zero; the linear
    // middle part k (2t - a) carries on there, continuous with the range inside.
    struct Case {
        float t, from, to;
    };
    const Case cases[] = {{-0.5f, 0.0f, 0.5f}, {-3.0f, 0.0f, 0.2f}, {1.0f, 0.5f, 0.0f},
                          {1.5f, 0.5f, 0.0f},  {7.0f, 0.3f, 0.0f}};
    for (const Case& c : cases) {
        const float k = 1.0f / (2.0f - c.from - c.to);
        const float s = ease(c.t, c.from, c.to);
        EXPECT_TRUE(std::isfinite(s)) << "t = " << c.t;
        EXPECT_NEAR(s, k * (2.0f * c.t - c.from), 1e-6f) << "t = " << c.t;
    }
    // Continuous at the ends of the unit range.
    EXPECT_NEAR(ease(-1e-6f, 0.0f, 0.5f), ease(0.0f, 0.0f, 0.5f), 1e-5f);
    EXPECT_NEAR(ease(1.0f, 0.5f, 0.0f), 1.0f, 1e-6f);
    EXPECT_NEAR(ease(0.999999f, 0.5f, 0.0f), 1.0f, 1e-5f);
}

// ---- Evaluation ----------------------------------------------------------------------------

TEST(Tracks, ThreeEvenKeysOnALineReproduceTheLine) {
    clear_scene();
    // Constant speed along (1, -2, 0.5) per 10 frames, from (3, 1, -2).
    auto line = [](float f) {
        const float u = f / 10.0f;
        return Vec3{3 + u, 1 - 2 * u, -2 + 0.5f * u};
    };
    fill_track(camera_track, camera_last_key, {{0, line(0)}, {10, line(10)}, {20, line(20)}});
    fill_track(target_track, target_last_key, {{0, {0, 0, 0}}, {10, {1, 1, 1}}});
    start_tracks();
    const Vec3 step = {1, -2, 0.5f};
    EXPECT_VEC_NEAR(camera_track[0].tangent_out, step, 1e-6f);
    EXPECT_VEC_NEAR(camera_track[1].tangent_in, step, 1e-6f);
    EXPECT_VEC_NEAR(camera_track[1].tangent_out, step, 1e-6f);
    EXPECT_VEC_NEAR(camera_track[2].tangent_in, step, 1e-6f);
    // Also before key 0: the first segment extrapolated backwards stays on the line.
    for (float f = -5.0f; f <= 20.0f; f += 0.25f) {
        frame(f);
        EXPECT_VEC_NEAR(camera_eye, times(line(f), TRACK_SCALE), 2e-3f) << "frame " << f;
    }
}

TEST(Tracks, SegmentsMatchLib3dsHermiteEvaluation) {
    // Without ease: lib3ds pairs a segment's ease parameters differently (ease is compared with
    // lib3ds_ease on its own above).
    clear_scene();
    const std::vector<KeySpec> keys = {
        {0, {0, 0, 0}},
        {10, {1, 2, 0}, 0.2f, 0.1f, -0.3f},
        {25, {3, 1, 1}},
        {30, {4, 4, 2}, -0.5f, 0.3f, 0.5f},
        {50, {6, 0, 0}},
    };
    object_count = 1;
    fill_track(object_tracks[0], object_last_key[0], keys);
    start_tracks();

    // The same keys in lib3ds, with the tangents computed here.
    Lib3dsTrack oracle;
    for (int i = static_cast<int>(keys.size()) - 1; i >= 0; --i) {
        Lib3dsLin3Key* k = lib3ds_lin3_key_new();
        *k = make_lib3ds_key(object_tracks[0][i]);
        k->next = nullptr;
        lib3ds_lin3_track_insert(&oracle.track, k);
    }
    for (int i = 0; i < static_cast<int>(keys.size()); ++i) {
        Lib3dsLin3Key* k = oracle.key(i);
        const TrackKey& mine = object_tracks[0][i];
        k->ds[0] = mine.tangent_in.x, k->ds[1] = mine.tangent_in.y, k->ds[2] = mine.tangent_in.z;
        k->dd[0] = mine.tangent_out.x, k->dd[1] = mine.tangent_out.y,
        k->dd[2] = mine.tangent_out.z;
    }
    // The interior keys' tangents are lib3ds's own.
    Lib3dsTrack setup;
    for (int i = static_cast<int>(keys.size()) - 1; i >= 0; --i) {
        Lib3dsLin3Key* k = lib3ds_lin3_key_new();
        *k = make_lib3ds_key(object_tracks[0][i]);
        k->next = nullptr;
        lib3ds_lin3_track_insert(&setup.track, k);
    }
    lib3ds_lin3_track_setup(&setup.track);
    for (int i = 1; i + 1 < static_cast<int>(keys.size()); ++i) {
        EXPECT_FLOAT_EQ(object_tracks[0][i].tangent_in.x, setup.key(i)->ds[0]);
        EXPECT_FLOAT_EQ(object_tracks[0][i].tangent_out.y, setup.key(i)->dd[1]);
    }

    for (float f = 0.25f; f < 50.0f; f += 0.25f) {
        frame(f);
        Lib3dsVector p;
        lib3ds_lin3_track_eval(&oracle.track, p, f);
        const Vec3 expected = {p[0] * TRACK_SCALE, p[1] * TRACK_SCALE, p[2] * TRACK_SCALE};
        EXPECT_VEC_NEAR(object_position[0], expected, 0.02f) << "frame " << f;
    }
}

TEST(Tracks, HeldBeforeTheFirstAdvanceAndAfterTheLastKey) {
    clear_scene();
    fill_track(camera_track, camera_last_key, {{0, {0, 0, 0}}, {10, {1, 0, 0}}, {20, {5, 5, 5}}});
    start_tracks();
    for (float f : {0.0f, 5.0f, 10.0f, 15.0f, 20.0f}) frame(f);
    EXPECT_EQ(camera_cur_key, 2);  // frame 20 is not past key 2
    EXPECT_VEC_NEAR(camera_eye, (Vec3{5000, 5000, 5000}), 1e-2f);
    for (float f : {20.5f, 30.0f, 1000.0f}) {
        frame(f);
        EXPECT_EQ(camera_cur_key, 3);
        EXPECT_VEC_EQ(camera_eye, (Vec3{5000, 5000, 5000}));
    }
}

TEST(Tracks, StaticTracksOfEveryKind) {
    clear_scene();
    // One key each. The camera and target use their key x 1000; the object stays at its
    // centre and the light at its loaded vertex, whatever their keys say.
    fill_track(camera_track, camera_last_key, {{0, {1, 2, 3}}});
    fill_track(target_track, target_last_key, {{0, {-4, 5, 0.5f}}});
    object_count = 1;
    scene_objects[0].centre = {100, 200, 300};
    fill_track(object_tracks[0], object_last_key[0], {{0, {9, 9, 9}}});
    light_count = 1;
    light_vertex[0] = 7;
    total_vertices = 8;
    scene_vertices[7] = {-50, 60, 70};
    fill_track(light_tracks[0], light_last_key[0], {{0, {8, 8, 8}}});
    start_tracks();
    camera_roll = 12.0f;
    for (float f : {-3.0f, 0.0f, 0.5f, 40.0f}) {
        frame(f);
        EXPECT_VEC_EQ(camera_eye, (Vec3{1000, 2000, 3000}));
        EXPECT_VEC_EQ(camera_target, (Vec3{-4000, 5000, 500}));
        EXPECT_EQ(camera_roll, 0.0f);
        EXPECT_VEC_EQ(object_position[0], (Vec3{100, 200, 300}));
        EXPECT_VEC_EQ(view_vertices[7], (Vec3{-50, 60, 70}));
        EXPECT_EQ(camera_cur_key, 1);
        EXPECT_EQ(object_cur_key[0], 1);
        EXPECT_EQ(light_cur_key[0], 1);
    }
}

TEST(Tracks, TrackOfNoKeysIsHeldLikeAnUnfilledTrack) {
    // The reader leaves -1 for a track of no keys: it reads like a track that the file never
    // filled, not like one past its end (which would read the key before key 0).
    clear_scene();
    fill_track(camera_track, camera_last_key, {{0, {1, 2, 3}}});
    camera_last_key = -1;
    fill_track(target_track, target_last_key, {{0, {4, 5, 6}}});
    target_last_key = -1;
    object_count = 2;
    scene_objects[0].centre = {10, 20, 30};
    object_last_key[0] = -1;
    scene_objects[1].centre = {1, 1, 1};
    fill_track(object_tracks[1], object_last_key[1], {{0, {0, 0, 0}}, {10, {1, 0, 0}}});
    light_count = 1;
    light_vertex[0] = 3;
    total_vertices = 4;
    scene_vertices[3] = {7, 8, 9};
    light_last_key[0] = -1;
    start_tracks();
    for (float f : {0.0f, 5.0f, 50.0f}) {
        frame(f);
        EXPECT_VEC_EQ(camera_eye, (Vec3{1000, 2000, 3000}));
        EXPECT_VEC_EQ(camera_target, (Vec3{4000, 5000, 6000}));
        EXPECT_VEC_EQ(object_position[0], (Vec3{10, 20, 30}));
        EXPECT_VEC_EQ(view_vertices[3], (Vec3{7, 8, 9}));
        EXPECT_EQ(camera_cur_key, 1);
        EXPECT_EQ(object_cur_key[0], 1);
        EXPECT_EQ(light_cur_key[0], 1);
    }
    // The no-key object ends the object pass like a one-key object.
    EXPECT_TRUE(is_zero(object_tracks[1][0].tangent_out));
}

// A track of five keys that is not a straight line.
const std::vector<KeySpec> kFiveKeys = {
    {0, {0, 0, 0}}, {10, {2, 0, 1}}, {20, {2, 3, 0}}, {30, {-1, 3, 2}}, {40, {0, 0, 0}}};

void expect_eases_to_a_stop(const TrackKey* keys, const Vec3& (*output)(), const char* what) {
    SCOPED_TRACE(what);
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(is_zero(keys[i].tangent_in)) << "key " << i;
        EXPECT_TRUE(is_zero(keys[i].tangent_out)) << "key " << i;
    }
    // Zero tangents: each segment is h1 P0 + h2 P1, which is at rest at both of its keys (the
    // step out of each key is second order) and halfway at the middle of the segment.
    start_tracks();
    for (int seg = 1; seg < 5; ++seg) {
        const float f0 = keys[seg - 1].frame, f1 = keys[seg].frame;
        frame(f0 + 0.01f);
        const Vec3 near_start = output();
        frame((f0 + f1) * 0.5f);
        const Vec3 middle = output();
        frame(f1);
        const Vec3 at_end = output();
        const Vec3 p0 = times(keys[seg - 1].value, TRACK_SCALE);
        const Vec3 p1 = times(keys[seg].value, TRACK_SCALE);
        // 0.001 of the segment in: moved by 3e-6 of the segment's chord, well under 0.1 units.
        EXPECT_VEC_NEAR(near_start, p0, 0.05f);
        EXPECT_VEC_NEAR(middle, times(Vec3{p0.x + p1.x, p0.y + p1.y, p0.z + p1.z}, 0.5f), 1e-3f);
        EXPECT_VEC_NEAR(at_end, p1, 1e-3f);
    }
}

const Vec3& target_output() { return camera_target; }
const Vec3& object1_output() { return object_position[1]; }
const Vec3& light1_output() { return view_vertices[11]; }

TEST(Tracks, AOneKeyTrackEndsItsPass) {
    {
        clear_scene();
        object_count = 3;
        fill_track(object_tracks[0], object_last_key[0], {{0, {5, 5, 5}}});
        fill_track(object_tracks[1], object_last_key[1], kFiveKeys);
        fill_track(object_tracks[2], object_last_key[2], kFiveKeys);
        prepare_object_tracks();
        EXPECT_TRUE(is_zero(object_tracks[2][2].tangent_in));
        expect_eases_to_a_stop(object_tracks[1], object1_output, "objects");
    }
    {
        clear_scene();
        light_count = 2;
        light_vertex[0] = 10;
        light_vertex[1] = 11;
        total_vertices = 12;
        fill_track(light_tracks[0], light_last_key[0], {{0, {5, 5, 5}}});
        fill_track(light_tracks[1], light_last_key[1], kFiveKeys);
        prepare_light_tracks();
        expect_eases_to_a_stop(light_tracks[1], light1_output, "lights");
    }
    {
        clear_scene();
        fill_track(camera_track, camera_last_key, {{0, {5, 5, 5}}});
        fill_track(target_track, target_last_key, kFiveKeys);
        prepare_camera_tracks();
        expect_eases_to_a_stop(target_track, target_output, "target behind a static camera");
    }
    {
        // The other way round the target is prepared as usual.
        clear_scene();
        fill_track(camera_track, camera_last_key, kFiveKeys);
        fill_track(target_track, target_last_key, kFiveKeys);
        prepare_camera_tracks();
        EXPECT_FALSE(is_zero(target_track[2].tangent_in));
        EXPECT_FALSE(is_zero(camera_track[0].tangent_out));
        // An earlier track with keys does not stop the pass.
        clear_scene();
        object_count = 2;
        fill_track(object_tracks[0], object_last_key[0], kFiveKeys);
        fill_track(object_tracks[1], object_last_key[1], kFiveKeys);
        prepare_object_tracks();
        EXPECT_FALSE(is_zero(object_tracks[1][4].tangent_in));
    }
}

TEST(Tracks, AJumpPastTwoKeysCatchesUpOneKeyPerFrame) {
    clear_scene();
    object_count = 1;
    fill_track(object_tracks[0], object_last_key[0], kFiveKeys);
    start_tracks();

    // The position at frame 25 when the index is where it should be.
    for (float f = 0.0f; f <= 25.0f; f += 1.0f) frame(f);
    ASSERT_EQ(object_cur_key[0], 3);
    const Vec3 settled = object_position[0];

    start_tracks();
    frame(0.0f);
    EXPECT_EQ(object_cur_key[0], 1);
    frame(25.0f);  // past keys 1 and 2 at once
    EXPECT_EQ(object_cur_key[0], 2);
    // The segment from key 1 to key 2 evaluated at t = 1.5: extrapolated, not clamped to key 2.
    const Vec3 key2 = times(kFiveKeys[2].value, TRACK_SCALE);
    EXPECT_GT(std::fabs(object_position[0].y - key2.y), 100.0f);
    EXPECT_GT(std::fabs(object_position[0].y - settled.y), 100.0f);
    EXPECT_TRUE(is_finite(object_position[0]));
    frame(25.0f);
    EXPECT_EQ(object_cur_key[0], 3);
    EXPECT_VEC_EQ(object_position[0], settled);
    frame(25.0f);
    EXPECT_EQ(object_cur_key[0], 3);  // key 3 (frame 30) is not behind frame 25

    // A jump to the end: one key per frame, then held.
    frame(100.0f);
    EXPECT_EQ(object_cur_key[0], 4);
    frame(100.0f);
    EXPECT_EQ(object_cur_key[0], 5);
    EXPECT_VEC_EQ(object_position[0], times(kFiveKeys[4].value, TRACK_SCALE));
    frame(100.0f);
    EXPECT_EQ(object_cur_key[0], 5);
}

TEST(Tracks, TwoKeyTrackIsTheStraightLineThroughBothKeys) {
    clear_scene();
    fill_track(camera_track, camera_last_key, {{10, {1, 2, 3}}, {30, {5, -2, 3}}});
    fill_track(target_track, target_last_key, {{10, {0, 0, 0}}, {30, {0, 0, 8}, 0.5f}});
    start_tracks();
    EXPECT_VEC_EQ(camera_track[0].tangent_out, (Vec3{4, -4, 0}));
    EXPECT_VEC_EQ(camera_track[1].tangent_in, (Vec3{4, -4, 0}));
    // The tension of a key scales its tangent, as for the end keys of longer tracks.
    EXPECT_VEC_EQ(target_track[0].tangent_out, (Vec3{0, 0, 8}));
    EXPECT_VEC_EQ(target_track[1].tangent_in, (Vec3{0, 0, 4}));
    float previous_x = -1e9f;
    for (float f = 10.0f; f <= 30.0f; f += 0.5f) {
        frame(f);
        const float u = (f - 10.0f) / 20.0f;
        EXPECT_VEC_NEAR(camera_eye, (Vec3{1000 + 4000 * u, 2000 - 4000 * u, 3000}), 2e-3f)
            << "frame " << f;
        EXPECT_GT(camera_eye.x, previous_x);
        previous_x = camera_eye.x;
    }
    frame(30.0f);
    EXPECT_VEC_NEAR(camera_eye, (Vec3{5000, -2000, 3000}), 1e-3f);
    EXPECT_VEC_NEAR(camera_target, (Vec3{0, 0, 8000}), 1e-3f);
}

TEST(Tracks, ZeroLengthSegmentsGiveNoNaN) {
    struct Case {
        const char* what;
        std::vector<KeySpec> keys;
    };
    const Case cases[] = {
        {"repeated interior frame", {{0, {0, 0, 0}}, {10, {1, 0, 0}}, {10, {2, 1, 0}}, {20, {3, 3, 3}}}},
        {"three keys on one frame", {{5, {0, 0, 0}}, {5, {1, 0, 0}}, {5, {2, 1, 0}}}},
        {"two keys on one frame", {{5, {0, 0, 0}}, {5, {4, 4, 4}}}},
        {"first two keys on one frame", {{0, {0, 0, 0}}, {0, {1, 2, 3}}, {10, {2, 0, 0}}}},
        {"eased keys on one frame",
         {{0, {0, 0, 0}}, {8, {1, 0, 0}, 0, 0, 0, 0.0f, 0.5f}, {8, {2, 1, 0}, 0, 0, 0, 0.5f, 0.0f},
          {16, {0, 0, 1}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clear_scene();
        fill_track(camera_track, camera_last_key, c.keys);
        object_count = 1;
        fill_track(object_tracks[0], object_last_key[0], c.keys);
        start_tracks();
        for (int i = 0; i <= camera_last_key; ++i) {
            EXPECT_TRUE(is_finite(camera_track[i].tangent_in)) << "key " << i;
            EXPECT_TRUE(is_finite(camera_track[i].tangent_out)) << "key " << i;
        }
        for (float f = -2.0f; f <= 25.0f; f += 0.5f) {
            frame(f);
            EXPECT_TRUE(is_finite(camera_eye)) << "frame " << f;
            EXPECT_TRUE(is_finite(object_position[0])) << "frame " << f;
        }
    }
    // The zero-length segment itself is at its end key: the track jumps there.
    clear_scene();
    fill_track(camera_track, camera_last_key,
               {{0, {0, 0, 0}}, {10, {1, 0, 0}}, {10, {2, 1, 0}}, {20, {3, 3, 3}}});
    start_tracks();
    frame(5.0f);
    frame(10.5f);  // key 1 is passed: the segment of length zero is current
    ASSERT_EQ(camera_cur_key, 2);
    EXPECT_VEC_NEAR(camera_eye, (Vec3{2000, 1000, 0}), 1e-3f);
}

// ---- A real scene file ---------------------------------------------------------------------

TEST(SceneFile, TheAnimatedCameraRunsSmoothlyThroughItsKeys) {
    SKIP_WITHOUT_TESTDATA("3ds/TargetCameraAnim.3ds");
    start_test_machine();
    clear_scene();
    scene_number = 1;
    load_scene(testdata_path("3ds/TargetCameraAnim.3ds").c_str());
    ASSERT_GE(camera_last_key, 2);
    ASSERT_GE(target_last_key, 2);
    start_tracks();
    const TrackKey* const tracks[2] = {camera_track, target_track};
    const int32_t last_keys[2] = {camera_last_key, target_last_key};
    const int32_t* const cur_keys[2] = {&camera_cur_key, &target_cur_key};
    Vec3 previous[2] = {}, previous_step[2] = {};
    int32_t previous_key[2] = {1, 1};
    const float end = static_cast<float>(std::max(camera_track[camera_last_key].frame,
                                                  target_track[target_last_key].frame));
    for (float f = 0.0f; f <= end; f += 0.25f) {
        frame(f);
        const Vec3 now[2] = {camera_eye, camera_target};
        for (int c = 0; c < 2; ++c) {
            SCOPED_TRACE(testing::Message() << (c ? "target" : "eye") << " at frame " << f);
            ASSERT_TRUE(is_finite(now[c]));
            // One key at a time.
            EXPECT_LE(*cur_keys[c] - previous_key[c], 1);
            previous_key[c] = *cur_keys[c];
            // Through every key.
            for (int k = 0; k <= last_keys[c]; ++k) {
                if (tracks[c][k].frame == f) {
                    EXPECT_VEC_NEAR(now[c], times(tracks[c][k].value, TRACK_SCALE), 0.05f);
                }
            }
            // Smoothly: within its keys the step from one quarter frame to the next changes
            // little (the track's curvature), and never by a jump.
            const Vec3 step = {now[c].x - previous[c].x, now[c].y - previous[c].y,
                               now[c].z - previous[c].z};
            if (f >= 0.5f && f <= tracks[c][last_keys[c]].frame) {
                EXPECT_VEC_NEAR(step, previous_step[c], 50.0f);
            }
            previous[c] = now[c];
            previous_step[c] = step;
        }
    }
    // Moving, not standing still: the eye and the target both travel.
    EXPECT_FALSE(is_zero(camera_track[1].tangent_in));
}
