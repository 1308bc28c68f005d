// The frame loops of the two 3D scenes.
#pragma once

#include <cstdint>

// The second scene ends after this many seconds, before the end of its file's frames.
constexpr int32_t SCENE_2_SECONDS = 46;

extern float scene_length;  // the scene's length in ticks
extern uint8_t fade_done;   // the fade-in has ended and the full palette was written once

// Tangents, normals and current-key indices for a freshly loaded scene; the scene clock at 0.
void set_up_scene();
// One frame's scene work: animation, transforms, depth sort, depth scaling, the cleared back
// buffer and the faces drawn into it.
void render_scene_frame();

void play_scene_1();
void play_scene_2();

// For the show run again from its start: the scene's length and fade, as a fresh process has them.
void reset_scene_player_state();
