// The bump-lit logo effect between the scenes.
#pragma once

void prepare_logo_effect();
void play_logo_effect();
