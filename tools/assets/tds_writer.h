// A writer of 3D Studio .3DS files: meshes with mapping coordinates, omni lights, one target
// camera and the keyframer's position tracks. Used by the scene generator.
//
// Node numbers. Every mesh takes one keyframer node number, every light one and the camera two,
// in the order in which the mesh section presents them. The camera's two numbers are given in the
// order target, eye: the lower one belongs to the camera's target node (chunk 0xB004), the higher
// one to the camera node itself (0xB003, the eye). A reader that takes node numbers as positions in
// the mesh section finds the target first and the eye second, and a reader that goes by the chunk
// ids finds the same two paths.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TdsVec {
    float x, y, z;
};

// Texture coordinates as stored in the file: u across the picture (0 left, 1 right), v down the
// picture (0 the top row, 1 the bottom row), each kept inside [0, 1).
struct TdsUV {
    float u, v;
};

struct TdsTri {
    uint16_t a, b, c;
};

struct TdsKey {
    uint16_t frame;
    TdsVec pos;
};

struct TdsMesh {
    std::string name;       // at most 10 characters: the mesh block's and the keyframer node's name
    std::string material;   // "" for none
    std::vector<TdsVec> vertices;
    std::vector<TdsUV> uvs;  // one per vertex
    std::vector<TdsTri> faces;
    std::vector<TdsKey> track;  // position of the mesh's centre (mean of its vertices)
};

struct TdsLight {
    std::string name;
    TdsVec position;   // at frame 0
    TdsVec colour;     // 0..1
    std::vector<TdsKey> track;
};

struct TdsCamera {
    std::string name;
    float fov;       // degrees, for tools that show the file; the keyframer paths move it
    std::vector<TdsKey> eye;
    std::vector<TdsKey> target;
};

struct TdsMaterial {
    std::string name;
    std::string map;  // picture file name, "" for none
    TdsVec diffuse;
};

// One entry of the mesh section, in file order.
enum TdsItemKind : uint8_t { TDS_MESH, TDS_LIGHT, TDS_CAMERA };
struct TdsItem {
    TdsItemKind kind;
    int index;  // into meshes or lights; unused for the camera
};

struct TdsScene {
    std::vector<TdsMaterial> materials;
    std::vector<TdsMesh> meshes;
    std::vector<TdsLight> lights;
    TdsCamera camera;
    std::vector<TdsItem> order;  // the mesh section: every mesh and light once, the camera once
    uint16_t first_frame;
    uint16_t last_frame;
};

// The mean of a mesh's vertices, added up in single precision in vertex order.
TdsVec tds_centre(const TdsMesh& mesh);

// Keyframer node number of each entry of scene.order (the camera's is its target's; the eye's
// is one more).
std::vector<uint16_t> tds_node_numbers(const TdsScene& scene);

// The whole file as bytes.
std::vector<uint8_t> tds_encode(const TdsScene& scene);

// Writes tds_encode(scene) to path; false, with a message on stderr, on failure.
bool tds_write_file(const TdsScene& scene, const std::string& path);
