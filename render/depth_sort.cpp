// Depth sort.
//
// A face's key is the sum of its three vertex depths plus DEPTH_BIAS, added in extended
// precision and truncated: three times its mean depth. The sort is Hoare's partition around
// the middle key, recursing into the left part and looping on the right one; it is not
// stable, and equal keys end where this exact procedure leaves them.
#include "render/depth_sort.h"

#include <cstring>
#include <utility>

#include "animation/transforms.h"

int32_t depth_key[MAX_FACES];
int32_t draw_order[MAX_FACES];

namespace {
// Truncation toward zero; a value that no 32-bit integer holds (or NaN) gives the x86
// "integer indefinite" 0x80000000, as the conversion instruction does.
int32_t truncate_key(long double value) {
    if (!(value > -2147483649.0L && value < 2147483648.0L)) return INT32_MIN;
    return static_cast<int32_t>(value);
}
}  // namespace

void compute_depth_keys() {
    // A file can bring a scene without faces; last_face then holds no face to sort.
    if (total_faces == 0) return;
    for (int32_t f = 0; f < total_faces; ++f) {
        const SceneFace& face = scene_faces[f];
        long double sum = view_vertices[face.v[0]].z;
        sum += view_vertices[face.v[1]].z;
        sum += view_vertices[face.v[2]].z;
        sum += static_cast<long double>(DEPTH_BIAS);
        depth_key[f] = truncate_key(sum);
        draw_order[f] = f;
    }
    sort_faces(0, last_face);
}

void sort_faces(int32_t lo, int32_t hi) {
    for (;;) {
        int32_t i = lo, j = hi;
        const int32_t pivot = depth_key[(lo + hi) / 2];
        while (i <= j) {
            while (depth_key[i] < pivot) ++i;
            while (pivot < depth_key[j]) --j;
            if (i <= j) {
                std::swap(depth_key[i], depth_key[j]);
                std::swap(draw_order[i], draw_order[j]);
                ++i;
                --j;
            }
        }
        if (lo < j) sort_faces(lo, j);
        if (i >= hi) return;
        lo = i;
    }
}

void reset_depth_sort_state() {
    std::memset(depth_key, 0, sizeof depth_key);
    std::memset(draw_order, 0, sizeof draw_order);
}
