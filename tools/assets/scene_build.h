// Modelling helpers for the scene generator: deterministic trigonometry, parametric patches
// (lathes, spheres, grids, boxes) with mapping coordinates, and keyed paths.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "tools/assets/tds_writer.h"

constexpr double SCENE_PI = 3.14159265358979323846;

// sin and cos from + - * / alone, so that the scene files come out the same on every machine.
double det_sin(double x);
double det_cos(double x);
double det_clamp(double x, double lo, double hi);
// 0 at a, 1 at b, smooth in between (and flat outside).
double det_smooth(double a, double b, double x);
double det_lerp(double a, double b, double t);

// A small generator of pseudo-random numbers with a fixed seed.
struct SceneRandom {
    uint32_t state;
};
double scene_random(SceneRandom& r);                     // [0, 1)
double scene_random(SceneRandom& r, double lo, double hi);  // [lo, hi)

TdsVec vec(double x, double y, double z);
TdsVec vadd(TdsVec a, TdsVec b);
TdsVec vsub(TdsVec a, TdsVec b);
TdsVec vscale(TdsVec a, double s);
double vdot(TdsVec a, TdsVec b);
TdsVec vcross(TdsVec a, TdsVec b);
double vlength(TdsVec a);
TdsVec vnorm(TdsVec a);

// The part of a page a patch maps: u from u0 to u1 across, v from v0 to v1 down the picture.
// Both stay inside [0, 1], since the reader folds larger values back into that range.
struct UVRect {
    double u0, v0, u1, v1;
};
constexpr UVRect WHOLE_PAGE = {0.0, 0.0, 1.0, 1.0};

using PatchFn = std::function<TdsVec(double s, double t)>;

// A patch of ns x nt quads over s, t in [0, 1], with its own (ns+1) x (nt+1) vertices. The side
// that dP/ds x dP/dt points to is the front (counter-clockwise as seen from there). s runs across
// the page from u0 to u1; t runs from v1 (t = 0) up to v0 (t = 1), so that a patch whose t runs
// upwards shows the picture upright. Triangles that collapse to a line are left out.
void add_patch(TdsMesh& mesh, const PatchFn& p, int ns, int nt, UVRect uv, bool flip = false);

// A surface of revolution about the vertical axis through centre: profile points (radius,
// height) from bottom to top, segments around, the page repeated tiles_u times around and split
// in height at the profile indices in v_splits (each part one copy of the page, mapped by length
// along the profile). Front: outside.
struct ProfilePoint {
    double r, z;
};
void add_lathe(TdsMesh& mesh, TdsVec centre, const std::vector<ProfilePoint>& profile, int segments,
               int tiles_u, const std::vector<int>& v_splits, bool flip = false);

// A disc facing up (or down with flip) at height z, mapped as a whole page seen from above.
void add_disc(TdsMesh& mesh, TdsVec centre, double radius, int segments, UVRect uv, bool down);

// An ellipsoid, front outside, with the page repeated tiles_u times around.
void add_ellipsoid(TdsMesh& mesh, TdsVec centre, TdsVec radii, int segments, int rings, int tiles_u,
                   UVRect uv = WHOLE_PAGE);

// An axis-aligned box, front outside, every side one copy of uv.
void add_box(TdsMesh& mesh, TdsVec lo, TdsVec hi, UVRect uv = WHOLE_PAGE);

// A flat rectangle from origin along a and b, split into na x nb cells that each map the page
// once per (cells_per_tile_a x cells_per_tile_b) cells. Front: the side a x b points to.
void add_grid(TdsMesh& mesh, TdsVec origin, TdsVec a, TdsVec b, int na, int nb, int cells_per_tile_a,
              int cells_per_tile_b, bool flip = false);

// The faces from first_face on once more, turned round to face the other way (on the same
// vertices), so that a surface shows from both sides.
void add_back_faces(TdsMesh& mesh, size_t first_face);

// Turns the mesh about the vertical axis through `about` by `angle` radians (counter-clockwise
// seen from above).
void turn_mesh(TdsMesh& mesh, TdsVec about, double angle);

// Moves every vertex of the mesh.
void move_mesh(TdsMesh& mesh, TdsVec offset);

// Keys at the given frames from a path function of the frame.
std::vector<TdsKey> sample_path(const std::vector<int>& frames, const std::function<TdsVec(double)>& path);
// Frames from first to last, every step (the last one always included).
std::vector<int> frames_every(int first, int last, int step);
// A track that holds one place.
std::vector<TdsKey> still(uint16_t frame, TdsVec pos);
