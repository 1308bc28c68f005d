// Depth sort.
//
// A face's key is the sum of its three vertex depths plus DEPTH_BIAS, added in extended
// precision and truncated: three times its mean depth. The sort is Hoare's partition around
// the middle key, recursing into the left part and looping on the right one; it is not
// stable, and equal keys end where this exact procedure leaves them.
//
// The procedure is carried out on ranks rather than on the keys and faces themselves. A
// counting sort first gives every position of the range its rank: the place of its key in
// ascending order, equal keys ranked by position. Equal keys keep a rank each, so the ranks
// tell the faces apart, and each rank knows the first and last rank of its key: a key is below
// the pivot's exactly when its rank is below the first rank of the pivot's key. The procedure
// then moves 16-bit ranks alone, finding the ranks to exchange a block at a time as bit masks,
// and ranges of up to four take the order the procedure gives them from a table. Every range
// that the procedure works on holds the keys that end on its positions; where none of those
// keys is shared with another face, the only arrangement left is the ascending one, and the
// range is settled without being partitioned. The arrangement is the procedure's own.
#include "render/depth_sort.h"

#include "animation/transforms.h"

#include <algorithm>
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

// ---- Ranks ------------------------------------------------------------------------------
//
// For the range being sorted, positions and ranks count from its first position.

static_assert(MAX_FACES <= 16384, "positions and ranks must fit 14 bits");

// Room before the first position and past the last for the blocks that are read whole.
constexpr int32_t ITEM_PAD = 64;
int16_t item_storage[ITEM_PAD + MAX_FACES + ITEM_PAD];
int16_t* const item = item_storage + ITEM_PAD;  // the rank of the key and face now at each position
int32_t ranked_key[MAX_FACES + 1];   // the key of each rank, ascending; one more that differs from the last
int32_t ranked_face[MAX_FACES];      // the face of each rank
// Bit r % 64 of word r / 64: rank r shares its key with another rank.
uint64_t shared_rank[(MAX_FACES + 63) / 64];
// The first and last rank with the same key as this rank.
int16_t group_first[MAX_FACES];
int16_t group_last[MAX_FACES];

uint16_t radix_from[MAX_FACES], radix_to[MAX_FACES];
uint32_t digit_count[4][2048];

// The lowest and the highest of n keys.
void key_bounds(const int32_t* key, int32_t n, int32_t& lowest, int32_t& highest) {
    lowest = highest = key[0];
    int32_t p = 0;
#if defined(__SSE2__)
    __m128i low = _mm_set1_epi32(key[0]), high = low;
    for (; p + 4 <= n; p += 4) {
        const __m128i k = _mm_loadu_si128(reinterpret_cast<const __m128i*>(key + p));
        const __m128i below = _mm_cmplt_epi32(k, low), above = _mm_cmpgt_epi32(k, high);
        low = _mm_or_si128(_mm_and_si128(below, k), _mm_andnot_si128(below, low));
        high = _mm_or_si128(_mm_and_si128(above, k), _mm_andnot_si128(above, high));
    }
    alignas(16) int32_t l[4], h[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(l), low);
    _mm_store_si128(reinterpret_cast<__m128i*>(h), high);
    for (int32_t k = 0; k < 4; ++k) {
        lowest = std::min(lowest, l[k]);
        highest = std::max(highest, h[k]);
    }
#endif
    for (; p < n; ++p) {
        lowest = std::min(lowest, key[p]);
        highest = std::max(highest, key[p]);
    }
}

// Calls visit(q, p) for the positions p of 0..n-1, taken as four quarters side by side: the
// p-th of each quarter in turn while all four have one, then the rest of each quarter. q is the
// quarter of p. A run of equal digits, common where neighbouring faces lie at nearly the same
// depth, then waits on one counter in each quarter in place of all.
template <typename Visit>
inline void in_quarters(int32_t n, Visit visit) {
    const int32_t quarter[5] = {0, n / 4, n / 2, n / 2 + n / 4, n};
    const int32_t side_by_side = n / 4;  // the shortest quarter's length
    for (int32_t s = 0; s < side_by_side; ++s)
        for (int32_t q = 0; q < 4; ++q) visit(q, quarter[q] + s);
    for (int32_t q = 0; q < 4; ++q)
        for (int32_t s = quarter[q] + side_by_side; s < quarter[q + 1]; ++s) visit(q, s);
}

