// The 3DS scene reader.
//
// The file is a tree of chunks, each a 6-byte header (uint16 id, uint32 length of the whole
// chunk) followed by its data and its sub-chunks. A fixed table of known ids drives the walk:
// containers are descended, handlers read the leading fields they need, and after every chunk
// the walk seeks to its end, so no handler has to consume its chunk exactly.
#include "assets/scene_reader.h"

#include <cmath>
#include <cstring>

#include "platform/pc.h"
#include "show/fatal_exit.h"

char name_buffer[NAME_BUFFER_SIZE];
uint16_t current_node;

namespace {
// Vertices of the last vertex list that found no room in scene_vertices; its mapping list
// then names them beyond total_vertices and is dropped with them.
int dropped_vertices = 0;
// Containers open in the walk right now.
int chunk_depth = 0;

uint16_t get_u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t get_u32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
float get_float(const uint8_t* p) {
    uint32_t bits = get_u32(p);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}
Vec3 get_vec3(const uint8_t* p) { return {get_float(p), get_float(p + 4), get_float(p + 8)}; }

// One read of `count` bytes; true when all of them came. The stream belongs to the reader alone
// while it loads, so the bytes are taken from its buffer without locking.
bool read_bytes(FILE* file, uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const int c = ::getc_unlocked(file);
        if (c == EOF) return false;
        bytes[i] = static_cast<uint8_t>(c);
    }
    return true;
}
bool read_u8(FILE* file, uint8_t& value) { return read_bytes(file, &value, 1); }
bool read_u16(FILE* file, uint16_t& value) {
    uint8_t bytes[2];
    if (!read_bytes(file, bytes, 2)) return false;
    value = get_u16(bytes);
    return true;
}
bool read_u32(FILE* file, uint32_t& value) {
    uint8_t bytes[4];
    if (!read_bytes(file, bytes, 4)) return false;
    value = get_u32(bytes);
    return true;
}
bool read_float(FILE* file, float& value) {
    uint8_t bytes[4];
    if (!read_bytes(file, bytes, 4)) return false;
    value = get_float(bytes);
    return true;
}
bool read_floats(FILE* file, int count) {
    float value;
    for (int i = 0; i < count; ++i)
        if (!read_float(file, value)) return false;
    return true;
}

Vec3 scaled(const Vec3& p) { return {p.x * 1000.0f, p.y * 1000.0f, p.z * 1000.0f}; }

// The entries of `size` bytes that a counted list takes: its count, but no more than its chunk
// holds from here to `end`. A count that runs past the chunk's end would read the chunks after it
// as entries (and fill the tables with them); those chunks are read as chunks instead. In a
// well-formed file the count always fits.
int entries_in_chunk(FILE* file, long end, int count, int size) {
    const long left = end - std::ftell(file);
    const long fit = left > 0 ? left / size : 0;
    return count < fit ? count : static_cast<int>(fit);
}

// A node beyond the table's capacity is dropped; its number then names no node.
void append_node(uint8_t kind, uint16_t index) {
    if (node_count >= MAX_NODES) return;
    scene_nodes[node_count].kind = kind;
    scene_nodes[node_count].index = index;
    node_count += 1;
}

// The entry of the keyframer node being read, or none when its number is not in the table.
const SceneNode* current_scene_node() {
    if (current_node >= node_count) return nullptr;
    return &scene_nodes[current_node];
}

// Brings a mapping value into [0, 1]: subtract 1.0 while it is above 1.0, then add 1.0 while it
// is below 0.0, so 1.0 stays 1.0 and -0.25 becomes 0.75. The whole steps are taken at once,
// which lands on the same value as stepping and ends on any input. From 2^23 on a float is a
// whole number. A value that is not finite is taken as 0.
float wrap_map_value(float value) {
    if (!std::isfinite(value)) return 0.0f;
    if (value >= 8388608.0f) return 1.0f;
    if (value <= -8388608.0f) return 0.0f;
    double u = value;
    if (u > 1.0) u -= std::ceil(u - 1.0);
    if (u < 0.0) u += std::ceil(-u);
    return static_cast<float>(u);
}

// ---- Handlers that keep nothing -----------------------------------------------------------

// Key tracks: a 14-byte header (10 bytes, the key count, 2 bytes), then per key its frame, a
// word, its flags, the spline fields and a value.
bool seek_track_header(FILE* file, uint16_t& count) {
    std::fseek(file, 10, SEEK_CUR);
    if (!read_u16(file, count)) return false;
    std::fseek(file, 2, SEEK_CUR);
    return true;
}

