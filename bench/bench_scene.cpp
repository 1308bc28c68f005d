// load_scene against lib3ds_file_load on the same scene of about 9000 faces, in the same run.
// Prints, after the table, the ratio of load_scene's time to lib3ds's, from the medians of the
// repetitions (target <= 0.5).
#include <benchmark/benchmark.h>
#include <lib3ds/file.h>
#include <lib3ds/mesh.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "assets/scene_model.h"
#include "assets/scene_reader.h"
#include "bench_summary.h"

namespace {

// Just enough of a chunk writer for the fixture.
struct Writer {
    std::vector<uint8_t> bytes;
    // Start offsets of the chunks begun but not yet ended, innermost last.
    std::vector<size_t> open;
    // Low byte first: 0x4110 is stored as 10 41.
    void u16(uint16_t v) {
        bytes.push_back(static_cast<uint8_t>(v));
        bytes.push_back(static_cast<uint8_t>(v >> 8));
    }
    void u32(uint32_t v) {
        u16(static_cast<uint16_t>(v));
        u16(static_cast<uint16_t>(v >> 16));
    }
    // Copies the bit pattern rather than converting the value: 1.0f is 0x3F800000 and is stored as
    // 00 00 80 3F.
    void f32(float f) {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        u32(bits);
    }
    void str(const std::string& s) {
        bytes.insert(bytes.end(), s.begin(), s.end());
        bytes.push_back(0);
    }
    // Writes a six-byte header whose length stays 0 until the matching end() fills it in. Chunks
    // begun before that end() are nested inside this one.
    void begin(uint16_t id) {
        open.push_back(bytes.size());
        u16(id);
        u32(0);
    }
    // Closes the innermost open chunk, so each call needs an earlier begin(). The length counts
    // the header and everything nested: a chunk holding a single u32 gets 6 + 4 = 10.
    void end() {
        const size_t start = open.back();
        open.pop_back();
        const uint32_t length = static_cast<uint32_t>(bytes.size() - start);
        std::memcpy(&bytes[start + 2], &length, 4);
    }
};

// Four 34×34 grids (4624 vertices, 8712 faces) with mapping, materials and smoothing groups,
// a camera, and a keyframer section with 40 position, rotation and scale keys per node.
std::string make_scene() {
    // Each mesh has 34 × 34 = 1156 vertices and 33 × 33 × 2 = 2178 faces, so both counts fit the
    // 16-bit fields they are written to.
    const int side = 34, meshes = 4, keys = 40;
    Writer w;
    // Stays open until the last end() of the function, so its length covers the whole file.
    w.begin(0x4D4D);
    w.begin(0x0002);
    w.u32(3);
    w.end();
    w.begin(0x3D3D);
    w.begin(0xAFFF);
    w.begin(0xA000);
    // The same name is given with each mesh's face list below, which ties the faces to this
    // material.
    w.str("grid");
    w.end();
    w.end();
    for (int m = 0; m < meshes; ++m) {
        w.begin(0x4000);
        w.str("grid" + std::to_string(m));
        w.begin(0x4100);
        w.begin(0x4110);
        w.u16(side * side);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                // Grids are 33 units wide and 40 apart, so they do not overlap: x runs from 0 to
                // 33, then from 40 to 73.
                w.f32(static_cast<float>(x + 40 * m));
                w.f32(static_cast<float>(y));
                w.f32(std::sin(x * 0.3f) * std::cos(y * 0.2f));
            }
        w.end();
        w.begin(0x4140);
        w.u16(side * side);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                // Runs from -0.5 to 1.5 across the grid, so the mapping goes past 0..1 on both
                // sides, while the other coordinate stays within it.
                w.f32(x / (side - 1.0f) * 2.0f - 0.5f);
                w.f32(y / (side - 1.0f));
            }
        w.end();
        w.begin(0x4160);
        // Ones fall at 0, 4 and 8: three rows of an identity matrix, then a row of zeros.
        for (int i = 0; i < 12; ++i) w.f32(i % 4 == 0 ? 1.0f : 0.0f);
        w.end();
        const int faces = (side - 1) * (side - 1) * 2;
        w.begin(0x4120);
        w.u16(static_cast<uint16_t>(faces));
        for (int y = 0; y + 1 < side; ++y)
            for (int x = 0; x + 1 < side; ++x) {
                // Corners of one square. The first has a = 0, b = 1, c = 34, d = 35 and gives the
                // triangles 0, 1, 34 and 1, 35, 34, each followed by a fourth word, 7.
                const uint16_t a = static_cast<uint16_t>(y * side + x), b = a + 1, c = a + side, d = c + 1;
                for (uint16_t v : {a, b, c, static_cast<uint16_t>(7), b, d, c, static_cast<uint16_t>(7)}) w.u16(v);
            }
        // Begun while the face chunk is still open, so this list and the smoothing groups after it
        // are nested in that chunk.
        w.begin(0x4130);
        w.str("grid");
        w.u16(static_cast<uint16_t>(faces));
        for (int f = 0; f < faces; ++f) w.u16(static_cast<uint16_t>(f));
        w.end();
        w.begin(0x4150);
        for (int f = 0; f < faces; ++f) w.u32(1);
        w.end();
        w.end();
        w.end();
        w.end();
    }
    w.begin(0x4000);
    w.str("Camera01");
    w.begin(0x4700);
    for (int i = 0; i < 8; ++i) w.f32(static_cast<float>(i));
    w.end();
    w.end();
    // Ends 0x3D3D, which has held the material, the meshes and the camera; the keyframer section
    // is its sibling.
    w.end();

    w.begin(0xB000);
    w.begin(0xB008);
    w.u32(0);
    // The last key is at 39 × 10 = 390, inside this range of 0 to 400.
    w.u32(keys * 10);
    w.end();
    // Fourteen bytes ahead of the keys. The count and the zero after it read together as one
    // 32-bit number, low half first.
    auto track_header = [&](int n) {
        for (int i = 0; i < 5; ++i) w.u16(0);
        w.u16(static_cast<uint16_t>(n));
        w.u16(0);
    };
    // Writes one keyframer node. Those that are not objects get the position track alone, without
    // rotation and scale.
    auto node = [&](uint16_t container, int number, const std::string& name, bool object) {
        w.begin(container);
        w.begin(0xB030);
        w.u16(static_cast<uint16_t>(number));
        w.end();
        w.begin(0xB010);
        w.str(name);
        w.u16(0);
        w.u16(0);
        w.u16(0xFFFF);
        w.end();
        w.begin(0xB020);
        track_header(keys);
        for (int k = 0; k < keys; ++k) {
            w.u16(static_cast<uint16_t>(k * 10));
            w.u16(0);
            // This word is 1 where one extra float comes before the position; the rotation and
            // scale keys write 0 and have no such float.
            w.u16(1);
            w.f32(0.5f);
            w.f32(static_cast<float>(k));
            w.f32(static_cast<float>(number));
            w.f32(1.0f);
        }
        w.end();
        if (object) {
            w.begin(0xB021);
            track_header(keys);
            for (int k = 0; k < keys; ++k) {
                w.u16(static_cast<uint16_t>(k * 10));
                w.u16(0);
                w.u16(0);
                for (float f : {0.1f, 0.0f, 0.0f, 1.0f}) w.f32(f);
            }
            w.end();
            w.begin(0xB022);
            track_header(keys);
            for (int k = 0; k < keys; ++k) {
                w.u16(static_cast<uint16_t>(k * 10));
                w.u16(0);
                w.u16(0);
                for (int i = 0; i < 3; ++i) w.f32(1.0f);
            }
            w.end();
        }
        w.end();
    };
    for (int m = 0; m < meshes; ++m) node(0xB002, m, "grid" + std::to_string(m), true);
    // The two camera nodes share the name of the camera object and differ in container and number,
    // going on from the meshes' 0 to 3 with 4 and 5.
    node(0xB003, meshes, "Camera01", false);
    node(0xB004, meshes + 1, "Camera01", false);
    w.end();
    w.end();

    char dir_pattern[] = "/tmp/lumo-bench-XXXXXX";
    const std::string dir = ::mkdtemp(dir_pattern) ? dir_pattern : "/tmp";
    const std::string path = dir + "/grid.3ds";
    FILE* f = std::fopen(path.c_str(), "wb");
    // A short write ends the program, so neither loader is timed on a truncated scene.
    if (!f || std::fwrite(w.bytes.data(), 1, w.bytes.size(), f) != w.bytes.size()) std::abort();
    std::fclose(f);
    return path;
}