// The counts of digit_count's first `buckets` buckets turned into places: each quarter's place in
// every bucket, after the buckets below and the quarters before it.
inline void quarter_places(int32_t buckets) {
    uint32_t sum = 0;
    for (int32_t b = 0; b < buckets; ++b)
        for (int32_t q = 0; q < 4; ++q) {
            const uint32_t count = digit_count[q][b];
            digit_count[q][b] = sum;
            sum += count;
        }
}

// The key and face at position p take rank r.
inline void place_at_rank(const int32_t* key, const int32_t* face, int32_t p, int32_t r) {
    ranked_key[r] = key[p];
    ranked_face[r] = face[p];
    item[p] = static_cast<int16_t>(r);
}

// One stable counting pass: the positions of `from` ordered by the digit (offset >> shift) &
// (buckets - 1) of their keys' offsets from `bias`, into `to`. The positions are taken in
// quarters (in_quarters), each with its own counts and its own place in every bucket.
void count_pass(const int32_t* key, uint32_t bias, const uint16_t* from, uint16_t* to, int32_t n, int32_t shift,
                int32_t buckets) {
    const uint32_t mask = static_cast<uint32_t>(buckets - 1);
    auto digit = [&](int32_t p) { return ((static_cast<uint32_t>(key[p]) - bias) >> shift) & mask; };
    for (auto& table : digit_count) std::fill(table, table + buckets, 0u);
    in_quarters(n, [&](int32_t q, int32_t s) { ++digit_count[q][digit(from[s])]; });
    quarter_places(buckets);
    in_quarters(n, [&](int32_t q, int32_t s) {
        const uint16_t p = from[s];
        to[digit_count[q][digit(p)]++] = p;
    });
}

// The ranks of n keys whose offsets from bias have at most 22 bits (ranked_key, ranked_face and
// item, as rank_range leaves them): two stable counting passes, by the low and then the high
// half of the offset. The first pass reads the keys in order, in four quarters as count_pass
// does, and leaves each position with its high digit beside it, so that the second needs no
// digit of a key; it puts each key and face at its rank.
uint32_t digit_and_position[MAX_FACES];
uint32_t high_digit_count[2048];

void rank_two_digits(const int32_t* key, const int32_t* face, uint32_t bias, int32_t n, int32_t bits) {
    const int32_t low_bits = bits / 2, high_bits = bits - low_bits;
    const uint32_t low_mask = (1u << low_bits) - 1;
    const int32_t low_buckets = 1 << low_bits, high_buckets = 1 << high_bits;
    auto offset = [&](int32_t p) { return static_cast<uint32_t>(key[p]) - bias; };
    for (auto& table : digit_count) std::fill(table, table + low_buckets, 0u);
    uint32_t* high_count = high_digit_count;
    std::fill(high_count, high_count + high_buckets, 0u);
    in_quarters(n, [&](int32_t q, int32_t p) { ++digit_count[q][offset(p) & low_mask]; });
    for (int32_t p = 0; p < n; ++p) ++high_count[offset(p) >> low_bits];
    quarter_places(low_buckets);
    uint32_t sum = 0;
    for (int32_t b = 0; b < high_buckets; ++b) {
        const uint32_t count = high_count[b];
        high_count[b] = sum;
        sum += count;
    }
    in_quarters(n, [&](int32_t q, int32_t p) {
        const uint32_t o = offset(p);
        digit_and_position[digit_count[q][o & low_mask]++] = (o >> low_bits) << 14 | static_cast<uint32_t>(p);
    });
    for (int32_t s = 0; s < n; ++s) {
        const uint32_t e = digit_and_position[s];
        place_at_rank(key, face, static_cast<int32_t>(e & 0x3FFF), static_cast<int32_t>(high_count[e >> 14]++));
    }
}