bool read_track_header(FILE* file, uint16_t& count) {
    uint16_t word;
    for (int i = 0; i < 5; ++i)
        if (!read_u16(file, word)) return false;
    if (!read_u16(file, count)) return false;
    return read_u16(file, word);
}

bool read_key_start(FILE* file, uint16_t& frame, uint16_t& flags) {
    uint16_t word;
    return read_u16(file, frame) && read_u16(file, word) && read_u16(file, flags);
}

enum KeyValue { VALUE_NONE, VALUE_STRING };

// Reads past `count` keys whose value is `floats` floats, a string, or nothing.
void pass_keys(FILE* file, uint16_t count, bool spline, int floats, KeyValue other = VALUE_NONE) {
    for (int k = 0; k < count; ++k) {
        uint16_t frame, flags;
        if (!read_key_start(file, frame, flags)) return;
        if (spline && !read_key_spline(file, flags)) return;
        if (other == VALUE_STRING) read_name(file);
        if (!read_floats(file, floats)) return;
    }
}

void rgb_float(FILE* file, long) { read_floats(file, 3); }

void rgb_byte(FILE* file, long) {
    uint8_t value;
    for (int i = 0; i < 3; ++i)
        if (!read_u8(file, value)) return;
}

void read_nothing(FILE*, long) {}

void face_material(FILE* file, long) {
    read_name(file);
    uint16_t count, face;
    if (!read_u16(file, count)) return;
    for (int i = 0; i < count; ++i)
        if (!read_u16(file, face)) return;
}

// One uint32 per face up to the chunk end (a last entry may reach past it).
void smoothings(FILE* file, long end) {
    uint32_t groups;
    for (long left = end - std::ftell(file); left > 0; left -= 4)
        if (!read_u32(file, groups)) return;
}

void matrix(FILE* file, long) {
    if (read_floats(file, 9)) read_floats(file, 3);
}

void spotlight(FILE* file, long) { read_floats(file, 5); }

void material_name(FILE* file, long) { read_name(file); }

void map_filename(FILE* file, long) { read_name(file); }

void pivot_point(FILE* file, long) { read_floats(file, 3); }

void rotation_keys(FILE* file, long) {
    uint16_t count;
    if (seek_track_header(file, count)) pass_keys(file, count, true, 4);
}

void scale_keys(FILE* file, long) {
    uint16_t count;
    if (seek_track_header(file, count)) pass_keys(file, count, true, 3);
}

void fov_track(FILE* file, long) {
    uint16_t count;
    if (read_track_header(file, count)) pass_keys(file, count, true, 1);
}

void roll_track(FILE* file, long) {
    uint16_t count;
    if (read_track_header(file, count)) pass_keys(file, count, true, 1);
}

void morph_keys(FILE* file, long) {
    uint16_t count;
    if (read_track_header(file, count)) pass_keys(file, count, true, 0, VALUE_STRING);
}

void hide_keys(FILE* file, long) {
    uint16_t count;
    if (read_track_header(file, count)) pass_keys(file, count, false, 0);
}

// ---- Handlers that fill the model ---------------------------------------------------------

void object_block(FILE* file, long end) {
    read_name(file);  // the mesh's own name: objects are named by their keyframer nodes
    walk_chunks(file, end);
}

// The object being built is slot object_count; it is committed by its face list. A mesh that
// finds no free slot keeps its vertices (like a mesh without faces) and drives nothing.
void vertex_list(FILE* file, long end) {
    uint16_t listed;
    if (!read_u16(file, listed)) return;
    const int count = entries_in_chunk(file, end, listed, 12);
    const bool have_slot = object_count < MAX_OBJECTS;
    const int room = MAX_VERTICES - total_vertices;
    const int kept = count < room ? count : room;
    const int first = total_vertices;
    if (have_slot) {
        SceneObject& object = scene_objects[object_count];
        object.first_vertex = static_cast<uint16_t>(first);
        object.vertex_count = static_cast<uint16_t>(kept);
        object.end_vertex = static_cast<uint16_t>(first + kept);
    }
    total_vertices = static_cast<uint16_t>(first + kept);
    dropped_vertices = count - kept;
    for (int i = 0; i < count; ++i) {
        uint8_t bytes[12];
        if (!read_bytes(file, bytes, sizeof bytes)) return;
        if (i < kept) scene_vertices[first + i] = scaled(get_vec3(bytes));
    }
    append_node(have_slot ? NODE_MESH : NODE_NONE, object_count);
}

