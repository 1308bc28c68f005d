// Depth sort.
//
// A face's key is the sum of its three vertex depths plus DEPTH_BIAS, added in extended
// precision and truncated: three times its mean depth. The sort is Hoare's partition around
// the middle key, recursing into the left part and looping on the right one; it is not
// stable, and equal keys end where this exact procedure leaves them. The partition finds the
// keys to exchange a block at a time as bit masks, and ranges of up to four keys take the
// order the procedure gives them from a table; the arrangement is the procedure's own.
#include "render/depth_sort.h"

#include "animation/transforms.h"

#include <utility>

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

// A depth of 0 or of magnitude 1 up to 2^28 is a multiple of 2^-23; three of them and
// DEPTH_BIAS add up below 2^30, so every partial sum fits the 53 bits of a double exactly. The
// sum in double precision is then the extended one, and within range of a 32-bit integer.
inline bool exact_in_double(float z) {
    const float magnitude = z < 0.0f ? -z : z;
    return (magnitude >= 1.0f && magnitude < 268435456.0f) || z == 0.0f;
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
        const float z0 = view_vertices[face.v[0]].z, z1 = view_vertices[face.v[1]].z, z2 = view_vertices[face.v[2]].z;
        if (exact_in_double(z0) & exact_in_double(z1) & exact_in_double(z2)) {
            double sum = z0;
            sum += z1;
            sum += z2;
            sum += DEPTH_BIAS;
            depth_key[f] = static_cast<int32_t>(sum);
        } else {
            long double sum = z0;
            sum += z1;
            sum += z2;
            sum += static_cast<long double>(DEPTH_BIAS);
            depth_key[f] = truncate_key(sum);
        }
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

// Keys of one block: the partition looks at the keys a block at a time, as bit masks.
constexpr int32_t SORT_BLOCK = 64;

// Bit k is set where the key at lo + k is below the pivot (`Below`) or above it, for k < n
// (n <= SORT_BLOCK; the keys from lo + n on are not looked at, or their bits are cleared).
// Sixteen keys at a time give their sixteen bits at once.
template <bool Below>
inline uint64_t compare_block(int32_t lo, int32_t n, int32_t pivot) {
    uint64_t bits = 0;
    int32_t k = 0;
#if defined(__SSE2__)
    const __m128i p = _mm_set1_epi32(pivot);
    auto compare = [&p](int32_t at) {
        const __m128i keys = _mm_loadu_si128(reinterpret_cast<const __m128i*>(depth_key + at));
        return Below ? _mm_cmplt_epi32(keys, p) : _mm_cmpgt_epi32(keys, p);
    };
    for (; k < n && lo + k + 16 <= MAX_FACES; k += 16) {
        const __m128i low = _mm_packs_epi32(compare(lo + k), compare(lo + k + 4));
        const __m128i high = _mm_packs_epi32(compare(lo + k + 8), compare(lo + k + 12));
        bits |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(low, high)))) << k;
    }
#endif
    for (; k < n; ++k) bits |= static_cast<uint64_t>(Below ? depth_key[lo + k] < pivot : depth_key[lo + k] > pivot) << k;
    return n >= 64 ? bits : bits & ((uint64_t{1} << n) - 1);
}

// Bit k set where the key at lo + k is not below the pivot, and where the pivot is not below it.
inline uint64_t not_below_mask(int32_t lo, int32_t n, int32_t pivot) {
    return ~compare_block<true>(lo, n, pivot) & (n >= 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1);
}
inline uint64_t not_above_mask(int32_t lo, int32_t n, int32_t pivot) {
    return ~compare_block<false>(lo, n, pivot) & (n >= 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1);
}

inline int32_t lowest_bit(uint64_t mask) { return __builtin_ctzll(mask); }
inline int32_t highest_bit(uint64_t mask) { return 63 - __builtin_clzll(mask); }

// The first stage of a partition of i..j, for ranges of more than two blocks. The partition
// exchanges the m-th key from the left that is not below the pivot with the m-th key from the
// right that the pivot is not below, for as long as the two lie in order. While the keys still
// to be looked at fill a block at either end, those positions are found a block at a time as
// masks, and the pairs are exchanged in the same order. i and j are left where the plain loop
// would have them after the same exchanges.
void partition_blocks(int32_t& i, int32_t& j, int32_t pivot) {
    uint64_t left = 0, right = 0;
    int32_t left_base = 0, right_base = 0;
    int32_t unseen_low = i, unseen_high = j;
    for (;;) {
        if (left == 0) {
            if (unseen_high - unseen_low + 1 < SORT_BLOCK) return;
            left_base = unseen_low;
            left = not_below_mask(left_base, SORT_BLOCK, pivot);
            unseen_low += SORT_BLOCK;
        }
        if (right == 0) {
            if (unseen_high - unseen_low + 1 < SORT_BLOCK) return;
            right_base = unseen_high - (SORT_BLOCK - 1);
            right = not_above_mask(right_base, SORT_BLOCK, pivot);
            unseen_high -= SORT_BLOCK;
        }
        while (left != 0 && right != 0) {
            const int32_t a = left_base + lowest_bit(left);
            const int32_t top = highest_bit(right);
            const int32_t b = right_base + top;
            exchange(a, b);
            i = a + 1;
            j = b - 1;
            left &= left - 1;
            right ^= uint64_t{1} << top;
        }
    }
}

