// The second scene: a long hall of spiral columns open to a night sky. A marble duck and her
// three ducklings waddle down the middle towards a great marble duck on its pedestal at the far
// end; lanterns drift under the sky and lamps burn on the columns. The camera starts by the
// statue looking down the hall at the parade, glides out to meet it, turns round behind the
// ducklings, climbs over the far end, swoops back down past the ducks and comes to rest before
// the statue.
//
// Names give the pages: "myfloor" the tiles, "myciel" and "selk..." the night sky, "duck..."
// the marble, the rest the spiral. The hall measures 480 x 300 and is 120 high; the walls have
// faces on both sides, so that they show whichever way the camera turns. Everything that moves
// comes before everything that stands still.
#include "tools/assets/scene_build.h"
#include "tools/assets/scene_models.h"

namespace {

constexpr int FIRST_FRAME = 0;
constexpr int LAST_FRAME = 1560;

constexpr double HALL_X = 240, HALL_Y = 150, HALL_Z = 120;
constexpr double COLUMN_X[4] = {-150, -50, 50, 150};
constexpr double COLUMN_Y = 80;

// A duck standing at the origin and facing +x, then scaled, turned by `heading` radians
// (counter-clockwise seen from above) and put at `at`.
TdsMesh make_duck(const char* name, TdsVec at, double scale, double heading) {
    TdsMesh m;
    m.name = name;
    m.material = "SELK";
    // Each part shows as much of the marble as its size calls for.
    auto part = [&](double x, double y, double z, double rx, double ry, double rz, int seg, int rings, int tiles,
                    double share) {
        add_ellipsoid(m, vec(x * scale, y * scale, z * scale), vec(rx * scale, ry * scale, rz * scale), seg, rings,
                      tiles, {0.0, 0.0, share, share});
    };
    part(0, 0, 7, 12, 8, 6.5, 12, 6, 2, 1.0);      // body
    part(-11, 0, 10, 4.5, 3.5, 2.5, 8, 4, 1, 0.6);  // tail
    part(7, 0, 13.5, 3.5, 3.5, 5, 8, 4, 1, 0.6);    // neck
    part(9, 0, 19, 5, 4.5, 4.5, 10, 5, 2, 0.5);     // head
    part(14.5, 0, 18, 3.5, 2.2, 1.2, 8, 3, 1, 0.4);  // beak
    turn_mesh(m, vec(0, 0, 0), heading);
    move_mesh(m, at);
    return m;
}

TdsMesh make_column(int i) {
    TdsMesh m;
    char name[12] = {'c', 'o', 'l', 'u', 'm', 'n', static_cast<char>('1' + i), 0};
    m.name = name;
    m.material = "HELIX";
    double x = COLUMN_X[i % 4], y = i < 4 ? -COLUMN_Y : COLUMN_Y;
    // Base, shaft in two lengths of the spiral, capital.
    std::vector<ProfilePoint> profile = {{15, 0},  {15, 6},  {10, 9},    {9, 13},   {9, 37},    {9, 61},
                                         {9, 85},  {9, 107}, {10, 111}, {15, 114}, {15, HALL_Z}};
    add_lathe(m, vec(x, y, 0), profile, 12, 1, {3, 5, 7});
    return m;
}

TdsMesh make_wall(const char* name, TdsVec origin, TdsVec along, int cells, int cells_per_copy) {
    TdsMesh m;
    m.name = name;
    m.material = "SKY";
    add_grid(m, origin, along, vec(0, 0, HALL_Z), cells, 4, cells_per_copy, 4);
    add_back_faces(m, 0);
    return m;
}

TdsMesh make_pedestal(TdsVec at) {
    TdsMesh m;
    m.name = "pedestal";
    m.material = "HELIX";
    std::vector<ProfilePoint> profile = {{32, 0}, {32, 4}, {28, 6}, {26, 9}, {26, 16}, {29, 18}, {30, 21}};
    add_lathe(m, at, profile, 16, 4, {});
    add_disc(m, vadd(at, vec(0, 0, 21)), 30, 16, {0.05, 0.05, 0.95, 0.95}, false);
    return m;
}

// Where the mother duck's feet are at frame f: walking west down the middle, weaving a little.
TdsVec parade(double f) {
    double x = 110 - 0.15 * f;
    return vec(x, 13 * det_sin(x / 37.0), 0);
}

struct Waypoint {
    int frame;
    TdsVec eye, target;
};

const Waypoint CAMERA_PATH[] = {
    {0, vec(-140, -15, 26), vec(60, 0, 14)},       // by the statue, looking down the hall
    {140, vec(-105, 0, 30), vec(90, 0, 14)},
    {280, vec(-50, 28, 36), vec(100, 0, 14)},      // gliding out to meet the parade
    {420, vec(20, 40, 34), vec(100, -20, 20)},        // the mother passes on the right
    {480, vec(62, 48, 26), vec(55, 0, 14)},
    {540, vec(105, 42, 48), vec(20, 0, 26)},       // round behind the ducklings
    {680, vec(175, 50, 62), vec(10, -10, 22)},
    {820, vec(205, -50, 86), vec(-40, 10, 32)},     // up over the far end
    {940, vec(190, -48, 94), vec(-60, 5, 32)},
    {1060, vec(100, -42, 52), vec(-80, 0, 18)},    // swooping down
    {1160, vec(15, -45, 28), vec(-120, 0, 20)},    // low past the ducklings
    {1280, vec(-70, -42, 32), vec(-190, 0, 48)},   // past the mother, towards the statue
    {1380, vec(-120, -40, 42), vec(-195, 0, 55)},
    {1470, vec(-128, -37, 50), vec(-195, 0, 58)},
    {1560, vec(-135, -35, 56), vec(-195, 0, 60)},
};

}  // namespace

