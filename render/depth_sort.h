// Depth sort: the painter's order of the faces, rebuilt every frame.
#pragma once

#include <cstdint>

#include "assets/scene_model.h"

// Position p of the sorted list: the key at depth_key[p] belongs to face draw_order[p].
extern int32_t depth_key[MAX_FACES];
extern int32_t draw_order[MAX_FACES];

// Offset added to every key so that truncating any realistic depth sum is a floor.
constexpr double DEPTH_BIAS = 16777216.0;

// Keys from the unscaled view depths of every face, then the sort of 0..last_face.
void compute_depth_keys();
// Quicksort of positions lo..hi (inclusive) of depth_key ascending, draw_order carried along.
void sort_faces(int32_t lo, int32_t hi);

// For the show run again from its start: the keys and the order, as a fresh process has them.
void reset_depth_sort_state();
