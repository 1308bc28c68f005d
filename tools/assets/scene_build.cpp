/*
 * Builds textured triangle meshes from simple solids and samples paths into animation keys. Each
 * add_ function appends vertices, one mapping pair per vertex, and faces whose 16-bit indices
 * count from the mesh's size on entry, so pieces can be added one after another to the same mesh.
 * Ellipsoids, boxes and grids go through add_patch, while lathes and discs lay out their own
 * vertices; all faces pass through add_face, except the reversed copies of add_back_faces. Turning
 * and moving act on everything in the mesh so far, so place a piece before adding the next.
 */
#include "tools/assets/scene_build.h"

#include <cmath>

// Uses only floor and plain arithmetic, so the result does not depend on a maths library's sine.
double det_sin(double x) {
    // Bring x into [-pi, pi], then into [-pi/2, pi/2] by symmetry, then a Taylor series.
    const double two_pi = 2.0 * SCENE_PI;
    // Subtracts the nearest whole number of turns: 7 becomes about 0.717.
    x -= two_pi * std::floor(x / two_pi + 0.5);
    // The sine is the same on both sides of a quarter turn: 2 becomes 1.14. The short range lets
    // the series settle quickly.
    if (x > SCENE_PI / 2) x = SCENE_PI - x;
    if (x < -SCENE_PI / 2) x = -SCENE_PI - x;
    double x2 = x * x, term = x, sum = x;
    // Each term comes from the one before, the first step giving -x^3/6. At a quarter turn the
    // first term left out is below 1e-20, too small to matter in a double.
    for (int n = 1; n < 12; ++n) {
        term = -term * x2 / ((2.0 * n) * (2.0 * n + 1.0));
        sum += term;
    }
    return sum;
}

double det_cos(double x) { return det_sin(x + SCENE_PI / 2); }

double det_clamp(double x, double lo, double hi) { return x < lo ? lo : (x > hi ? hi : x); }

