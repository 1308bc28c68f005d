// The frame loops of the two 3D scenes.
#pragma once

void play_scene_1();
void play_scene_2();
