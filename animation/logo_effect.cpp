#include "animation/logo_effect.h"

// Not built yet: the effect is skipped.
void prepare_logo_effect() {}
void play_logo_effect() {}
