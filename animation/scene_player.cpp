#include "animation/scene_player.h"

// Not built yet: both scenes are skipped.
void play_scene_1() {}
void play_scene_2() {}