// Faces that find no room in scene_faces, or that name a vertex beyond scene_vertices, are
// dropped; the object keeps the ones stored.
void face_list(FILE* file, long end) {
    uint16_t listed;
    if (!read_u16(file, listed)) return;
    const int count = entries_in_chunk(file, end, listed, 8);
    SceneObject* object = object_count < MAX_OBJECTS ? &scene_objects[object_count] : nullptr;
    if (object) {
        object->first_face = total_faces;
        object->end_face = total_faces;
        object->face_count = 0;
    }
    for (int i = 0; i < count; ++i) {
        uint8_t bytes[6];
        uint16_t flags;
        if (!read_bytes(file, bytes, sizeof bytes) || !read_u16(file, flags)) return;
        if (!object || total_faces >= MAX_FACES) continue;
        const int a = get_u16(bytes) + object->first_vertex;
        const int b = get_u16(bytes + 2) + object->first_vertex;
        const int c = get_u16(bytes + 4) + object->first_vertex;
        if (a >= MAX_VERTICES || b >= MAX_VERTICES || c >= MAX_VERTICES) continue;
        SceneFace& face = scene_faces[total_faces];
        face.v[0] = static_cast<uint16_t>(a);
        face.v[1] = static_cast<uint16_t>(b);
        face.v[2] = static_cast<uint16_t>(c);
        face.kind = FACE_TRIANGLE;
        face.page = static_cast<uint8_t>(object_count % 6);
        total_faces += 1;
        object->end_face = total_faces;
        object->face_count += 1;
    }
    if (object) object_count += 1;
    walk_chunks(file, end);  // "Face material", "Smoothings"
}

// Entry i belongs to vertex total_vertices - n + i: with the mapping list after its vertex
// list, the mesh's first_vertex + i. n is the number of entries the list takes.
void mapping_list(FILE* file, long end) {
    uint16_t listed;
    if (!read_u16(file, listed)) return;
    const int count = entries_in_chunk(file, end, listed, 8);
    const int base = total_vertices + dropped_vertices - count;
    for (int i = 0; i < count; ++i) {
        uint8_t bytes[8];
        if (!read_bytes(file, bytes, sizeof bytes)) return;
        const float u = wrap_map_value(get_float(bytes));
        const float v = wrap_map_value(get_float(bytes + 4));
        const int index = base + i;
        if (index < 0 || index >= total_vertices) continue;
        map_coords[index].u = static_cast<int16_t>(u * 320.0);
        map_coords[index].v = static_cast<int16_t>(v * 200.0);
    }
}

// A light is one vertex and one face at the current ends of the arrays. A light that finds no
// room keeps its node number and drives nothing.
void light(FILE* file, long end) {
    uint8_t bytes[12];
    if (!read_bytes(file, bytes, sizeof bytes)) return;
    if (light_count < MAX_LIGHTS && total_vertices < MAX_VERTICES && total_faces < MAX_FACES) {
        append_node(NODE_LIGHT, light_count);
        light_vertex[light_count] = total_vertices;
        scene_vertices[total_vertices] = scaled(get_vec3(bytes));
        SceneFace& face = scene_faces[total_faces];
        face.v[0] = face.v[1] = face.v[2] = total_vertices;
        face.kind = FACE_LIGHT;
        face.page = 0;
        light_count += 1;
        total_vertices += 1;
        total_faces += 1;
    } else {
        append_node(NODE_NONE, 0);
    }
    walk_chunks(file, end);
}

// The camera's placement comes from its two keyframer nodes: the first drives the point looked
// at, the second the eye.
void camera(FILE* file, long) {
    uint8_t bytes[32];
    if (!read_bytes(file, bytes, sizeof bytes)) return;
    append_node(NODE_TARGET, 0);
    append_node(NODE_CAMERA, 0);
}

void frame_range(FILE* file, long) {
    uint8_t bytes[8];
    if (!read_bytes(file, bytes, sizeof bytes)) return;
    const uint16_t start = static_cast<uint16_t>(get_u32(bytes));
    const uint16_t end = static_cast<uint16_t>(get_u32(bytes + 4));
    first_frame = start;
    frame_span = static_cast<float>(static_cast<int>(end) - static_cast<int>(start));
}