// The ranks of the n keys and faces at key and face: ranked_key, ranked_face, shared_rank,
// group_first, group_last, and item in the arrangement given.
void rank_range(const int32_t* key, const int32_t* face, int32_t n) {
    int32_t lowest, highest;
    key_bounds(key, n, lowest, highest);
    const uint32_t bias = static_cast<uint32_t>(lowest);
    const uint32_t span = static_cast<uint32_t>(highest) - bias;
    const int32_t bits = span == 0 ? 0 : 32 - __builtin_clz(span);
    // Digits of at most 11 bits: two passes for the spans of a scene, three for the widest.
    const int32_t passes = bits <= 11 ? 1 : bits <= 22 ? 2 : 3;
    const int32_t digit_bits = (bits + passes - 1) / passes;
    if (passes == 2) {
        rank_two_digits(key, face, bias, n, bits);
    } else {
        for (int32_t p = 0; p < n; ++p) radix_from[p] = static_cast<uint16_t>(p);
        uint16_t* from = radix_from;
        uint16_t* to = radix_to;
        for (int32_t d = 0; d < passes && d * digit_bits < bits; ++d) {
            count_pass(key, bias, from, to, n, d * digit_bits, 1 << digit_bits);
            std::swap(from, to);
        }
        for (int32_t r = 0; r < n; ++r) place_at_rank(key, face, from[r], r);
    }
    ranked_key[n] = ranked_key[n - 1] ^ 1;
    // A rank is shared where its key is the next rank's, or the one before's.
    uint64_t same_as_previous = 0;
    for (int32_t w = 0; w * 64 < n; ++w) {
        uint64_t same_as_next = 0;
        const int32_t end = std::min(64, n - w * 64);
        int32_t k = 0;
#if defined(__SSE2__)
        for (; k + 4 <= end; k += 4) {
            const int32_t* at = ranked_key + w * 64 + k;
            const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
            const __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 1));
            same_as_next |= static_cast<uint64_t>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(here, after)))) << k;
        }
#endif
        for (; k < end; ++k) same_as_next |= static_cast<uint64_t>(ranked_key[w * 64 + k] == ranked_key[w * 64 + k + 1]) << k;
        shared_rank[w] = same_as_next | (same_as_next << 1) | same_as_previous;
        same_as_previous = same_as_next >> 63;
    }
    // Every rank its own key; then the ranks of each shared key, taken from the bits in order.
    for (int32_t r = 0; r < n; ++r) group_first[r] = group_last[r] = static_cast<int16_t>(r);
    int32_t unseen = 0;
    for (int32_t w = 0; w * 64 < n; ++w)
        for (uint64_t bits = shared_rank[w]; bits != 0; bits &= bits - 1) {
            const int32_t first = w * 64 + __builtin_ctzll(bits);
            if (first < unseen) continue;  // a later rank of the key just done
            int32_t last = first;
            while (ranked_key[last + 1] == ranked_key[first]) ++last;
            for (int32_t r = first; r <= last; ++r) {
                group_first[r] = static_cast<int16_t>(first);
                group_last[r] = static_cast<int16_t>(last);
            }
            unseen = last + 1;
        }
}

// Whether no rank of lo..hi shares its key.
inline bool none_shared(int32_t lo, int32_t hi) {
    const int32_t first_word = lo >> 6, last_word = hi >> 6;
    const uint64_t from_lo = ~uint64_t{0} << (lo & 63), to_hi = ~uint64_t{0} >> (63 - (hi & 63));
    const uint64_t low = shared_rank[first_word] & from_lo, high = shared_rank[last_word] & to_hi;
    if (last_word - first_word <= 1) return (first_word == last_word ? low & to_hi : low | high) == 0;
    uint64_t any = low | high;
    for (int32_t w = first_word + 1; w < last_word; ++w) any |= shared_rank[w];
    return any == 0;
}

