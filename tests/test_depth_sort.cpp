// The depth sort: keys from the unscaled depths, Hoare's quicksort around the middle key.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "animation/transforms.h"
#include "assets/scene_model.h"
#include "render/depth_sort.h"
#include "render/face_renderer.h"
#include "render/frame_buffers.h"
#include "support/fingerprint.h"

namespace {

// A scene of n faces, face f on vertices 3f, 3f+1, 3f+2 at the depths given.
void make_scene(const std::vector<std::array<float, 3>>& depths) {
    total_faces = static_cast<uint16_t>(depths.size());
    last_face = static_cast<uint16_t>(depths.size() - 1);
    total_vertices = static_cast<uint16_t>(3 * depths.size());
    for (size_t f = 0; f < depths.size(); ++f) {
        for (int k = 0; k < 3; ++k) {
            const uint16_t v = static_cast<uint16_t>(3 * f + k);
            view_vertices[v] = {0.0f, 0.0f, depths[f][k]};
            scene_faces[f].v[k] = v;
        }
        scene_faces[f].kind = FACE_TRIANGLE;
    }
}

// Keys put straight into the list, in face order.
void set_keys(const std::vector<int32_t>& keys) {
    for (size_t p = 0; p < keys.size(); ++p) {
        depth_key[p] = keys[p];
        draw_order[p] = static_cast<int32_t>(p);
    }
}

std::vector<int32_t> order(size_t n) { return std::vector<int32_t>(draw_order, draw_order + n); }

TEST(DepthKeys, ThreeTimesTheMeanDepthPlusTheBias) {
    make_scene({{1.5f, 1.5f, 1.0f}, {-1.5f, -1.5f, -1.0f}, {0.0f, 0.0f, 0.0f}, {100.25f, 200.5f, 300.0f}});
    compute_depth_keys();
    // Sorted ascending: face 1, face 2, face 0, face 3.
    EXPECT_EQ(order(4), (std::vector<int32_t>{1, 2, 0, 3}));
    EXPECT_EQ(depth_key[0], 16777216 - 4);
    EXPECT_EQ(depth_key[1], 16777216);
    EXPECT_EQ(depth_key[2], 16777216 + 4);
    EXPECT_EQ(depth_key[3], 16777216 + 600);
}

TEST(DepthKeys, SumIsTakenInExtendedPrecision) {
    // 2^60 + 1 - 2^60 is 1 with a 64-bit mantissa; a double sum would lose the 1.
    make_scene({{1152921504606846976.0f, 1.0f, -1152921504606846976.0f}});
    compute_depth_keys();
    EXPECT_EQ(depth_key[0], 16777216 + 1);
}

TEST(DepthKeys, TruncationOfTheExtendedSum) {
    // 2^24 - 2^-30 and -2^24 + 2^-30 are exact in extended precision but round to +-2^24 in a
    // double; truncated toward zero they give 2^24 - 1 and -(2^24 - 1).
    const float tiny = 1.0f / 1073741824.0f;
    make_scene({{-tiny, 0.0f, 0.0f}, {-33554432.0f, tiny, 0.0f}, {1e30f, 0.0f, 0.0f}, {-1e30f, 0.0f, 0.0f}});
    compute_depth_keys();
    // Faces beyond any 32-bit key get the integer indefinite, the smallest key.
    EXPECT_EQ(std::vector<int32_t>(depth_key, depth_key + 4),
              (std::vector<int32_t>{INT32_MIN, INT32_MIN, -16777215, 16777215}));
}

TEST(DepthKeys, EveryFaceIsItsExtendedSumTruncated) {
    // Depths of every kind side by side: ordinary view depths, fractions below 1 (not exact in a
    // double sum), zeros of both signs, depths near and beyond 2^28, and depths beyond any key.
    const float kinds[] = {0.0f, -0.0f, 0.375f, -0.0009765625f, 1.0f, 268435440.0f, 268435456.0f, -3.0e8f, 1.0e30f};
    std::vector<std::array<float, 3>> depths;
    uint32_t seed = 5;
    auto next = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int f = 0; f < 1003; ++f) {
        std::array<float, 3> d;
        for (float& z : d) {
            const uint32_t r = next();
            z = r % 4 ? static_cast<float>(r % 600000) / 2.0f - 150000.0f : kinds[r % 9];
        }
        depths.push_back(d);
    }
    make_scene(depths);
    compute_depth_keys();
    for (int p = 0; p < static_cast<int>(depths.size()); ++p) {
        const std::array<float, 3>& d = depths[draw_order[p]];
        long double sum = d[0];
        sum += d[1];
        sum += d[2];
        sum += 16777216.0L;
        const int32_t key = sum > -2147483649.0L && sum < 2147483648.0L ? static_cast<int32_t>(sum) : INT32_MIN;
        ASSERT_EQ(depth_key[p], key) << "face " << draw_order[p] << ": " << d[0] << " " << d[1] << " " << d[2];
    }
}

