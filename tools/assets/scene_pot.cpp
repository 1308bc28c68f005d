// The first scene: a pot hovering over its plinth in a sky of clouds. Two ribbons wind round it,
// two rings of crystals circle it in opposite directions, six glows weave through them and three
// cloud orbs drift far out, while the camera flies round from low and close, up over the open
// mouth, out wide, down under the ribbons and back out.
//
// Names give the pages: "lumo..." the logo pattern, "Tri..." the bright pattern, the rest clouds.
// The pot and the ribbons come first, so that their faces (all of them open surfaces, seen from
// both sides) are the first 624; the six glows take faces 624 to 629, and the closed objects
// follow. Everything that moves comes before everything that stands still.
#include "tools/assets/scene_build.h"
#include "tools/assets/scene_models.h"

namespace {

constexpr int FIRST_FRAME = 0;
constexpr int LAST_FRAME = 1500;

double deg(double d) { return d * SCENE_PI / 180.0; }
double sm(double a, double b, double f) { return det_smooth(a, b, f); }

TdsMesh make_pot() {
    TdsMesh m;
    m.name = "lumopot";
    m.material = "LUMO";
    // Foot, stem, belly, shoulder, neck and a flared lip, bottom to top; open at the top.
    std::vector<ProfilePoint> profile = {{15, -36}, {11, -31}, {17, -25}, {27, -16}, {33, -5}, {32, 5},
                                         {26, 15},  {17, 23},  {13, 29},  {16, 34},  {22, 37}};
    add_lathe(m, vec(0, 0, 0), profile, 24, 1, {});
    add_disc(m, vec(0, 0, -36), 15, 24, {0.2, 0.1, 0.8, 0.9}, true);
    return m;
}

// A band of the given width round the pot, rising and falling `waves` times per turn and
// turning over `twists` half turns.
TdsMesh make_ribbon(const char* name, double radius, double width, double rise, int waves, int twists,
                    double phase) {
    TdsMesh m;
    m.name = name;
    m.material = "DUDES";
    const int tiles = 5, per_tile = 6;
    for (int tile = 0; tile < tiles; ++tile) {
        double a0 = 2.0 * SCENE_PI * tile / tiles, a1 = 2.0 * SCENE_PI * (tile + 1) / tiles;
        add_patch(
            m,
            [&](double s, double t) {
                double a = det_lerp(a0, a1, s);
                double turn = a * twists / 2.0 + phase;
                double across = (t - 0.5) * width;
                double r = radius + across * det_cos(turn);
                double z = rise * det_sin(a * waves + phase) + across * det_sin(turn);
                return vec(r * det_cos(a), r * det_sin(a), z);
            },
            per_tile, 1, {0.0, 0.25, 1.0, 0.75});
    }
    return m;
}

// A six-sided crystal: a ring of six round the middle, a long point up and a short one down.
// Every face has its own three corners and shows its own part of the page.
TdsMesh make_crystal(const char* name, TdsVec at, double radius, double up, double down, SceneRandom& rnd) {
    TdsMesh m;
    m.name = name;
    m.material = "DUDES";
    TdsVec top = vadd(at, vec(0, 0, up)), bottom = vadd(at, vec(0, 0, -down));
    double spin = scene_random(rnd, 0.0, 1.0);
    auto ring = [&](int i) {
        double a = 2.0 * SCENE_PI * (i + spin) / 6.0;
        return vadd(at, vec(radius * det_cos(a), radius * det_sin(a), 0));
    };
    auto face = [&](TdsVec a, TdsVec b, TdsVec c) {
        double u = scene_random(rnd, 0.0, 0.55), v = scene_random(rnd, 0.0, 0.45);
        uint16_t base = static_cast<uint16_t>(m.vertices.size());
        m.vertices.push_back(a);
        m.vertices.push_back(b);
        m.vertices.push_back(c);
        m.uvs.push_back({static_cast<float>(u), static_cast<float>(v + 0.5)});
        m.uvs.push_back({static_cast<float>(u + 0.44), static_cast<float>(v + 0.5)});
        m.uvs.push_back({static_cast<float>(u + 0.22), static_cast<float>(v + 0.02)});
        m.faces.push_back({base, static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 2)});
    };
    for (int i = 0; i < 6; ++i) {
        face(ring(i), ring(i + 1), top);
        face(ring(i + 1), ring(i), bottom);
    }
    return m;
}

TdsMesh make_orb(const char* name, TdsVec at, double radius) {
    TdsMesh m;
    m.name = name;
    m.material = "NUV";
    add_ellipsoid(m, at, vec(radius, radius, radius), 12, 6, 2);
    return m;
}