void node_number(FILE* file, long) {
    uint16_t number;
    if (read_u16(file, number)) current_node = number;
}

void node_header(FILE* file, long) {
    read_name(file);
    uint8_t flags[4];
    uint16_t parent;
    if (!read_bytes(file, flags, sizeof flags) || !read_u16(file, parent)) return;
    const SceneNode* node = current_scene_node();
    if (!node || node->kind != NODE_MESH) return;
    // The object's name holds 19 characters and its NUL; a longer name is cut.
    char* name = scene_objects[node->index].name;
    const size_t length = strnlen(name_buffer, sizeof scene_objects[0].name - 1);
    std::memcpy(name, name_buffer, length);
    name[length] = '\0';
}

// Keys beyond MAX_KEYS are dropped.
void position_track(FILE* file, long) {
    uint16_t count;
    if (!seek_track_header(file, count)) return;
    const SceneNode* node = current_scene_node();
    if (!node) return;
    TrackKey* track;
    int32_t* last_key;
    switch (node->kind) {
        case NODE_CAMERA:
            track = camera_track;
            last_key = &camera_last_key;
            break;
        case NODE_TARGET:
            track = target_track;
            last_key = &target_last_key;
            break;
        case NODE_MESH:
            track = object_tracks[node->index];
            last_key = &object_last_key[node->index];
            break;
        case NODE_LIGHT:
            track = light_tracks[node->index];
            last_key = &light_last_key[node->index];
            break;
        default:
            return;
    }
    const int kept = count < MAX_KEYS ? count : MAX_KEYS;
    *last_key = kept - 1;
    for (int k = 0; k < kept; ++k) {
        uint16_t frame, flags;
        uint8_t bytes[12];
        if (!read_key_start(file, frame, flags)) return;
        if (!read_key_spline(file, flags)) return;
        if (!read_bytes(file, bytes, sizeof bytes)) return;
        init_key(track[k], frame, get_vec3(bytes));
    }
}
}  // namespace

const ChunkDef chunk_table[CHUNK_TABLE_SIZE] = {
    // Containers.
    {0xC23D, "Project", nullptr},
    {0x3DAA, "Material Library", nullptr},
    {0x4D4D, "Main", nullptr},
    {0x3D3D, "Object Mesh", nullptr},
    {0x1200, "Background color", nullptr},
    {0x2100, "Ambient color", nullptr},
    {0x4100, "Tri-Mesh", nullptr},
    {0x4F00, "Hierarchy", nullptr},
    {0xAFFF, "Material", nullptr},
    {0xA010, "Ambient color", nullptr},
    {0xA020, "Diffuse color", nullptr},
    {0xA030, "Specular color", nullptr},
    {0xA200, "Texture map", nullptr},
    {0xA230, "Bump map", nullptr},
    {0xB000, "Keyframer data", nullptr},
    {0xB001, "Ambient key", nullptr},
    {0xB002, "Track info", nullptr},
    {0xB003, "Camera track", nullptr},
    {0xB004, "Camera target track", nullptr},
    {0xB005, "Pointlight track", nullptr},
    {0xB006, "Pointlight target track", nullptr},
    {0xB007, "Spotlight track", nullptr},
    // Read past without effect.
    {0x0010, "RGB float", rgb_float},
    {0x0011, "RGB byte", rgb_byte},
    {0x4111, "Vertex flag list", read_nothing},
    {0x4165, "Mesh color", read_nothing},
    {0x4170, "Texture info", read_nothing},
    {0x7001, "Viewport info", read_nothing},
    {0x4130, "Face material", face_material},
    {0x4150, "Smoothings", smoothings},
    {0x4160, "Matrix", matrix},
    {0x4610, "Spotlight", spotlight},
    {0xA000, "Material name", material_name},
    {0xA300, "Map filename", map_filename},
    {0xB013, "Pivot point", pivot_point},
    {0xB021, "Rotation keys", rotation_keys},
    {0xB022, "Scale keys", scale_keys},
    {0xB023, "FOV track", fov_track},
    {0xB024, "Roll track", roll_track},
    {0xB026, "Morph keys", morph_keys},
    {0xB029, "Hide keys", hide_keys},
    // Fill the model.
    {0x4000, "Object Block", object_block},
    {0x4110, "Vertex list", vertex_list},
    {0x4120, "Face list", face_list},
    {0x4140, "Mappings list", mapping_list},
    {0x4600, "Light", light},
    {0x4700, "Camera", camera},
    {0xB008, "Frames", frame_range},
    {0xB010, "Track Obj. Name", node_header},
    {0xB020, "Position keys", position_track},
    {0xB030, "Object number", node_number},
};