TEST(DepthKeys, LightFaceGetsThreeTimesItsDepth) {
    make_scene({{10.0f, 10.0f, 10.0f}, {5.0f, 5.0f, 5.0f}});
    scene_faces[1] = {{5, 5, 5}, FACE_LIGHT, 0};
    view_vertices[5].z = 3.0f;
    compute_depth_keys();
    EXPECT_EQ(order(2), (std::vector<int32_t>{1, 0}));
    EXPECT_EQ(depth_key[0], 16777216 + 9);
}

TEST(DepthKeys, ScalingTheDepthsAfterwardsKeepsTheOrder) {
    std::vector<std::array<float, 3>> depths;
    uint32_t seed = 99;
    for (int f = 0; f < 2000; ++f) {
        std::array<float, 3> d;
        for (float& z : d) {
            seed = seed * 1664525u + 1013904223u;
            z = static_cast<float>(seed >> 12) / 64.0f - 20000.0f;
        }
        depths.push_back(d);
    }
    make_scene(depths);
    compute_depth_keys();
    const std::vector<int32_t> before = order(depths.size());
    EXPECT_TRUE(std::is_sorted(depth_key, depth_key + depths.size()));
    depth_scale = 1.0f / 286.0f;
    scale_view_depth();
    // The renderer reads the scaled depths; the order it draws in was fixed before.
    EXPECT_EQ(order(depths.size()), before);
    std::vector<int32_t> faces = before;
    std::sort(faces.begin(), faces.end());
    for (size_t f = 0; f < faces.size(); ++f) ASSERT_EQ(faces[f], static_cast<int32_t>(f));
}

TEST(SortFaces, OneFaceIsLeftAlone) {
    set_keys({42});
    sort_faces(0, 0);
    EXPECT_EQ(depth_key[0], 42);
    EXPECT_EQ(draw_order[0], 0);
}

struct SortCase {
    std::vector<int32_t> keys;
    std::vector<int32_t> faces;  // draw_order after the sort, worked by hand
};

TEST(SortFaces, EqualKeysEndWhereThePartitionLeavesThem) {
    const SortCase cases[] = {
        // Both scans stop at once on equal keys and swap them.
        {{7, 7}, {1, 0}},
        {{5, 5, 5}, {2, 1, 0}},
        // A stable sort would give 1, 3, 0, 2.
        {{3, 1, 3, 2}, {1, 3, 2, 0}},
        {{1, 2}, {0, 1}},
        {{2, 1}, {1, 0}},
    };
    for (const SortCase& c : cases) {
        set_keys(c.keys);
        sort_faces(0, static_cast<int32_t>(c.keys.size()) - 1);
        EXPECT_EQ(order(c.keys.size()), c.faces);
        for (size_t p = 0; p < c.keys.size(); ++p) EXPECT_EQ(depth_key[p], c.keys[draw_order[p]]);
    }
}

TEST(SortFaces, EqualDepthsFromTheSceneComeOutExchanged) {
    make_scene({{4.0f, 4.0f, 4.0f}, {4.0f, 4.0f, 4.0f}});
    compute_depth_keys();
    EXPECT_EQ(order(2), (std::vector<int32_t>{1, 0}));
}

TEST(SortFaces, SortsOnlyTheRangeGiven) {
    set_keys({9, 8, 7, 6, 5, 4});
    sort_faces(1, 4);
    EXPECT_EQ(std::vector<int32_t>(depth_key, depth_key + 6), (std::vector<int32_t>{9, 5, 6, 7, 8, 4}));
    EXPECT_EQ(order(6), (std::vector<int32_t>{0, 4, 3, 2, 1, 5}));
}

TEST(SortFaces, FullListOfEqualAndSortedKeys) {
    // 9000 faces: all equal, already ascending, descending. The keys end ascending and the
    // faces are a permutation that carries them.
    for (int pattern = 0; pattern < 3; ++pattern) {
        std::vector<int32_t> keys(MAX_FACES);
        for (int p = 0; p < MAX_FACES; ++p) keys[p] = pattern == 0 ? 5 : pattern == 1 ? p : MAX_FACES - p;
        set_keys(keys);
        sort_faces(0, MAX_FACES - 1);
        EXPECT_TRUE(std::is_sorted(depth_key, depth_key + MAX_FACES));
        std::vector<int32_t> faces = order(MAX_FACES);
        for (int p = 0; p < MAX_FACES; ++p) ASSERT_EQ(depth_key[p], keys[faces[p]]);
        std::sort(faces.begin(), faces.end());
        for (int p = 0; p < MAX_FACES; ++p) ASSERT_EQ(faces[p], p);
    }
}

// Where the procedure leaves equal keys, for lists of every size and kind: the arrangements as a
// second implementation of the procedure (on ranks, a block at a time) left them too, one
// fingerprint of the keys and faces of all the lists of a size. When one differs, the test prints
// the whole table as it is now.
struct Arrangements {
    int size;
    uint64_t fingerprint;
};