TdsMesh make_plinth() {
    TdsMesh m;
    m.name = "lumobase";
    m.material = "LUMO";
    std::vector<ProfilePoint> profile = {{20, -66}, {30, -62}, {31, -57}, {26, -55}, {24, -53}, {27, -51}};
    add_lathe(m, vec(0, 0, 0), profile, 24, 2, {});
    add_disc(m, vec(0, 0, -51), 27, 24, {0.05, 0.05, 0.95, 0.95}, false);
    add_disc(m, vec(0, 0, -66), 20, 24, {0.1, 0.1, 0.9, 0.9}, true);
    return m;
}

// The sky: a sphere seen from inside, four copies of the clouds round and two from bottom to top.
TdsMesh make_sky() {
    TdsMesh m;
    m.name = "sky";
    m.material = "NUV";
    const double radius = 420;
    for (int band = 0; band < 2; ++band) {
        double e0 = deg(-90 + 90 * band), e1 = deg(90 * band);
        for (int tile = 0; tile < 4; ++tile) {
            double a0 = deg(90 * tile), a1 = deg(90 * (tile + 1));
            add_patch(
                m,
                [&](double s, double t) {
                    double a = det_lerp(a0, a1, s), e = det_lerp(e0, e1, t);
                    double ce = det_cos(e);
                    if ((band == 0 && t == 0.0) || (band == 1 && t == 1.0)) ce = 0.0;
                    return vec(radius * ce * det_cos(a), radius * ce * det_sin(a), radius * det_sin(e));
                },
                6, 6, WHOLE_PAGE, true);
        }
    }
    return m;
}

// Keys of an object's centre moving along path(frame), every `step` frames.
void follow(TdsMesh& m, int step, const std::function<TdsVec(double)>& offset) {
    TdsVec c = tds_centre(m);
    m.track = sample_path(frames_every(FIRST_FRAME, LAST_FRAME, step), [&](double f) { return vadd(c, offset(f)); });
}

// The camera: the angle round the pot, the distance from its axis and the height, as smooth
// functions of the frame.
TdsVec camera_eye(double f) {
    double a = deg(-95 + 120 * sm(0, 420, f) + 160 * sm(300, 800, f) + 140 * sm(700, 1150, f) +
                   100 * sm(1050, 1500, f));
    double r = 100 - 25 * sm(200, 450, f) + 60 * sm(520, 760, f) - 42 * sm(850, 1060, f) + 60 * sm(1150, 1470, f);
    double h = -8 + 88 * sm(150, 450, f) - 68 * sm(520, 780, f) - 38 * sm(850, 1060, f) + 62 * sm(1120, 1480, f);
    return vec(r * det_cos(a), r * det_sin(a), h);
}

TdsVec camera_target(double f) {
    // Mostly the pot's belly; up to its mouth while the camera looks into it, drifting ahead of
    // the camera's turn in the wide shots.
    double a = deg(-95 + 120 * sm(0, 420, f) + 160 * sm(300, 800, f) + 140 * sm(700, 1150, f) +
                   100 * sm(1050, 1500, f));
    double lead = 8 * sm(60, 300, f) - 8 * sm(330, 480, f) + 22 * sm(520, 760, f) - 30 * sm(850, 1000, f) +
                  26 * sm(1150, 1470, f);
    double z = 2 + 14 * sm(200, 450, f) - 20 * sm(520, 760, f) + 10 * sm(850, 1060, f) - 4 * sm(1150, 1470, f);
    return vec(-lead * det_sin(a), lead * det_cos(a), z);
}

}  // namespace