int find_chunk(uint16_t id) {
    for (int i = 0; i < CHUNK_TABLE_SIZE; ++i)
        if (chunk_table[i].id == id) return i;
    return -1;
}

void read_name(FILE* file) {
    int length = 0;
    int c;
    while ((c = ::getc_unlocked(file)) != EOF && c != 0)
        if (length < NAME_BUFFER_SIZE - 1) name_buffer[length++] = static_cast<char>(c);
    name_buffer[length] = '\0';
}

bool read_key_spline(FILE* file, uint16_t flags) {
    // Bits 0 to 4: "Tension", "Continuity", "Bias", "Ease To", "Ease From"; every set bit
    // brings one float, none of them kept.
    float value;
    for (int bit = 0; bit < 16; ++bit)
        if ((flags >> bit & 1) && !read_float(file, value)) return false;
    return true;
}

void init_key(TrackKey& key, uint16_t frame, const Vec3& value) {
    key.value = value;
    key.frame = frame;
    key.tangent_in = {0.0f, 0.0f, 0.0f};
    key.tangent_out = {0.0f, 0.0f, 0.0f};
    key.tension = 0.0f;
    key.continuity = 0.0f;
    key.bias = 0.0f;
    key.ease_to = 0.0f;
    key.ease_from = 0.0f;
}

void walk_chunks(FILE* file, long end) {
    if (chunk_depth >= MAX_CHUNK_DEPTH) return;
    chunk_depth += 1;
    while (std::ftell(file) < end) {
        const long start = std::ftell(file);
        uint8_t header[6];
        if (!read_bytes(file, header, sizeof header)) break;
        const uint16_t id = get_u16(header);
        const uint32_t length = get_u32(header + 2);
        if (length == 0) break;
        // A chunk reaching past its parent's end is cut there: the parent's level is over after
        // it, and nothing beyond the parent is read as part of it (or the same bytes would be
        // walked again, level after level, by every parent that overlaps them).
        long chunk_end = start + static_cast<long>(length);
        if (chunk_end > end) chunk_end = end;
        const int row = find_chunk(id);
        if (row >= 0) {
            if (chunk_table[row].handler)
                chunk_table[row].handler(file, chunk_end);
            else
                walk_chunks(file, chunk_end);
        }
        std::fseek(file, chunk_end, SEEK_SET);
        if (std::ferror(file)) break;
    }
    chunk_depth -= 1;
}

void compute_object_centres() {
    for (int i = 0; i < object_count; ++i) {
        SceneObject& object = scene_objects[i];
        float x = 0.0f, y = 0.0f, z = 0.0f;
        for (int v = object.first_vertex; v < object.end_vertex; ++v) {
            x += scene_vertices[v].x;
            y += scene_vertices[v].y;
            z += scene_vertices[v].z;
        }
        object.centre.x = x / object.vertex_count;
        object.centre.y = y / object.vertex_count;
        object.centre.z = z / object.vertex_count;
    }
}

void load_scene(const char* path) {
    FILE* file = dos_fopen(path, "rb");
    if (!file) fatal_exit(1, "Can't open %s!\n", path);

    total_vertices = 0;
    total_faces = 0;
    object_count = 0;
    light_count = 0;
    node_count = 0;
    current_node = 0;
    camera_last_key = 0;
    target_last_key = 0;
    for (int i = 0; i < MAX_OBJECTS; ++i) object_last_key[i] = 0;
    for (int i = 0; i < MAX_LIGHTS; ++i) light_last_key[i] = 0;
    dropped_vertices = 0;
    chunk_depth = 0;

    std::fseek(file, 0, SEEK_END);
    const long size = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);

    walk_chunks(file, size);

    last_face = static_cast<uint16_t>(total_faces - 1);
    compute_object_centres();
    std::fclose(file);
}

void reset_scene_reader_state() {
    std::memset(name_buffer, 0, sizeof name_buffer);
    current_node = 0;
    dropped_vertices = 0;
    chunk_depth = 0;
}
