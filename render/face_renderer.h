// The face renderer: culling, near-plane clipping and projection of every face, far to near.
#pragma once

#include <cstdint>

// The projection centre, (160, 100) from set-up: on the raster at N× it is N times that.
extern int32_t proj_cx, proj_cy;
extern float near_plane;          // depth of the near clipping plane, in scaled depth units
extern int32_t light_size;        // half the side of a light sprite, in view-space units

// A face is drawn only if its facing value exceeds this.
constexpr float BACKFACE_LIMIT = -0.3f;
// In the first scene, faces with an index below this are never culled.
constexpr int32_t SCENE1_UNCULLED = 630;

// Draws the faces of draw_order from its far end to its near end into the back buffer.
void render_faces();

// For the show run again from its start: the projection and the settings the keys change (the light size), as a fresh process has them.
void reset_face_renderer_state();