// ---- The procedure on ranks --------------------------------------------------------------
//
// With the pivot's key at ranks first..last, a rank is below the pivot when it is below
// first, and above it when it is above last.

inline void exchange(int32_t a, int32_t b) { std::swap(item[a], item[b]); }

// Ranks of one block: the partition looks at the ranks a block at a time, as bit masks.
constexpr int32_t SORT_BLOCK = 64;

inline uint64_t low_bits(int32_t n) { return n >= 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1; }

// Bit k set where the rank at lo + k is not below the pivot, for k < n (n <= SORT_BLOCK; the
// ranks from lo + n on are read but not taken).
inline uint64_t not_below_mask(int32_t lo, int32_t n, int32_t first) {
    uint64_t bits = 0;
#if defined(__SSE2__)
    const __m128i p = _mm_set1_epi16(static_cast<int16_t>(first));
    auto below = [&p](int32_t at) {
        return _mm_cmplt_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(item + at)), p);
    };
    for (int32_t k = 0; k < n; k += 16)
        bits |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(below(lo + k), below(lo + k + 8)))))
                << k;
#else
    for (int32_t k = 0; k < n; ++k) bits |= static_cast<uint64_t>(item[lo + k] < first) << k;
#endif
    return ~bits & low_bits(n);
}

// Bit k set where the rank at top - k is not above the pivot, for the block that ends at top:
// the right-hand scan's positions from the top down, so that both scans take lowest bits.
inline uint64_t not_above_mask_downward(int32_t top, int32_t last) {
    uint64_t bits = 0;
#if defined(__SSE2__)
    const __m128i p = _mm_set1_epi16(static_cast<int16_t>(last));
    auto above_reversed = [&p](int32_t at) {
        __m128i ranks = _mm_loadu_si128(reinterpret_cast<const __m128i*>(item + at));
        ranks = _mm_shuffle_epi32(ranks, 0x1B);
        ranks = _mm_shufflelo_epi16(_mm_shufflehi_epi16(ranks, 0xB1), 0xB1);
        return _mm_cmpgt_epi16(ranks, p);
    };
    for (int32_t k = 0; k < SORT_BLOCK; k += 16)
        bits |= static_cast<uint64_t>(static_cast<uint32_t>(
                    _mm_movemask_epi8(_mm_packs_epi16(above_reversed(top - k - 7), above_reversed(top - k - 15)))))
                << k;
#else
    for (int32_t k = 0; k < SORT_BLOCK; ++k) bits |= static_cast<uint64_t>(item[top - k] > last) << k;
#endif
    return ~bits;
}

inline int32_t lowest_bit(uint64_t mask) { return __builtin_ctzll(mask); }

// The scans of the partition: from i up to the first rank that is not below the pivot, and
// from j down to the first rank that is not above it. Both stop inside the range being sorted
// (the pivot, or a rank exchanged before, stands in their way). Eight ranks are compared at
// once; the position found is the same as one rank at a time would give.
inline int32_t scan_up(int32_t i, int32_t first) {
#if defined(__SSE2__)
    const __m128i p = _mm_set1_epi16(static_cast<int16_t>(first));
    for (;;) {
        const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(item + i));
        const int below = _mm_movemask_epi8(_mm_cmplt_epi16(r, p));
        if (below != 0xFFFF) return i + (__builtin_ctz(~below & 0xFFFF) >> 1);
        i += 8;
    }
#else
    while (item[i] < first) ++i;
    return i;
#endif
}

inline int32_t scan_down(int32_t j, int32_t last) {
#if defined(__SSE2__)
    const __m128i p = _mm_set1_epi16(static_cast<int16_t>(last));
    while (j >= 7) {
        const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(item + j - 7));
        const int above = _mm_movemask_epi8(_mm_cmpgt_epi16(r, p));
        if (above != 0xFFFF) return j - 7 + ((31 - __builtin_clz(~above & 0xFFFF)) >> 1);
        j -= 8;
    }
