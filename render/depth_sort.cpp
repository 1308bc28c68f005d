// Depth sort.
//
// A face's key is the sum of its three vertex depths plus DEPTH_BIAS, added in extended
// precision and truncated: three times its mean depth. The sort is Hoare's partition around
// the middle key, recursing into the left part and looping on the right one; it is not
// stable, and equal keys end where this exact procedure leaves them.
#include "render/depth_sort.h"

#include "animation/transforms.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

int32_t depth_key[MAX_FACES];
int32_t draw_order[MAX_FACES];

namespace {
// Truncation toward zero; a value that no 32-bit integer holds (or NaN) gives the x86
// "integer indefinite" 0x80000000, as the conversion instruction does. The extended value is
// first rounded to a double and truncated there, then corrected by one where that rounding
// crossed an integer: this spares the switch of the FPU's rounding mode that a direct
// conversion of an extended value costs.
int32_t truncate_key(long double value) {
    if (!(value > -2147483649.0L && value < 2147483648.0L)) return INT32_MIN;
    int64_t k = static_cast<int64_t>(static_cast<double>(value));
    if (value >= 0.0L) {
        if (static_cast<long double>(k) > value) --k;
    } else {
        if (static_cast<long double>(k) < value) ++k;
    }
    return static_cast<int32_t>(k);
}

// The scans of the partition: from i up to the first key that is not below the pivot, and from
// j down to the first key that the pivot is not below. Both stop inside the range being sorted
// (the pivot, or a key exchanged before, stands in their way). Four keys are compared at once
// where four lie within the table, which spares the branch on every single key; the position
// found is the same as one key at a time would give.
inline int32_t scan_up(int32_t i, int32_t pivot) {
#if defined(__SSE2__)
    const __m128i p = _mm_set1_epi32(pivot);
    while (i + 4 <= MAX_FACES) {
        const __m128i k = _mm_loadu_si128(reinterpret_cast<const __m128i*>(depth_key + i));
        const int below = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmplt_epi32(k, p)));
        if (below != 0xF) return i + __builtin_ctz(~below & 0xF);
        i += 4;
    }
#endif
    while (depth_key[i] < pivot) ++i;
    return i;
}

inline int32_t scan_down(int32_t j, int32_t pivot) {
#if defined(__SSE2__)
    const __m128i p = _mm_set1_epi32(pivot);
    while (j >= 3) {
        const __m128i k = _mm_loadu_si128(reinterpret_cast<const __m128i*>(depth_key + j - 3));
        const int above = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(k, p)));
        if (above != 0xF) return j - 3 + (31 - __builtin_clz(~above & 0xF));
        j -= 4;
    }
#endif
    while (pivot < depth_key[j]) --j;
    return j;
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

namespace {

inline void exchange(int32_t a, int32_t b) {
    const int32_t key = depth_key[a];
    depth_key[a] = depth_key[b];
    depth_key[b] = key;
    const int32_t face = draw_order[a];
    draw_order[a] = draw_order[b];
    draw_order[b] = face;
}

// Keys looked at per block in the first stage of a partition.
constexpr int32_t SORT_BLOCK = 32;

// The first stage of a partition of i..j, for ranges of more than two blocks. The partition
// exchanges the m-th key from the left that is not below the pivot with the m-th key from the
// right that the pivot is not below, for as long as the two lie in order. While the keys still
// to be looked at fill a block at either end, those positions are collected a block at a time
// without a branch per key, and the pairs are exchanged in the same order. i and j are left
// where the plain loop would have them after the same exchanges.
void partition_blocks(int32_t& i, int32_t& j, int32_t pivot) {
    uint8_t left[SORT_BLOCK], right[SORT_BLOCK];
    int32_t left_count = 0, right_count = 0, left_next = 0, right_next = 0;
    int32_t left_base = 0, right_base = 0;
    int32_t unseen_low = i, unseen_high = j;
    for (;;) {
        if (left_count == 0) {
            if (unseen_high - unseen_low + 1 < SORT_BLOCK) return;
            left_base = unseen_low;
            left_next = 0;
            for (int32_t k = 0; k < SORT_BLOCK; ++k) {
                left[left_count] = static_cast<uint8_t>(k);
                left_count += depth_key[left_base + k] >= pivot;
            }
            unseen_low += SORT_BLOCK;
        }
        if (right_count == 0) {
            if (unseen_high - unseen_low + 1 < SORT_BLOCK) return;
            right_base = unseen_high;
            right_next = 0;
            for (int32_t k = 0; k < SORT_BLOCK; ++k) {
                right[right_count] = static_cast<uint8_t>(k);
                right_count += depth_key[right_base - k] <= pivot;
            }
            unseen_high -= SORT_BLOCK;
        }
        const int32_t pairs = left_count < right_count ? left_count : right_count;
        for (int32_t m = 0; m < pairs; ++m) {
            const int32_t a = left_base + left[left_next + m];
            const int32_t b = right_base - right[right_next + m];
            exchange(a, b);
            i = a + 1;
            j = b - 1;
        }
        left_next += pairs;
        left_count -= pairs;
        right_next += pairs;
        right_count -= pairs;
    }
}

}  // namespace

void sort_faces(int32_t lo, int32_t hi) {
    for (;;) {
        int32_t i = lo, j = hi;
        const int32_t pivot = depth_key[(lo + hi) / 2];
        if (hi - lo + 1 > 2 * SORT_BLOCK) partition_blocks(i, j, pivot);
        while (i <= j) {
            i = scan_up(i, pivot);    // while K[i] < pivot: i + 1
            j = scan_down(j, pivot);  // while pivot < K[j]: j - 1
            if (i <= j) {
                exchange(i, j);
                ++i;
                --j;
            }
        }
        if (lo < j) sort_faces(lo, j);
        if (i >= hi) return;
        lo = i;
    }
}
