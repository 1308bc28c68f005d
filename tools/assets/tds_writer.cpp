/*
 * Turns a scene into the bytes of a .3DS file and writes them out in one go. The format is a tree
 * of chunks, each a 16-bit id, a 32-bit length and a body that can hold further chunks. The
 * helpers append to one buffer and keep a stack of the chunks still open, so a begin_chunk must be
 * matched by an end_chunk in nested order. tds_encode walks scene.order twice, first for the mesh
 * section and then for the keyframer; the two are tied together by object name and by the numbers
 * from tds_node_numbers.
 */
#include "tools/assets/tds_writer.h"

#include <cstdio>
#include <cstring>

namespace {

// Chunk ids of the parts of the format that the writer uses.
constexpr uint16_t CHUNK_MAIN = 0x4D4D;
constexpr uint16_t CHUNK_VERSION = 0x0002;
constexpr uint16_t CHUNK_RGB_FLOAT = 0x0010;
constexpr uint16_t CHUNK_RGB_BYTE = 0x0011;
constexpr uint16_t CHUNK_MASTER_SCALE = 0x0100;
constexpr uint16_t CHUNK_OBJECT_MESH = 0x3D3D;
constexpr uint16_t CHUNK_MESH_VERSION = 0x3D3E;
constexpr uint16_t CHUNK_OBJECT_BLOCK = 0x4000;
constexpr uint16_t CHUNK_TRI_MESH = 0x4100;
constexpr uint16_t CHUNK_VERTEX_LIST = 0x4110;
constexpr uint16_t CHUNK_FACE_LIST = 0x4120;
constexpr uint16_t CHUNK_FACE_MATERIAL = 0x4130;
constexpr uint16_t CHUNK_MAPPING_LIST = 0x4140;
constexpr uint16_t CHUNK_MATRIX = 0x4160;
constexpr uint16_t CHUNK_LIGHT = 0x4600;
constexpr uint16_t CHUNK_CAMERA = 0x4700;
constexpr uint16_t CHUNK_MATERIAL = 0xAFFF;
constexpr uint16_t CHUNK_MATERIAL_NAME = 0xA000;
constexpr uint16_t CHUNK_DIFFUSE = 0xA020;
constexpr uint16_t CHUNK_TEXTURE_MAP = 0xA200;
constexpr uint16_t CHUNK_MAP_FILENAME = 0xA300;
constexpr uint16_t CHUNK_KEYFRAMER = 0xB000;
constexpr uint16_t CHUNK_OBJECT_NODE = 0xB002;
constexpr uint16_t CHUNK_CAMERA_NODE = 0xB003;
constexpr uint16_t CHUNK_TARGET_NODE = 0xB004;
constexpr uint16_t CHUNK_LIGHT_NODE = 0xB005;
constexpr uint16_t CHUNK_FRAMES = 0xB008;
constexpr uint16_t CHUNK_CURRENT_FRAME = 0xB009;
constexpr uint16_t CHUNK_KEYFRAMER_HEADER = 0xB00A;
constexpr uint16_t CHUNK_NODE_HEADER = 0xB010;
constexpr uint16_t CHUNK_PIVOT = 0xB013;
constexpr uint16_t CHUNK_POSITION_KEYS = 0xB020;
constexpr uint16_t CHUNK_ROTATION_KEYS = 0xB021;
constexpr uint16_t CHUNK_SCALE_KEYS = 0xB022;
constexpr uint16_t CHUNK_FOV_KEYS = 0xB023;
constexpr uint16_t CHUNK_ROLL_KEYS = 0xB024;
constexpr uint16_t CHUNK_NODE_NUMBER = 0xB030;

// Goes into the parent field of the node headers, so the hierarchy is flat and no node's track
// depends on another node.
constexpr uint16_t NO_PARENT = 0xFFFF;
constexpr uint16_t NODE_FLAGS_1 = 0x4000;
// One bit for each edge of a triangle; with all three set, a wireframe view draws the whole
// outline.
constexpr uint16_t FACE_EDGES_VISIBLE = 0x0007;

// The state that the put functions share. Chunk starts are kept as offsets because the buffer can
// move in memory as it grows.
struct Out {
    std::vector<uint8_t> bytes;
    std::vector<size_t> open;  // start offsets of the chunks being written
};

void put_u8(Out& o, uint8_t v) { o.bytes.push_back(v); }
// Low byte first, as the format wants it, whatever the byte order of the host: 0x3D3E becomes 3E
// 3D.
void put_u16(Out& o, uint16_t v) {
    o.bytes.push_back(static_cast<uint8_t>(v));
    o.bytes.push_back(static_cast<uint8_t>(v >> 8));
}
void put_u32(Out& o, uint32_t v) {
    for (int i = 0; i < 4; ++i) o.bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// Copies the bit pattern; a cast would turn the number into an integer instead. 1.0f has the bits
// 0x3F800000 and is written as 00 00 80 3F.
void put_f32(Out& o, float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    put_u32(o, bits);
}
void put_vec(Out& o, TdsVec v) {
    put_f32(o, v.x);
    put_f32(o, v.y);
    put_f32(o, v.z);
}
// The terminating zero is the sole mark of a string's end, so a name must not contain a zero byte
// itself.
void put_string(Out& o, const std::string& s) {
    for (char c : s) o.bytes.push_back(static_cast<uint8_t>(c));
    o.bytes.push_back(0);
}

void begin_chunk(Out& o, uint16_t id) {
    o.open.push_back(o.bytes.size());
    put_u16(o, id);
    put_u32(o, 0);  // length, patched by end_chunk
}
// Closes the innermost open chunk, so one must be open. The length runs from the id and therefore
// counts the six header bytes and the nested chunks: the version chunk with its 32-bit body gets 2
// + 4 + 4 = 10. The patch starts at start + 2 to leave the id alone.
void end_chunk(Out& o) {
    size_t start = o.open.back();
    o.open.pop_back();
    uint32_t length = static_cast<uint32_t>(o.bytes.size() - start);
    for (int i = 0; i < 4; ++i) o.bytes[start + 2 + i] = static_cast<uint8_t>(length >> (8 * i));
}

void put_rgb_byte(Out& o, TdsVec c) {
    begin_chunk(o, CHUNK_RGB_BYTE);
    for (float f : {c.x, c.y, c.z}) {
        // The half makes the cast below round to nearest: 0.5 gives 127.5 + 0.5 = 128. 1.0 gives
        // 255.5, which the clamp brings to 255. Clamping comes before the cast because converting
        // a float that doesn't fit the integer type is undefined.
        float s = f * 255.0f + 0.5f;
        put_u8(o, static_cast<uint8_t>(s < 0.0f ? 0.0f : (s > 255.0f ? 255.0f : s)));
    }
    end_chunk(o);
}

// A key track's 14-byte header: flags, two unused words of 32 bits, the key count.
void put_track_header(Out& o, uint32_t keys) {
    put_u16(o, 0);
    put_u32(o, 0);
    put_u32(o, 0);
    put_u32(o, keys);
}

// Keys without spline fields (flags 0), so that every reader sees the same plain spline.
void put_position_track(Out& o, const std::vector<TdsKey>& keys) {
    begin_chunk(o, CHUNK_POSITION_KEYS);
    put_track_header(o, static_cast<uint32_t>(keys.size()));
    for (const TdsKey& k : keys) {
        // A key takes 4 + 2 + 12 = 18 bytes, so a track of two keys is 6 + 14 + 36 = 56 bytes long
        // with its chunk header.
        put_u32(o, k.frame);
        put_u16(o, 0);
        put_vec(o, k.pos);
    }
    end_chunk(o);
}

// A single key holds its value over the whole animation. The number of floats isn't stored, so
// count has to be what a reader expects for the id: four for rotation, three for scale, one for
// field of view and for roll.
void put_one_key_track(Out& o, uint16_t id, uint16_t frame, const float* value, int count) {
    begin_chunk(o, id);
    put_track_header(o, 1);
    put_u32(o, frame);
    put_u16(o, 0);
    for (int i = 0; i < count; ++i) put_f32(o, value[i]);
    end_chunk(o);
}

// Writes the two chunks a node starts with; the caller has opened the node's chunk and closes it.
// The name must be the one in the object block, since that is how a node finds its object.
void put_node_head(Out& o, uint16_t number, const std::string& name) {
    begin_chunk(o, CHUNK_NODE_NUMBER);
    put_u16(o, number);
    end_chunk(o);
    begin_chunk(o, CHUNK_NODE_HEADER);
    put_string(o, name);
    put_u16(o, NODE_FLAGS_1);
    put_u16(o, 0);
    put_u16(o, NO_PARENT);
    end_chunk(o);
}

void put_material(Out& o, const TdsMaterial& m) {
    begin_chunk(o, CHUNK_MATERIAL);
    begin_chunk(o, CHUNK_MATERIAL_NAME);
    put_string(o, m.name);
    end_chunk(o);
    // The diffuse chunk has no colour bytes of its own: the colour is a nested chunk whose id says
    // how it is stored.
    begin_chunk(o, CHUNK_DIFFUSE);
    put_rgb_byte(o, m.diffuse);
    end_chunk(o);
    // A material without a picture gets no map chunk at all, rather than one with an empty file
    // name.
    if (!m.map.empty()) {
        begin_chunk(o, CHUNK_TEXTURE_MAP);
        begin_chunk(o, CHUNK_MAP_FILENAME);
        put_string(o, m.map);
        end_chunk(o);
        end_chunk(o);
    }
    end_chunk(o);
}

// The counts and the face indices are 16-bit fields, so a mesh has to stay within 65535 vertices
// and 65535 faces.
void put_mesh(Out& o, const TdsMesh& m) {
    begin_chunk(o, CHUNK_OBJECT_BLOCK);
    put_string(o, m.name);
    begin_chunk(o, CHUNK_TRI_MESH);

    begin_chunk(o, CHUNK_VERTEX_LIST);
    put_u16(o, static_cast<uint16_t>(m.vertices.size()));
    // The vertices go out as the scene holds them, without the centre subtracted; the matrix chunk
    // below states where that centre is.
    for (const TdsVec& v : m.vertices) put_vec(o, v);
    end_chunk(o);

    begin_chunk(o, CHUNK_MAPPING_LIST);
    put_u16(o, static_cast<uint16_t>(m.uvs.size()));
    // v is stored as the pages are read: 0 the top row of the picture.
    for (const TdsUV& t : m.uvs) {
        put_f32(o, t.u);
        put_f32(o, t.v);
    }
    end_chunk(o);

    // The local frame: unrotated, with its origin at the mesh's centre, which is what the
    // keyframer's position track moves.
    begin_chunk(o, CHUNK_MATRIX);
    const float axes[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (float f : axes) put_f32(o, f);
    put_vec(o, tds_centre(m));
    end_chunk(o);

    begin_chunk(o, CHUNK_FACE_LIST);
    put_u16(o, static_cast<uint16_t>(m.faces.size()));
    for (const TdsTri& f : m.faces) {
        put_u16(o, f.a);
        put_u16(o, f.b);
        put_u16(o, f.c);
        put_u16(o, FACE_EDGES_VISIBLE);
    }
    // The material chunk is nested in the face list and follows the face records. It names the
    // material and then lists the faces that use it, here all of them, 0 to size - 1, as a mesh
    // has one material at most.
    if (!m.material.empty()) {
        begin_chunk(o, CHUNK_FACE_MATERIAL);
        put_string(o, m.material);
        put_u16(o, static_cast<uint16_t>(m.faces.size()));
        for (size_t i = 0; i < m.faces.size(); ++i) put_u16(o, static_cast<uint16_t>(i));
        end_chunk(o);
    }
    end_chunk(o);

    end_chunk(o);
    end_chunk(o);
}

// The fixed position goes here and the track goes to the keyframer section. The colour is written
// as floats without clamping, unlike a material's.
void put_light(Out& o, const TdsLight& l) {
    begin_chunk(o, CHUNK_OBJECT_BLOCK);
    put_string(o, l.name);
    begin_chunk(o, CHUNK_LIGHT);
    put_vec(o, l.position);
    begin_chunk(o, CHUNK_RGB_FLOAT);
    put_vec(o, l.colour);
    end_chunk(o);
    end_chunk(o);
    end_chunk(o);
}

// Both paths need at least one key, because their first keys serve as the still position and
// target; the field of view must not be zero.
void put_camera(Out& o, const TdsCamera& c) {
    begin_chunk(o, CHUNK_OBJECT_BLOCK);
    put_string(o, c.name);
    begin_chunk(o, CHUNK_CAMERA);
    put_vec(o, c.eye.front().pos);
    put_vec(o, c.target.front().pos);
    put_f32(o, 0.0f);            // roll
    // Field of view and lens are inversely related: 60 degrees gives 40 mm.
    put_f32(o, 2400.0f / c.fov);  // lens in millimetres
    end_chunk(o);
    end_chunk(o);
}

}  // namespace

TdsVec tds_centre(const TdsMesh& mesh) {
    float sx = 0.0f, sy = 0.0f, sz = 0.0f;
    for (const TdsVec& v : mesh.vertices) {
        sx += v.x;
        sy += v.y;
        sz += v.z;
    }
    float n = static_cast<float>(mesh.vertices.size());
    // An empty mesh gets the origin, which avoids dividing zero by zero.
    if (n == 0.0f) return {0.0f, 0.0f, 0.0f};
    return {sx / n, sy / n, sz / n};
}

// A camera moves the count on by two: for the order mesh, camera, light the result is 0, 1, 3, and
// number 2 is left for the eye.
std::vector<uint16_t> tds_node_numbers(const TdsScene& scene) {
    std::vector<uint16_t> numbers;
    uint16_t next = 0;
    for (const TdsItem& item : scene.order) {
        numbers.push_back(next);
        next = static_cast<uint16_t>(next + (item.kind == TDS_CAMERA ? 2 : 1));
    }
    return numbers;
}

std::vector<uint8_t> tds_encode(const TdsScene& scene) {
    Out o;
    std::vector<uint16_t> numbers = tds_node_numbers(scene);

    begin_chunk(o, CHUNK_MAIN);
    begin_chunk(o, CHUNK_VERSION);
    put_u32(o, 3);
    end_chunk(o);

    begin_chunk(o, CHUNK_OBJECT_MESH);
    begin_chunk(o, CHUNK_MESH_VERSION);
    put_u32(o, 3);
    end_chunk(o);
    // Materials come before the meshes, so a reader going front to back knows a name before a face
    // list uses it.
    for (const TdsMaterial& m : scene.materials) put_material(o, m);
    begin_chunk(o, CHUNK_MASTER_SCALE);
    put_f32(o, 1.0f);
    end_chunk(o);
    for (const TdsItem& item : scene.order) {
        if (item.kind == TDS_MESH) put_mesh(o, scene.meshes[item.index]);
        if (item.kind == TDS_LIGHT) put_light(o, scene.lights[item.index]);
        if (item.kind == TDS_CAMERA) put_camera(o, scene.camera);
    }
    end_chunk(o);

    begin_chunk(o, CHUNK_KEYFRAMER);
    begin_chunk(o, CHUNK_KEYFRAMER_HEADER);
    put_u16(o, 5);
    put_string(o, "LUMO");
    put_u32(o, scene.last_frame);
    end_chunk(o);
    begin_chunk(o, CHUNK_FRAMES);
    put_u32(o, scene.first_frame);
    put_u32(o, scene.last_frame);
    end_chunk(o);
    begin_chunk(o, CHUNK_CURRENT_FRAME);
    put_u32(o, scene.first_frame);
    end_chunk(o);

    // Same order as the mesh section, so that numbers[i] belongs to entry i.
    for (size_t i = 0; i < scene.order.size(); ++i) {
        const TdsItem& item = scene.order[i];
        if (item.kind == TDS_MESH) {
            const TdsMesh& m = scene.meshes[item.index];
            begin_chunk(o, CHUNK_OBJECT_NODE);
            put_node_head(o, numbers[i], m.name);
            begin_chunk(o, CHUNK_PIVOT);
            // A zero pivot leaves the node on the mesh's local origin, its centre, so the position
            // keys say where that centre goes.
            put_vec(o, {0.0f, 0.0f, 0.0f});
            end_chunk(o);
            put_position_track(o, m.track);
            const float no_turn[4] = {0.0f, 0.0f, 0.0f, 1.0f};  // angle, axis
            put_one_key_track(o, CHUNK_ROTATION_KEYS, scene.first_frame, no_turn, 4);
            const float unit[3] = {1.0f, 1.0f, 1.0f};
            put_one_key_track(o, CHUNK_SCALE_KEYS, scene.first_frame, unit, 3);
            end_chunk(o);
        }
        if (item.kind == TDS_LIGHT) {
            const TdsLight& l = scene.lights[item.index];
            begin_chunk(o, CHUNK_LIGHT_NODE);
            put_node_head(o, numbers[i], l.name);
            put_position_track(o, l.track);
            end_chunk(o);
        }
        if (item.kind == TDS_CAMERA) {
            const TdsCamera& c = scene.camera;
            // The target takes the first of the camera's two numbers, the eye the second.
            begin_chunk(o, CHUNK_CAMERA_NODE);
            put_node_head(o, static_cast<uint16_t>(numbers[i] + 1), c.name);
            put_position_track(o, c.eye);
            put_one_key_track(o, CHUNK_FOV_KEYS, scene.first_frame, &c.fov, 1);
            const float no_roll = 0.0f;
            put_one_key_track(o, CHUNK_ROLL_KEYS, scene.first_frame, &no_roll, 1);
            end_chunk(o);
            begin_chunk(o, CHUNK_TARGET_NODE);
            // The target node carries the camera's name too; the chunk id and the number tell the
            // two apart.
            put_node_head(o, numbers[i], c.name);
            put_position_track(o, c.target);
            end_chunk(o);
        }
    }
    // Closes the keyframer and then the main chunk, whose length becomes the size of the whole
    // file.
    end_chunk(o);
    end_chunk(o);
    return o.bytes;
}

bool tds_write_file(const TdsScene& scene, const std::string& path) {
    std::vector<uint8_t> bytes = tds_encode(scene);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::perror(path.c_str());
        return false;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose stands first so that the file is closed even after a short write. Its result counts
    // because buffered bytes may reach the disk, or fail to, only at this point.
    ok = (std::fclose(f) == 0) && ok;
    if (!ok) std::fprintf(stderr, "%s: write failed\n", path.c_str());
    return ok;
}