#endif
    while (item[j] > last) --j;
    return j;
}

// The first stage of a partition of i..j, for ranges of more than two blocks. The partition
// exchanges the m-th rank from the left that is not below the pivot with the m-th rank from
// the right that is not above it, for as long as the two lie in order. While the ranks still to
// be looked at fill a block at either end, those positions are found a block at a time as
// masks, and the pairs are exchanged in the same order. i and j are left where the plain loop
// would have them after the same exchanges.
void partition_blocks(int32_t& i_out, int32_t& j_out, int32_t first, int32_t last) {
    uint64_t left = 0, right = 0;
    int32_t left_base = 0, right_top = 0;
    int32_t i = i_out, j = j_out;
    int32_t unseen_low = i, unseen_high = j;
    for (;;) {
        if (left == 0) {
            if (unseen_high - unseen_low + 1 < SORT_BLOCK) break;
            left_base = unseen_low;
            left = not_below_mask(left_base, SORT_BLOCK, first);
            unseen_low += SORT_BLOCK;
        }
        if (right == 0) {
            if (unseen_high - unseen_low + 1 < SORT_BLOCK) break;
            right_top = unseen_high;
            right = not_above_mask_downward(right_top, last);
            unseen_high -= SORT_BLOCK;
        }
        while (left != 0 && right != 0) {
            const int32_t a = left_base + lowest_bit(left);
            const int32_t b = right_top - lowest_bit(right);
            exchange(a, b);
            i = a + 1;
            j = b - 1;
            left &= left - 1;
            right &= right - 1;
        }
    }
    i_out = i;
    j_out = j;
}

// The rest of a partition once i..j holds at most one block: the same exchanges, found from
// the masks of i..j. Where the scans run past the last rank of their kind, they stop at the
// position exchanged last (or at the pivot, on a range not yet touched).
void partition_last_block(int32_t& i, int32_t& j, int32_t first, int32_t last) {
    const int32_t base = i, n = j - i + 1;
    // The right-hand positions from j down: bit k for position j - k.
    uint64_t left = not_below_mask(base, n, first), right = not_above_mask_downward(j, last) & low_bits(n);
    int32_t last_a = -1, last_b = n;
    for (;;) {
        const int32_t a = left != 0 ? lowest_bit(left) : n;
        const int32_t b = right != 0 ? n - 1 - lowest_bit(right) : -1;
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
        right &= right - 1;
        last_a = a;
        last_b = b;
    }
}

// Ranges of two to four are put in order in one step: the order that the procedure leaves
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

// small_order[n][code][k]: the position in the range whose rank ends at position k.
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

// The first rank of a rank's key compares as the key does.
inline void sort_small(int32_t lo, int32_t n) {
    int32_t key[SMALL_RANGE];
    int16_t rank[SMALL_RANGE];
    for (int32_t k = 0; k < n; ++k) {
        rank[k] = item[lo + k];
        key[k] = group_first[rank[k]];
    }
    const uint8_t* order = small_order[n][comparison_code(key, n)];
    for (int32_t k = 0; k < n; ++k) item[lo + k] = rank[order[k]];
}

// The procedure on positions lo..hi of item.
void sort_ranks(int32_t lo, int32_t hi) {
    for (;;) {
        if (none_shared(lo, hi)) {
            // No key of the range is shared: it ends in ascending order.
            for (int32_t p = lo; p <= hi; ++p) item[p] = static_cast<int16_t>(p);
            return;
        }
        if (hi - lo < SMALL_RANGE) {
            sort_small(lo, hi - lo + 1);
            return;
        }
        int32_t i = lo, j = hi;
        const int32_t pivot = item[(lo + hi) / 2];
        const int32_t first = group_first[pivot], last = group_last[pivot];
        if (hi - lo + 1 > 2 * SORT_BLOCK) partition_blocks(i, j, first, last);
        while (i <= j) {
            if (j - i < SORT_BLOCK) {
                partition_last_block(i, j, first, last);
                break;
            }
            i = scan_up(i, first);    // while K[i] < pivot: i + 1
            j = scan_down(j, last);   // while pivot < K[j]: j - 1
            if (i <= j) {
                exchange(i, j);
                ++i;
                --j;
            }
        }
        if (lo < j) sort_ranks(lo, j);
        if (i >= hi) return;
        lo = i;
    }
}