TdsScene build_room_scene() {
    TdsScene scene;
    scene.first_frame = FIRST_FRAME;
    scene.last_frame = LAST_FRAME;
    scene.materials = {{"TILES", "SCENE.GIF", vec(0.6, 0.5, 0.7)},
                       {"SKY", "SKY.GIF", vec(0.1, 0.1, 0.3)},
                       {"HELIX", "HELIX.GIF", vec(0.5, 0.3, 0.8)},
                       {"SELK", "SELK.GIF", vec(0.9, 0.9, 0.95)}};

    // The parade: the mother and three ducklings, each on her path with a waddle.
    const double delays[4] = {0, 270, 480, 690};
    const double scales[4] = {1.5, 0.8, 0.8, 0.8};
    for (int i = 0; i < 4; ++i) {
        char name[8] = {'d', 'u', 'c', 'k', static_cast<char>('1' + i), 0};
        double delay = delays[i];
        TdsMesh d = make_duck(name, parade(-delay), scales[i], SCENE_PI);
        TdsVec start = parade(-delay);
        TdsVec centre = tds_centre(d);
        double hop = 1.6 * scales[i];
        std::vector<int> frames = frames_every(FIRST_FRAME, LAST_FRAME, 20);
        d.track.clear();
        for (size_t k = 0; k < frames.size(); ++k) {
            double f = frames[k];
            TdsVec p = vsub(parade(f - delay), start);
            // Up on every other key, out of step with the duck in front.
            if ((k + i) % 2 == 1) p.z = static_cast<float>(hop);
            d.track.push_back({static_cast<uint16_t>(frames[k]), vadd(centre, p)});
        }
        scene.meshes.push_back(d);
    }

    // Standing still: floor, sky, walls, columns, the pedestal and its statue.
    TdsMesh floor;
    floor.name = "myfloor";
    floor.material = "TILES";
    add_grid(floor, vec(-HALL_X, -HALL_Y, 0), vec(2 * HALL_X, 0, 0), vec(0, 2 * HALL_Y, 0), 20, 20, 4, 4);
    scene.meshes.push_back(floor);

    TdsMesh ceiling;
    ceiling.name = "myciel";
    ceiling.material = "SKY";
    add_grid(ceiling, vec(-HALL_X, HALL_Y, HALL_Z), vec(2 * HALL_X, 0, 0), vec(0, -2 * HALL_Y, 0), 20, 20, 4, 4);
    scene.meshes.push_back(ceiling);

    scene.meshes.push_back(make_wall("selkwall1", vec(-HALL_X, HALL_Y, 0), vec(2 * HALL_X, 0, 0), 10, 4));
    scene.meshes.push_back(make_wall("selkwall2", vec(HALL_X, -HALL_Y, 0), vec(-2 * HALL_X, 0, 0), 10, 4));
    scene.meshes.push_back(make_wall("selkwall3", vec(HALL_X, HALL_Y, 0), vec(0, -2 * HALL_Y, 0), 10, 6));
    scene.meshes.push_back(make_wall("selkwall4", vec(-HALL_X, -HALL_Y, 0), vec(0, 2 * HALL_Y, 0), 10, 6));

    for (int i = 0; i < 8; ++i) scene.meshes.push_back(make_column(i));

    scene.meshes.push_back(make_pedestal(vec(-195, 0, 0)));
    scene.meshes.push_back(make_duck("duckking", vec(-195, 0, 21), 2.2, 0.8));

    for (size_t i = 4; i < scene.meshes.size(); ++i) scene.meshes[i].track = still(FIRST_FRAME, tds_centre(scene.meshes[i]));

    // Four lanterns drifting down the middle under the sky, then a lamp on every column.
    for (int i = 0; i < 4; ++i) {
        TdsLight l;
        char name[12] = {'l', 'a', 'n', 't', 'e', 'r', 'n', static_cast<char>('1' + i), 0};
        l.name = name;
        l.colour = vec(1.0, 0.8, 0.4);
        auto path = [=](double f) {
            return vec(120 * det_sin(f / 260.0 + 1.6 * i), 42 * det_sin(f / 170.0 + 2.3 * i),
                       88 + 8 * det_sin(f / 90.0 + i));
        };
        l.position = path(FIRST_FRAME);
        l.track = sample_path(frames_every(FIRST_FRAME, LAST_FRAME, 30), path);
        scene.lights.push_back(l);
    }
    for (int i = 0; i < 8; ++i) {
        TdsLight l;
        char name[8] = {'l', 'a', 'm', 'p', static_cast<char>('1' + i), 0};
        l.name = name;
        l.colour = vec(0.5, 0.8, 1.0);
        l.position = vec(COLUMN_X[i % 4], i < 4 ? -COLUMN_Y + 14 : COLUMN_Y - 14, 96);
        l.track = still(FIRST_FRAME, l.position);
        scene.lights.push_back(l);
    }

    scene.camera.name = "Camera01";
    scene.camera.fov = 58.4f;
    for (const Waypoint& w : CAMERA_PATH) {
        scene.camera.eye.push_back({static_cast<uint16_t>(w.frame), w.eye});
        scene.camera.target.push_back({static_cast<uint16_t>(w.frame), w.target});
    }

    for (int i = 0; i < static_cast<int>(scene.meshes.size()); ++i) scene.order.push_back({TDS_MESH, i});
    for (int i = 0; i < static_cast<int>(scene.lights.size()); ++i) scene.order.push_back({TDS_LIGHT, i});
    scene.order.push_back({TDS_CAMERA, 0});
    return scene;
}