// The rest of a partition once i..j holds at most one block: the same exchanges, found from
// the masks of i..j. Where the scans run past the last key of their kind, they stop at the
// position exchanged last (or at the pivot, on a range not yet touched).
void partition_last_block(int32_t& i, int32_t& j, int32_t pivot) {
    const int32_t base = i, n = j - i + 1;
    uint64_t left = not_below_mask(base, n, pivot), right = not_above_mask(base, n, pivot);
    int32_t last_a = -1, last_b = n;
    for (;;) {
        const int32_t a = left != 0 ? lowest_bit(left) : n;
        const int32_t b = right != 0 ? highest_bit(right) : -1;
        if (a > b) {
            if (last_b - last_a <= 1) {
                // The last exchange left i past j: the loop ends without another scan.
                i = base + last_a + 1;
                j = base + last_b - 1;
            } else {
                i = base + (a < last_b ? a : last_b);
                j = base + (b > last_a ? b : last_a);
            }
            return;
        }
        exchange(base + a, base + b);
        left &= left - 1;
        right ^= uint64_t{1} << b;
        last_a = a;
        last_b = b;
    }
}

// Ranges of two to four keys are put in order in one step: the order that the procedure leaves
// depends only on how the keys compare with each other (below, equal, above, for every pair),
// and is looked up by that. The table is worked out once by the procedure itself, on a plain
// copy of it that works on a few local keys.
constexpr int32_t SMALL_RANGE = 4;

void sort_plain(int32_t* key, int32_t* order, int32_t lo, int32_t hi) {
    for (;;) {
        int32_t i = lo, j = hi;
        const int32_t pivot = key[(lo + hi) / 2];
        while (i <= j) {
            while (key[i] < pivot) ++i;
            while (pivot < key[j]) --j;
            if (i <= j) {
                std::swap(key[i], key[j]);
                std::swap(order[i], order[j]);
                ++i;
                --j;
            }
        }
        if (lo < j) sort_plain(key, order, lo, j);
        if (i >= hi) return;
        lo = i;
    }
}

// How key a compares with key b: 0 below, 1 equal, 2 above.
inline uint32_t comparison(int32_t a, int32_t b) { return static_cast<uint32_t>((a > b) - (a < b) + 1); }

// The comparisons of every pair of the n keys, as a number in base 3.
inline uint32_t comparison_code(const int32_t* key, int32_t n) {
    uint32_t code = 0;
    for (int32_t a = 0; a < n; ++a)
        for (int32_t b = a + 1; b < n; ++b) code = code * 3 + comparison(key[a], key[b]);
    return code;
}

// small_order[n][code][k]: the position in the range whose key and face end at position k.
uint8_t small_order[SMALL_RANGE + 1][729][SMALL_RANGE];

bool build_small_orders() {
    for (int32_t n = 2; n <= SMALL_RANGE; ++n) {
        int32_t count = 1;
        for (int32_t k = 0; k < n; ++k) count *= n;
        // Every assignment of the keys 0..n-1 to the n positions: each way the keys can compare.
        for (int32_t assignment = 0; assignment < count; ++assignment) {
            int32_t key[SMALL_RANGE], order[SMALL_RANGE];
            for (int32_t k = 0, rest = assignment; k < n; ++k, rest /= n) {
                key[k] = rest % n;
                order[k] = k;
            }
            const uint32_t code = comparison_code(key, n);
            sort_plain(key, order, 0, n - 1);
            for (int32_t k = 0; k < n; ++k) small_order[n][code][k] = static_cast<uint8_t>(order[k]);
        }
    }
    return true;
}

const bool small_orders_built = build_small_orders();

inline void sort_small(int32_t lo, int32_t n) {
    const uint8_t* order = small_order[n][comparison_code(depth_key + lo, n)];
    int32_t key[SMALL_RANGE], face[SMALL_RANGE];
    for (int32_t k = 0; k < n; ++k) {
        key[k] = depth_key[lo + order[k]];
        face[k] = draw_order[lo + order[k]];
    }
    for (int32_t k = 0; k < n; ++k) {
        depth_key[lo + k] = key[k];
        draw_order[lo + k] = face[k];
    }
}

}  // namespace

void sort_faces(int32_t lo, int32_t hi) {
    for (;;) {
        if (hi - lo < SMALL_RANGE) {
            if (lo < hi) sort_small(lo, hi - lo + 1);
            return;
        }
        int32_t i = lo, j = hi;
        const int32_t pivot = depth_key[(lo + hi) / 2];
        if (hi - lo + 1 > 2 * SORT_BLOCK) partition_blocks(i, j, pivot);
        while (i <= j) {
            if (j - i < SORT_BLOCK) {
                partition_last_block(i, j, pivot);
                break;
            }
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