TdsScene build_pot_scene() {
    TdsScene scene;
    scene.first_frame = FIRST_FRAME;
    scene.last_frame = LAST_FRAME;
    scene.materials = {{"LUMO", "LUMO.GIF", vec(0.9, 0.7, 0.3)},
                       {"DUDES", "DUDES.GIF", vec(0.4, 0.9, 1.0)},
                       {"NUV", "NUV.GIF", vec(0.5, 0.4, 0.8)}};
    SceneRandom rnd = {0x1234567u};

    // The pot and the ribbons: open surfaces, faces 0 to 623.
    TdsMesh pot = make_pot();
    follow(pot, 100, [](double f) { return vec(0, 0, 3.0 * det_sin(2.0 * SCENE_PI * f / 500.0)); });
    TdsMesh ribbon1 = make_ribbon("Tribbon1", 46, 6, 9, 2, 3, 0.0);
    follow(ribbon1, 75, [](double f) { return vec(0, 0, 4.0 * det_sin(2.0 * SCENE_PI * f / 600.0 + 1.0)); });
    TdsMesh ribbon2 = make_ribbon("Tribbon2", 54, 6, 7, 3, 2, 1.3);
    follow(ribbon2, 75, [](double f) { return vec(0, 0, -4.0 * det_sin(2.0 * SCENE_PI * f / 600.0 + 1.0)); });

    std::vector<TdsMesh> meshes = {pot, ribbon1, ribbon2};

    // Two rings of crystals: four high ones turning one way, four low ones the other.
    for (int i = 0; i < 8; ++i) {
        bool high = i % 2 == 0;
        double a0 = deg(45 * i);
        double radius = high ? 68 : 73, height = high ? 25 : -5;
        char name[8] = {'T', 'r', 'i', static_cast<char>('1' + i), 0};
        TdsMesh c = make_crystal(name, vec(radius * det_cos(a0), radius * det_sin(a0), height), high ? 4.5 : 5.5,
                                 high ? 9 : 11, high ? 5 : 6, rnd);
        double turns = high ? 0.75 : -0.6;
        double bob = i * 0.9;
        TdsVec start = vec(radius * det_cos(a0), radius * det_sin(a0), height);
        follow(c, 50, [=](double f) {
            double a = a0 + 2.0 * SCENE_PI * turns * f / LAST_FRAME;
            TdsVec p = vec(radius * det_cos(a), radius * det_sin(a), height + 3.0 * det_sin(f / 90.0 + bob));
            return vsub(p, start);
        });
        meshes.push_back(c);
    }

    // Cloud orbs far out, drifting slowly.
    const double orb_at[3][3] = {{230, 20, 30}, {245, 140, 55}, {225, 255, 15}};  // radius, degrees, height
    for (int i = 0; i < 3; ++i) {
        double r = orb_at[i][0], a0 = deg(orb_at[i][1]), z = orb_at[i][2];
        char name[8] = {'o', 'r', 'b', static_cast<char>('1' + i), 0};
        TdsVec start = vec(r * det_cos(a0), r * det_sin(a0), z);
        TdsMesh orb = make_orb(name, start, i == 1 ? 22 : 15);
        follow(orb, 150, [=](double f) {
            double a = a0 + deg(40) * f / LAST_FRAME * (i == 1 ? -1 : 1);
            return vsub(vec(r * det_cos(a), r * det_sin(a), z + 10 * det_sin(f / 200.0 + i)), start);
        });
        meshes.push_back(orb);
    }

    // Standing still: the plinth and the sky.
    TdsMesh plinth = make_plinth();
    plinth.track = still(FIRST_FRAME, tds_centre(plinth));
    TdsMesh sky = make_sky();
    sky.track = still(FIRST_FRAME, tds_centre(sky));
    meshes.push_back(plinth);
    meshes.push_back(sky);
    scene.meshes = meshes;

    // Six glows weaving round the pot through the ribbons and crystals.
    const TdsVec colours[2] = {vec(0.5, 0.9, 1.0), vec(1.0, 0.75, 0.35)};
    for (int i = 0; i < 6; ++i) {
        TdsLight l;
        char name[8] = {'g', 'l', 'o', 'w', static_cast<char>('1' + i), 0};
        l.name = name;
        l.colour = colours[i % 2];
        double a0 = deg(60 * i + 20), turns = (i % 2 ? -1.0 : 1.25) * (1.0 + 0.15 * i);
        double r0 = 52 + 4 * (i % 3), z0 = 12 + 7 * (i % 3) - 6 * (i / 3);
        auto path = [=](double f) {
            double a = a0 + 2.0 * SCENE_PI * turns * f / LAST_FRAME;
            double r = r0 + 10 * det_sin(f / 70.0 + i);
            double z = z0 + 24 * det_sin(f / 110.0 + 2.0 * i);
            return vec(r * det_cos(a), r * det_sin(a), z);
        };
        l.position = path(FIRST_FRAME);
        l.track = sample_path(frames_every(FIRST_FRAME, LAST_FRAME, 30), path);
        scene.lights.push_back(l);
    }

    scene.camera.name = "Camera01";
    scene.camera.fov = 91.5f;
    std::vector<int> frames = frames_every(FIRST_FRAME, LAST_FRAME, 50);
    scene.camera.eye = sample_path(frames, camera_eye);
    scene.camera.target = sample_path(frames, camera_target);

    // Mesh section: the open surfaces, the glows, the rest, the camera.
    scene.order = {{TDS_MESH, 0}, {TDS_MESH, 1}, {TDS_MESH, 2}};
    for (int i = 0; i < 6; ++i) scene.order.push_back({TDS_LIGHT, i});
    for (int i = 3; i < static_cast<int>(scene.meshes.size()); ++i) scene.order.push_back({TDS_MESH, i});
    scene.order.push_back({TDS_CAMERA, 0});
    return scene;
}