// clang-format off
const Arrangements ARRANGEMENTS[] = {
    {2,    0xcbc633b7bb45d0a7ull}, {3,    0xda1cd93f255051a9ull}, {5,         0x8f73f79f5ef23165ull},
    {31,   0x6b189ea59662b575ull}, {64,   0x2f270047f05810eeull}, {65,        0x73b62612dac435b5ull},
    {66,   0x815b26652b7ede73ull}, {100,  0xfa18af09198a7c06ull}, {129,       0x3d7139c013612c0cull},
    {1000, 0x9e520df50dcd78abull}, {6020, 0x4d7d26c4da48dcd4ull}, {MAX_FACES, 0x9018ba2b6709660dull},
};
// clang-format on

TEST(SortFaces, KnownArrangementsOfListsOfEveryKind) {
    uint32_t seed = 7;
    auto next = [&seed](uint32_t range) {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int32_t>((seed >> 8) % range);
    };
    // A few keys anywhere in the 32-bit range, the extremes among them.
    const int32_t wide[] = {INT32_MIN, INT32_MIN + 1, -1000000007, -5, 0, 16777216, 2000000011, INT32_MAX - 1, INT32_MAX};
    const uint32_t ranges[] = {2, 7, 300, 100000, 1u << 23};
    std::string table;
    bool same = true;
    for (const Arrangements& expected : ARRANGEMENTS) {
        const int n = expected.size;
        uint64_t known = FINGERPRINT_START;
        for (uint32_t range : ranges)
            for (int shape = 0; shape < 4; ++shape) {
                // The range sorted starts at position 0, or further in where the list has room:
                // the positions around it keep their keys and faces.
                const int lo = n + 11 <= MAX_FACES ? 7 : 0, total = lo + n + (lo ? 4 : 0);
                std::vector<int32_t> keys(total);
                for (int p = 0; p < total; ++p) {
                    // Random, nearly ascending, nearly descending, spread over the whole 32-bit
                    // range; with many equal keys when the range is small.
                    const int32_t r = next(range);
                    const int32_t k = p - lo;
                    keys[p] = shape == 0   ? r
                              : shape == 1 ? k * 4 + r % 9
                              : shape == 2 ? (n - k) * 4 + r % 9
                                           : wide[r % 9] ^ ((r >> 4) & 3);
                }
                set_keys(keys);
                sort_faces(lo, lo + n - 1);
                const std::vector<int32_t> faces(draw_order, draw_order + total), sorted(depth_key, depth_key + total);
                const std::string what = std::to_string(n) + " faces from " + std::to_string(lo) + ", range " +
                                         std::to_string(range) + ", shape " + std::to_string(shape);
                for (int p = 0; p < total; ++p) {
                    if (p < lo || p >= lo + n) {
                        ASSERT_EQ(faces[p], p) << what << ": position " << p << " moved";
                    }
                    ASSERT_EQ(sorted[p], keys[faces[p]]) << what << ": position " << p << " lost its face's key";
                }
                ASSERT_TRUE(std::is_sorted(sorted.begin() + lo, sorted.begin() + lo + n)) << what;
                std::vector<int32_t> moved(faces.begin() + lo, faces.begin() + lo + n);
                std::sort(moved.begin(), moved.end());
                for (int p = 0; p < n; ++p) ASSERT_EQ(moved[p], lo + p) << what << ": not a permutation";
                known = fingerprint(faces.data(), sizeof(int32_t) * total, known);
                known = fingerprint(sorted.data(), sizeof(int32_t) * total, known);
            }
        char row[64];
        std::snprintf(row, sizeof row, "{%d, 0x%016llxull}, ", n, static_cast<unsigned long long>(known));
        table += row;
        if (known != expected.fingerprint) {
            ADD_FAILURE() << "lists of " << n << " faces: the equal keys end elsewhere";
            same = false;
        }
    }
    if (!same) std::printf("the arrangements now:\n%s\n", table.c_str());
}

}  // namespace

// A scene file can bring no faces at all: last_face then wraps to 65535, and neither the sort nor
// the renderer may take it as a face.
TEST(EmptyScene, NothingIsSortedOrDrawn) {
    total_faces = 0;
    last_face = static_cast<uint16_t>(total_faces - 1);
    std::fill(std::begin(depth_key), std::end(depth_key), 7);
    std::fill(std::begin(draw_order), std::end(draw_order), 3);
    std::fill(std::begin(back_buffer), std::end(back_buffer), 0);
    compute_depth_keys();
    render_faces();
    EXPECT_TRUE(std::all_of(std::begin(depth_key), std::end(depth_key), [](int32_t k) { return k == 7; }));
    EXPECT_TRUE(std::all_of(std::begin(back_buffer), std::end(back_buffer), [](uint8_t p) { return p == 0; }));
}
