/*
 * Builds scene files for the tests as nested chunks in a byte buffer, low byte first. Opening a
 * chunk writes its id with a zero length and stacks its start; closing it takes the innermost
 * start and fills the length in. Nesting therefore follows call order, and each opened chunk must
 * be closed before the buffer is saved. The add functions append complete chunks at the current
 * position, so a caller that wants them inside a parent opens that first.
 */
#include "support/chunk_writer.h"

#include <cstdio>
#include <cstring>

void ChunkWriter::begin(uint16_t id) {
    // An offset is kept, not a pointer, because the vector may move its bytes as it grows.
    open.push_back(bytes.size());
    u16(id);
    u32(0);
}

// Needs an open chunk. Zero means measure: the length covers the 6-byte header and everything
// nested, so a chunk holding one u16 gets 8. Any other value is written as given, even if it
// disagrees with the contents.
void ChunkWriter::end(uint32_t length) {
    const size_t start = open.back();
    open.pop_back();
    set_length(start, length ? length : static_cast<uint32_t>(bytes.size() - start));
}

void ChunkWriter::set_length(size_t chunk_start, uint32_t length) {
    // Skips the two id bytes to reach the length field.
    for (int i = 0; i < 4; ++i) bytes[chunk_start + 2 + i] = static_cast<uint8_t>(length >> (8 * i));
}

void ChunkWriter::u8(uint8_t value) { bytes.push_back(value); }

void ChunkWriter::u16(uint16_t value) {
    u8(static_cast<uint8_t>(value));
    u8(static_cast<uint8_t>(value >> 8));
}

void ChunkWriter::u32(uint32_t value) {
    u16(static_cast<uint16_t>(value));
    u16(static_cast<uint16_t>(value >> 16));
}

void ChunkWriter::f32(float value) {
    uint32_t bits;
    // Copies the bit pattern; a cast would convert the number instead.
    std::memcpy(&bits, &value, sizeof bits);
    u32(bits);
}

void ChunkWriter::str(const std::string& text) {
    bytes.insert(bytes.end(), text.begin(), text.end());
    u8(0);
}

void ChunkWriter::chunk(uint16_t id, const std::vector<uint8_t>& data) {
    begin(id);
    bytes.insert(bytes.end(), data.begin(), data.end());
    end();
}

bool ChunkWriter::save(const std::string& path) const {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose stands first so that the file is closed even after a short write, and an error while
    // flushing also makes the result false.
    return std::fclose(f) == 0 && ok;
}

// An empty mapping or a false with_faces leaves that chunk out entirely, instead of writing one
// with a count of zero.
void add_mesh(ChunkWriter& w, const std::string& name, const std::vector<FixturePoint>& vertices,
              const std::vector<std::array<uint16_t, 3>>& faces, const std::vector<std::array<float, 2>>& mapping,
              bool with_faces) {
    w.begin(0x4000);
    w.str(name);
    w.begin(0x4100);
    w.begin(0x4110);
    // The count has 16 bits, so a mesh can state at most 65535 vertices.
    w.u16(static_cast<uint16_t>(vertices.size()));
    for (const FixturePoint& p : vertices) {
        w.f32(p.x);
        w.f32(p.y);
        w.f32(p.z);
    }
    w.end();
    if (!mapping.empty()) {
        w.begin(0x4140);
        w.u16(static_cast<uint16_t>(mapping.size()));
        for (const auto& m : mapping) {
            w.f32(m[0]);
            w.f32(m[1]);
        }
        w.end();
    }
    if (with_faces) {
        w.begin(0x4120);
        w.u16(static_cast<uint16_t>(faces.size()));
        for (const auto& f : faces) {
            w.u16(f[0]);
            w.u16(f[1]);
            w.u16(f[2]);
            w.u16(7);
        }
        w.begin(0x4150);  // smoothing groups after the faces
        for (size_t i = 0; i < faces.size(); ++i) w.u32(1);
        w.end();
        // Closes the face chunk only now, so its length includes the smoothing groups.
        w.end();
    }
    w.end();
    w.end();
}

void add_light(ChunkWriter& w, const std::string& name, FixturePoint position) {
    w.begin(0x4000);
    w.str(name);
    w.begin(0x4600);
    w.f32(position.x);
    w.f32(position.y);
    w.f32(position.z);
    w.begin(0x0010);  // its colour
    w.f32(1.0f);
    w.f32(1.0f);
    w.f32(1.0f);
    w.end();
    w.end();
    w.end();
}

void add_camera(ChunkWriter& w, const std::string& name) {
    w.begin(0x4000);
    w.str(name);
    w.begin(0x4700);
    const float fields[8] = {0.0f, -100.0f, 10.0f, 0.0f, 0.0f, 0.0f, 0.0f, 35.0f};
    for (float f : fields) w.f32(f);
    w.end();
    w.end();
}

void add_position_keys(ChunkWriter& w, const std::vector<FixtureKey>& keys) {
    w.begin(0xB020);
    // Ten zero bytes stand before the key count.
    for (int i = 0; i < 5; ++i) w.u16(0);
    w.u16(static_cast<uint16_t>(keys.size()));
    w.u16(0);
    for (const FixtureKey& k : keys) {
        w.u16(k.frame);
        w.u16(0);
        w.u16(k.flags);
        // One float follows for each set flag bit: flags of 5 have bits 0 and 2 set and add two
        // floats before the position.
        for (int bit = 0; bit < 16; ++bit)
            if (k.flags >> bit & 1) w.f32(0.25f);
        w.f32(k.position.x);
        w.f32(k.position.y);
        w.f32(k.position.z);
    }
    w.end();
}

// The number, name and keys are sibling chunks inside the track chunk, written in that order.
void add_node(ChunkWriter& w, uint16_t track_id, uint16_t node_number, const std::string& name,
              const std::vector<FixtureKey>& keys) {
    w.begin(track_id);
    w.begin(0xB030);
    w.u16(node_number);
    w.end();
    w.begin(0xB010);
    w.str(name);
    w.u16(0x4000);
    w.u16(0);
    w.u16(0xFFFF);
    w.end();
    add_position_keys(w, keys);
    w.end();
}

// The finished chunk is 6 + 4 + 4 = 14 bytes long.
void add_frames(ChunkWriter& w, uint32_t start, uint32_t end) {
    w.begin(0xB008);
    w.u32(start);
    w.u32(end);
    w.end();
}