// The key of face f, the long way where a depth is not exact in a double sum.
inline int32_t face_key(int32_t f) {
    const SceneFace& face = scene_faces[f];
    const float z0 = view_vertices[face.v[0]].z, z1 = view_vertices[face.v[1]].z, z2 = view_vertices[face.v[2]].z;
    if (exact_in_double(z0) & exact_in_double(z1) & exact_in_double(z2)) {
        double sum = z0;
        sum += z1;
        sum += z2;
        sum += DEPTH_BIAS;
        return static_cast<int32_t>(sum);
    }
    long double sum = z0;
    sum += z1;
    sum += z2;
    sum += static_cast<long double>(DEPTH_BIAS);
    return truncate_key(sum);
}

}  // namespace

void compute_depth_keys() {
    // A file can bring a scene without faces; last_face then holds no face to sort.
    if (total_faces == 0) return;
    const int32_t count = total_faces;
    int32_t f = 0;
#if defined(__SSE2__)
    // Four faces at a time: their twelve depths are checked together, and where all are exact
    // in a double sum the four sums are taken two to a register, in the same order.
    const __m128 one = _mm_set1_ps(1.0f), limit = _mm_set1_ps(268435456.0f), zero = _mm_setzero_ps();
    const __m128 magnitude_bits = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const __m128d bias = _mm_set1_pd(DEPTH_BIAS);
    auto exact = [&](__m128 z) {
        const __m128 magnitude = _mm_and_ps(z, magnitude_bits);
        return _mm_or_ps(_mm_and_ps(_mm_cmpge_ps(magnitude, one), _mm_cmplt_ps(magnitude, limit)), _mm_cmpeq_ps(z, zero));
    };
    for (; f + 4 <= count; f += 4) {
        const SceneFace* face = scene_faces + f;
        auto depths = [&](int k) {
            return _mm_setr_ps(view_vertices[face[0].v[k]].z, view_vertices[face[1].v[k]].z,
                               view_vertices[face[2].v[k]].z, view_vertices[face[3].v[k]].z);
        };
        const __m128 z0 = depths(0), z1 = depths(1), z2 = depths(2);
        if (_mm_movemask_ps(_mm_and_ps(_mm_and_ps(exact(z0), exact(z1)), exact(z2))) == 0xF) {
            auto sums = [&](__m128 a, __m128 b, __m128 c) {
                return _mm_cvttpd_epi32(_mm_add_pd(_mm_add_pd(_mm_add_pd(_mm_cvtps_pd(a), _mm_cvtps_pd(b)), _mm_cvtps_pd(c)), bias));
            };
            const __m128i low = sums(z0, z1, z2);
            const __m128i high = sums(_mm_movehl_ps(z0, z0), _mm_movehl_ps(z1, z1), _mm_movehl_ps(z2, z2));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(depth_key + f), _mm_unpacklo_epi64(low, high));
        } else {
            for (int32_t k = 0; k < 4; ++k) depth_key[f + k] = face_key(f + k);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(draw_order + f), _mm_setr_epi32(f, f + 1, f + 2, f + 3));
    }
#endif
    for (; f < count; ++f) {
        depth_key[f] = face_key(f);
        draw_order[f] = f;
    }
    sort_faces(0, last_face);
}

void sort_faces(int32_t lo, int32_t hi) {
    const int32_t n = hi - lo + 1;
    if (n < 2) return;
    rank_range(depth_key + lo, draw_order + lo, n);
    sort_ranks(0, n - 1);
    for (int32_t p = 0; p < n; ++p) {
        depth_key[lo + p] = ranked_key[p];
        draw_order[lo + p] = ranked_face[item[p]];
    }
}
