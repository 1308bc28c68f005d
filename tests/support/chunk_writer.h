// A small writer of 3D Studio chunk files for test fixtures.
//
//   ChunkWriter w;
//   w.begin(0x4D4D);            // Main
//     w.begin(0x3D3D);          // Object Mesh
//       add_mesh(w, "box", vertices, faces);
//     w.end();
//   w.end();
//   w.save(path);
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct ChunkWriter {
    std::vector<uint8_t> bytes;
    std::vector<size_t> open;  // header offsets of the chunks begun and not yet ended

    // Starts a chunk; its length is written by end().
    void begin(uint16_t id);
    // Ends the innermost chunk; `length` other than 0 writes that length instead of the true one.
    void end(uint32_t length = 0);
    void u8(uint8_t value);
    void u16(uint16_t value);
    void u32(uint32_t value);
    void f32(float value);
    void str(const std::string& text);  // with its NUL
    // A whole chunk with no sub-chunks: header and the data given.
    void chunk(uint16_t id, const std::vector<uint8_t>& data);
    // Offset of the next byte; with set_length, a chunk's length can be made to lie.
    size_t mark() const { return bytes.size(); }
    void set_length(size_t chunk_start, uint32_t length);
    bool save(const std::string& path) const;
};

struct FixturePoint {
    float x, y, z;
};
struct FixtureKey {
    uint16_t frame;
    FixturePoint position;
    uint16_t flags = 0;  // spline fields: one float per set bit, written as 0.25
};

// "Object Block" with a "Tri-Mesh": vertex list, face list (unless `with_faces` is false) and
// a mapping list when `mapping` is not empty (one u, v pair per entry).
void add_mesh(ChunkWriter& w, const std::string& name, const std::vector<FixturePoint>& vertices,
              const std::vector<std::array<uint16_t, 3>>& faces,
              const std::vector<std::array<float, 2>>& mapping = {}, bool with_faces = true);
// "Object Block" with a "Light" at that position.
void add_light(ChunkWriter& w, const std::string& name, FixturePoint position);
// "Object Block" with a "Camera" (eye, look-at point, roll, lens).
void add_camera(ChunkWriter& w, const std::string& name);
// A "Position keys" chunk with its 14-byte header.
void add_position_keys(ChunkWriter& w, const std::vector<FixtureKey>& keys);
// A keyframer node: container `track_id` (0xB002 object, 0xB003 camera, 0xB004 target,
// 0xB005 light) with "Object number", "Track Obj. Name" and "Position keys".
void add_node(ChunkWriter& w, uint16_t track_id, uint16_t node_number, const std::string& name,
              const std::vector<FixtureKey>& keys);
// "Frames": start and end.
void add_frames(ChunkWriter& w, uint32_t start, uint32_t end);
