// The two scenes of the default data set.
#pragma once

#include "tools/assets/tds_writer.h"

// objects/pot.3ds: the pot on its plinth in a sky of clouds, with ribbons, crystals and lights
// circling it and the camera flying round.
TdsScene build_pot_scene();

// objects/scene2.3ds: a hall of spiral columns under a night sky, marble ducks on parade and
// lanterns drifting overhead, with the camera flying through.
TdsScene build_room_scene();