// The edges must differ, as their distance is the divisor. With a above b the curve falls instead
// of rising.
double det_smooth(double a, double b, double x) {
    double t = det_clamp((x - a) / (b - a), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

double det_lerp(double a, double b, double t) { return a + (b - a) * t; }

// The state must not start at 0: the shifts would keep it at 0 and each draw would return 0. The
// top 24 bits over 2^24 give a value from 0 up to, but not including, 1.
double scene_random(SceneRandom& r) {
    // xorshift32
    uint32_t x = r.state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    r.state = x;
    return static_cast<double>(x >> 8) / 16777216.0;
}

double scene_random(SceneRandom& r, double lo, double hi) { return lo + (hi - lo) * scene_random(r); }

TdsVec vec(double x, double y, double z) {
    return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
}
TdsVec vadd(TdsVec a, TdsVec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
TdsVec vsub(TdsVec a, TdsVec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
TdsVec vscale(TdsVec a, double s) { return vec(a.x * s, a.y * s, a.z * s); }
double vdot(TdsVec a, TdsVec b) {
    return static_cast<double>(a.x) * b.x + static_cast<double>(a.y) * b.y + static_cast<double>(a.z) * b.z;
}
TdsVec vcross(TdsVec a, TdsVec b) {
    // Worked out in double and rounded to float once at the end, so that nearly equal products
    // lose less when subtracted.
    return vec(static_cast<double>(a.y) * b.z - static_cast<double>(a.z) * b.y,
               static_cast<double>(a.z) * b.x - static_cast<double>(a.x) * b.z,
               static_cast<double>(a.x) * b.y - static_cast<double>(a.y) * b.x);
}
double vlength(TdsVec a) { return std::sqrt(vdot(a, a)); }
TdsVec vnorm(TdsVec a) {
    double l = vlength(a);
    // A zero vector comes back unchanged instead of being divided by 0.
    return l > 0.0 ? vscale(a, 1.0 / l) : a;
}

namespace {

// Keeps a mapping coordinate off the page's last column and row, which the reader would fold
// onto 320 or 200.
float page_coord(double x) { return static_cast<float>(det_clamp(x, 0.001, 0.998)); }

// Skips triangles that have collapsed to a line or point, as at a pole or a lathe's tip. Their
// vertices stay, so the indices of other faces still hold.
void add_face(TdsMesh& mesh, uint16_t a, uint16_t b, uint16_t c, bool flip) {
    TdsVec pa = mesh.vertices[a], pb = mesh.vertices[b], pc = mesh.vertices[c];
    double area = vlength(vcross(vsub(pb, pa), vsub(pc, pa)));
    double size = vlength(vsub(pb, pa)) + vlength(vsub(pc, pa)) + vlength(vsub(pc, pb));
    // Compares twice the area with the squared perimeter, which makes the test independent of
    // scale. Sides 3, 4 and 5 give 12 against 0.000144 and pass; three equal points give 0 against
    // 0 and are dropped.
    if (area <= 1e-6 * size * size) return;
    if (flip)
        mesh.faces.push_back({a, c, b});
    else
        mesh.faces.push_back({a, b, c});
}

}  // namespace

// Samples p on a grid of (ns + 1) by (nt + 1) points, with s and t from 0 to 1. Both counts must
// be at least 1. Unflipped faces run counter-clockwise seen from the side that the cross product
// of the s and t directions points to.
void add_patch(TdsMesh& mesh, const PatchFn& p, int ns, int nt, UVRect uv, bool flip) {
    // Indices have 16 bits, so the whole mesh must stay within 65536 vertices or they wrap round.
    uint16_t base = static_cast<uint16_t>(mesh.vertices.size());
    for (int j = 0; j <= nt; ++j) {
        for (int i = 0; i <= ns; ++i) {
            double s = static_cast<double>(i) / ns, t = static_cast<double>(j) / nt;
            mesh.vertices.push_back(p(s, t));
            // v runs backwards, so t = 0 takes the v1 edge of the rectangle.
            mesh.uvs.push_back({page_coord(det_lerp(uv.u0, uv.u1, s)), page_coord(det_lerp(uv.v1, uv.v0, t))});
        }
    }
    auto at = [&](int i, int j) { return static_cast<uint16_t>(base + j * (ns + 1) + i); };
    for (int j = 0; j < nt; ++j) {
        for (int i = 0; i < ns; ++i) {
            add_face(mesh, at(i, j), at(i + 1, j), at(i + 1, j + 1), flip);
            add_face(mesh, at(i, j), at(i + 1, j + 1), at(i, j + 1), flip);
        }
    }
}

void add_lathe(TdsMesh& mesh, TdsVec centre, const std::vector<ProfilePoint>& profile, int segments,
               int tiles_u, const std::vector<int>& v_splits, bool flip) {
    // The profile is cut into parts that each carry the page's full height. Seven points with a
    // split at 3 give the parts 0 to 3 and 3 to 6. Splits must rise strictly and lie inside the
    // profile, since an empty part would have length 0 as a divisor.
    std::vector<int> cuts = {0};
    for (int s : v_splits) cuts.push_back(s);
    cuts.push_back(static_cast<int>(profile.size()) - 1);
    // The division drops any remainder: 26 segments over 4 tiles give 6 each, 24 in all. There
    // must be at least one segment per tile.
    int per_tile = segments / tiles_u;
    for (size_t part = 0; part + 1 < cuts.size(); ++part) {
        int j0 = cuts[part], j1 = cuts[part + 1];
        // Length along the profile, so that the page is not squeezed where the profile is steep.
        std::vector<double> along = {0.0};
        for (int j = j0; j < j1; ++j) {
            double dr = profile[j + 1].r - profile[j].r, dz = profile[j + 1].z - profile[j].z;
            along.push_back(along.back() + std::sqrt(dr * dr + dz * dz));
        }
        for (int tile = 0; tile < tiles_u; ++tile) {
            double a0 = 2.0 * SCENE_PI * tile / tiles_u;
            double a1 = 2.0 * SCENE_PI * (tile + 1) / tiles_u;
            // Every tile and part has vertices of its own, because points on a seam need two
            // mapping values: the end of one page copy and the start of the next.
            uint16_t base = static_cast<uint16_t>(mesh.vertices.size());
            int rows = j1 - j0;
            for (int j = 0; j <= rows; ++j) {
                const ProfilePoint& pp = profile[j0 + j];
                for (int i = 0; i <= per_tile; ++i) {
                    double s = static_cast<double>(i) / per_tile;
                    double a = det_lerp(a0, a1, s);
                    mesh.vertices.push_back(
                        vadd(centre, vec(pp.r * det_cos(a), pp.r * det_sin(a), pp.z)));
                    double t = along[j] / along.back();
                    mesh.uvs.push_back({page_coord(s), page_coord(1.0 - t)});
                }
            }
            auto at = [&](int i, int j) { return static_cast<uint16_t>(base + j * (per_tile + 1) + i); };
            for (int j = 0; j < rows; ++j) {
                for (int i = 0; i < per_tile; ++i) {
                    add_face(mesh, at(i, j), at(i + 1, j), at(i + 1, j + 1), flip);
                    add_face(mesh, at(i, j), at(i + 1, j + 1), at(i, j + 1), flip);
                }
            }
        }
    }
}

void add_disc(TdsMesh& mesh, TdsVec centre, double radius, int segments, UVRect uv, bool down) {
    uint16_t hub = static_cast<uint16_t>(mesh.vertices.size());
    mesh.vertices.push_back(centre);
    mesh.uvs.push_back({page_coord((uv.u0 + uv.u1) / 2), page_coord((uv.v0 + uv.v1) / 2)});
    // The last rim point repeats the first, so the fan below needs no wrap-around in its indices.
    for (int i = 0; i <= segments; ++i) {
        double a = 2.0 * SCENE_PI * i / segments;
        double c = det_cos(a), s = det_sin(a);
        mesh.vertices.push_back(vadd(centre, vec(radius * c, radius * s, 0.0)));
        // Maps the rim to the ellipse that fits inside the rectangle; the page's corners are not
        // used.
        mesh.uvs.push_back({page_coord(det_lerp(uv.u0, uv.u1, 0.5 + 0.5 * c)),
                            page_coord(det_lerp(uv.v0, uv.v1, 0.5 - 0.5 * s))});
    }
    // Seen from above the fan runs counter-clockwise; down reverses it to face below.
    for (int i = 0; i < segments; ++i)
        add_face(mesh, hub, static_cast<uint16_t>(hub + 1 + i), static_cast<uint16_t>(hub + 2 + i), down);
}

void add_ellipsoid(TdsMesh& mesh, TdsVec centre, TdsVec radii, int segments, int rings, int tiles_u,
                   UVRect uv) {
    // Whole segments per tile, as in add_lathe; each tile is a patch from pole to pole with the
    // full rectangle.
    int per_tile = segments / tiles_u;
    for (int tile = 0; tile < tiles_u; ++tile) {
        double a0 = 2.0 * SCENE_PI * tile / tiles_u, a1 = 2.0 * SCENE_PI * (tile + 1) / tiles_u;
        add_patch(
            mesh,
            [&](double s, double t) {
                double a = det_lerp(a0, a1, s);
                double e = det_lerp(-SCENE_PI / 2, SCENE_PI / 2, t);
                double ce = det_cos(e), se = det_sin(e);
                // The whole row then falls on a single point, and add_face drops the triangles
                // that have two corners there.
                if (t == 0.0 || t == 1.0) ce = 0.0;  // exact poles
                return vadd(centre, vec(radii.x * ce * det_cos(a), radii.y * ce * det_sin(a), radii.z * se));
            },
            per_tile, rings, uv);
    }
}

// Every coordinate of lo must be below that of hi, or sides turn inwards.
void add_box(TdsMesh& mesh, TdsVec lo, TdsVec hi, UVRect uv) {
    TdsVec d = vsub(hi, lo);
    TdsVec ex = vec(d.x, 0, 0), ey = vec(0, d.y, 0), ez = vec(0, 0, d.z);
    // Takes a corner and two edges, ordered so that a cross b points out of the box: for the
    // front, x cross z gives -y. Each side has four vertices of its own and shows the full
    // rectangle.
    auto side = [&](TdsVec o, TdsVec a, TdsVec b) {
        add_patch(
            mesh, [&](double s, double t) { return vadd(o, vadd(vscale(a, s), vscale(b, t))); }, 1, 1, uv);
    };
    side(lo, ex, ez);                             // front (-y)
    side(vadd(lo, vadd(ex, ey)), vscale(ex, -1), ez);  // back (+y)
    side(vadd(lo, ey), vscale(ey, -1), ez);       // left (-x)
    side(vadd(lo, ex), ey, ez);                   // right (+x)
    side(vadd(lo, ez), ex, ey);                   // top
    side(vadd(lo, ey), ex, vscale(ey, -1));       // bottom
}

void add_grid(TdsMesh& mesh, TdsVec origin, TdsVec a, TdsVec b, int na, int nb, int cells_per_tile_a,
              int cells_per_tile_b, bool flip) {
    TdsVec ca = vscale(a, 1.0 / na), cb = vscale(b, 1.0 / nb);
    // One patch per copy of the page; the last copy in a row may be cut short.
    for (int j = 0; j < nb; j += cells_per_tile_b) {
        // The last copy takes the cells that are left: 10 cells at 4 per tile make 4, 4 and 2.
        int cells_b = nb - j < cells_per_tile_b ? nb - j : cells_per_tile_b;
        for (int i = 0; i < na; i += cells_per_tile_a) {
            int cells_a = na - i < cells_per_tile_a ? na - i : cells_per_tile_a;
            TdsVec o = vadd(origin, vadd(vscale(ca, i), vscale(cb, j)));
            TdsVec ta = vscale(ca, cells_a), tb = vscale(cb, cells_b);
            // A shortened copy shows only its share of the page, so the picture keeps its scale: 2
            // of 4 cells along b use v from 0.5 to 1.
            UVRect uv = {0.0, 1.0 - static_cast<double>(cells_b) / cells_per_tile_b,
                         static_cast<double>(cells_a) / cells_per_tile_a, 1.0};
            add_patch(
                mesh, [&](double s, double t) { return vadd(o, vadd(vscale(ta, s), vscale(tb, t))); }, cells_a,
                cells_b, uv, flip);
        }
    }
}

void add_back_faces(TdsMesh& mesh, size_t first_face) {
    // The end is fixed before the loop, which appends to the same list and would otherwise never
    // finish. Passing the face count from before a piece was added doubles only that piece.
    size_t end = mesh.faces.size();
    for (size_t f = first_face; f < end; ++f) {
        // A copy, because push_back may move the list's storage.
        TdsTri t = mesh.faces[f];
        mesh.faces.push_back({t.a, t.c, t.b});
    }
}

// Turns about the upright axis through the given point; z stays. The angle is in radians, and a
// quarter turn takes +x to +y.
void turn_mesh(TdsMesh& mesh, TdsVec about, double angle) {
    const double c = det_cos(angle), s = det_sin(angle);
    for (TdsVec& v : mesh.vertices) {
        // Both offsets are saved first, since the new y needs the old x.
        const double x = v.x - about.x, y = v.y - about.y;
        v.x = static_cast<float>(about.x + c * x - s * y);
        v.y = static_cast<float>(about.y + s * x + c * y);
    }
}

void move_mesh(TdsMesh& mesh, TdsVec offset) {
    for (TdsVec& v : mesh.vertices) v = vadd(v, offset);
}

std::vector<TdsKey> sample_path(const std::vector<int>& frames, const std::function<TdsVec(double)>& path) {
    std::vector<TdsKey> keys;
    // The path is called with the frame number itself, not a 0 to 1 fraction. Keys follow the
    // order of the list, and frames must fit in 16 bits.
    for (int f : frames) keys.push_back({static_cast<uint16_t>(f), path(f)});
    return keys;
}

// Needs first below last and a positive step; otherwise the list is empty when its last entry is
// read, or the loop does not advance.
std::vector<int> frames_every(int first, int last, int step) {
    std::vector<int> frames;
    for (int f = first; f < last; f += step) frames.push_back(f);
    // Drops a frame that would crowd the end: 0 to 95 by 30 gives 0, 30, 60, 95, as 90 is only 5
    // away. The first frame is kept even then.
    if (last - frames.back() < step / 3 && frames.size() > 1) frames.pop_back();
    frames.push_back(last);
    return frames;
}

// A single key, for something that does not move.
std::vector<TdsKey> still(uint16_t frame, TdsVec pos) { return {{frame, pos}}; }