// The static is initialised on the first call, so both benchmarks read the same file whichever
// runs first.
const std::string& scene_path() {
    static const std::string path = make_scene();
    return path;
}

void BM_load_scene(benchmark::State& state) {
    const std::string& path = scene_path();
    for (auto _ : state) {
        load_scene(path.c_str());
        benchmark::DoNotOptimize(scene_faces);
    }
    // load_scene leaves its result in globals, so one look after the loop checks the last load
    // without adding to the time. A full load has 8712 faces.
    if (total_faces < 8000) state.SkipWithError("the fixture did not load");
    state.counters["faces"] = total_faces;
}

void BM_lib3ds(benchmark::State& state) {
    const std::string& path = scene_path();
    unsigned faces = 0;
    for (auto _ : state) {
        Lib3dsFile* file = lib3ds_file_load(path.c_str());
        if (!file) {
            state.SkipWithError("lib3ds refused");
            break;
        }
        // Starts again with each pass, so the counter shows the faces of one load and not a
        // running sum.
        faces = 0;
        for (Lib3dsMesh* m = file->meshes; m; m = m->next) faces += m->faces;
        benchmark::DoNotOptimize(faces);
        // Each load builds a new structure, which has to be freed within the pass; that cost is
        // part of lib3ds's time.
        lib3ds_file_free(file);
    }
    state.counters["faces"] = faces;
}

// main finds the medians by these function names, so renaming one means changing its strings there
// too.
BENCHMARK(BM_load_scene);
BENCHMARK(BM_lib3ds);

}  // namespace

int main(int argc, char** argv) {
    return run_benchmarks(argc, argv, [](const MedianReporter& reporter) {
        reporter.print_time("load_scene, 8712 faces", "BM_load_scene", 1e3, "ms", "a scene");
        reporter.print_time("lib3ds_file_load, 8712 faces", "BM_lib3ds", 1e3, "ms", "a scene");
        reporter.print_ratio("load_scene / lib3ds_file_load", "BM_load_scene", "BM_lib3ds", "target <= 0.5");
    });
}
