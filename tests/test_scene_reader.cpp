// The 3DS scene reader: fixtures written chunk by chunk for the walk's rules and the capacity
// rules, and lib3ds reading the same real files as the oracle.
#include <gtest/gtest.h>
#include <lib3ds/file.h>
#include <lib3ds/mesh.h>
#include <lib3ds/node.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "assets/scene_model.h"
#include "assets/scene_reader.h"
#include "show/clock.h"
#include "show/video_modes.h"
#include "support/chunk_writer.h"
#include "support/shared_testdata.h"
#include "support/test_machine.h"

namespace {

using Faces = std::vector<std::array<uint16_t, 3>>;
using Points = std::vector<FixturePoint>;

// The directory is made on the first call and kept for the whole run, so the fixtures share it and
// a name used twice overwrites the earlier file. The lying-count test relies on that when it saves
// the same name three times.
std::string fixture_path(const std::string& name) {
    static const std::string dir = make_temp_dir();
    return dir + "/" + name;
}

// An ASSERT in a void helper leaves only the helper, not the test that called it: after a failed
// save the test goes on and compares whatever model the previous load left. The model is a set of
// globals, so nothing is returned here.
void load(const ChunkWriter& w, const std::string& name) {
    ASSERT_TRUE(w.open.empty()) << "a chunk was left open";
    const std::string path = fixture_path(name);
    ASSERT_TRUE(w.save(path));
    load_scene(path.c_str());
}

// A triangle with legs one unit long, shifted along x. The reader multiplies coordinates by 1000,
// so triangle(20) gives a first vertex at x = 20000; tests use that number to tell which mesh
// landed at which place in the vertex table.
Points triangle(float x = 0.0f) { return {{x, 0.0f, 0.0f}, {x + 1.0f, 0.0f, 0.0f}, {x, 1.0f, 0.0f}}; }
// Indices count from the mesh's own first vertex. The reader adds the mesh's offset in the shared
// table, so for a mesh stored from vertex 3 this becomes {3, 4, 5}.
const Faces one_face = {{0, 1, 2}};

// Main and Object Mesh around `meshes`, then a keyframer section around `nodes`.
template <typename Meshes, typename Nodes>
ChunkWriter scene_file(Meshes meshes, Nodes nodes) {
    // The meshes have to come first: each mesh, light or camera takes its node number as it is
    // met, and the nodes written into the second section refer to those numbers.
    ChunkWriter w;
    w.begin(0x4D4D);
    w.begin(0x3D3D);
    meshes(w);
    w.end();
    w.begin(0xB000);
    nodes(w);
    w.end();
    w.end();
    return w;
}

// For files whose keyframer section is to hold nothing. The 0xB000 chunk is still written, so such
// a file also covers a section that is only a header.
void no_nodes(ChunkWriter&) {}

// "m" + number, built without operator+ (which GCC 12 warns about here).
std::string numbered(const char* prefix, int i) {
    std::string s = prefix;
    s += std::to_string(i);
    return s;
}

// The length is bounded by 20 bytes, so a name that filled its field with no terminator would
// still be read without running into the next field.
std::string object_name(int i) { return std::string(scene_objects[i].name, strnlen(scene_objects[i].name, 20)); }

// ---- The walk --------------------------------------------------------------------------------

TEST(SceneWalk, UnknownChunksAreSkippedByTheirLengthWhereverTheyStand) {
    ChunkWriter w;
    w.begin(0x4D4D);
    w.begin(0x0002);  // "M3D version", not one of the known ids
    w.u32(3);
    w.end();
    w.begin(0x3D3D);
    w.begin(0x3D3E);  // mesh version
    w.u32(3);
    w.end();
    w.begin(0x4000);
    w.str("box");
    w.begin(0x4100);
    w.begin(0x7777);  // unknown, holding what looks like a vertex list: not read
    w.begin(0x4110);
    w.u16(1);
    w.f32(9.0f);
    w.f32(9.0f);
    w.f32(9.0f);
    w.end();
    w.end();
    w.begin(0x4110);
    // Three vertices holding 1 to 9 in order, so each coordinate is different: vertex 0 has x = 1
    // and vertex 2 has z = 9, read back as 1000 and 9000. Had the list inside the unknown chunk
    // been read, there would be four vertices and the first x would be 9000.
    w.u16(3);
    for (float f : {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f, 9.0f}) w.f32(f);
    w.end();
    // Five bytes of content make the next header start an odd number of bytes further on, so a
    // walk that rounded lengths up to even ones would miss the face list.
    w.chunk(0x4181, {1, 2, 3, 4, 5});  // unknown between the vertices and the faces
    w.begin(0x4120);
    w.u16(1);
    // A face is four words: three vertex indices and a word that is not an index. The indices run
    // backwards and the fourth value, 7, names no vertex of this mesh, so a shift by one word
    // shows up in the expected corners.
    for (uint16_t v : {2, 1, 0, 7}) w.u16(v);
    w.end();
    w.end();
    w.end();
    w.end();
    // An unknown chunk beside the two sections rather than inside one. Its 40 content bytes would
    // make nonsense headers if the walk stepped into them instead of over them.
    w.chunk(0x9999, std::vector<uint8_t>(40, 0xAB));
    w.begin(0xB000);
    w.chunk(0xB00A, {0, 0, 'k', 'f', 0, 100, 0, 0, 0});  // keyframer header: unknown
    add_node(w, 0xB002, 0, "box", {{0, {1, 2, 3}}, {10, {4, 5, 6}}});
    w.end();
    w.end();
    load(w, "unknown.3ds");

    EXPECT_EQ(object_count, 1);
    EXPECT_EQ(total_vertices, 3);
    EXPECT_EQ(total_faces, 1);
    // An index, not a count: with one face in the table the last one is face 0.
    EXPECT_EQ(last_face, 0);
    EXPECT_FLOAT_EQ(scene_vertices[0].x, 1000.0f);
    EXPECT_FLOAT_EQ(scene_vertices[2].z, 9000.0f);
    EXPECT_EQ(scene_faces[0].v[0], 2);
    EXPECT_EQ(scene_faces[0].v[2], 0);
    EXPECT_EQ(scene_faces[0].kind, FACE_TRIANGLE);
    EXPECT_EQ(object_name(0), "box");
    // Last-key values are indices as well, so two keys give 1. Key values are not multiplied by
    // 1000 as vertices are, which is why y is expected as 5 and not 5000.
    ASSERT_EQ(object_last_key[0], 1);
    EXPECT_EQ(object_tracks[0][1].frame, 10);
    EXPECT_FLOAT_EQ(object_tracks[0][1].value.y, 5.0f);
}

// Main { Object Mesh 1 { a, unknown reaching to the end of Object Mesh 2 }, Object Mesh 2 { b },
// Object Mesh 3 { c } }: the walk seeks to the long chunk's end, past its parent's, which ends
// the parent's level; the level above then seeks to the parent's own end and goes on there.
TEST(SceneWalk, AChunkLongerThanItsParentEndsTheParentsLevel) {
    ChunkWriter w;
    w.begin(0x4D4D);
    w.begin(0x3D3D);
    add_mesh(w, "a", triangle(0), one_face);
    // The offset is noted before the chunk is written, because set_length finds a chunk by where
    // its header starts and the wanted length is known only once the next section has been
    // written.
    const size_t long_chunk = w.mark();
    w.chunk(0x5555, {0, 0});
    w.end();
    w.begin(0x3D3D);
    add_mesh(w, "b", triangle(10), one_face);
    w.end();
    // A length counts from the chunk's own header, so the difference of the two marks makes the
    // unknown chunk end exactly where the second Object Mesh ends.
    w.set_length(long_chunk, static_cast<uint32_t>(w.mark() - long_chunk));
    w.begin(0x3D3D);
    add_mesh(w, "c", triangle(20), one_face);
    w.end();
    w.end();
    load(w, "long_chunk.3ds");

    ASSERT_EQ(object_count, 3);
    // Vertices 0 to 2 are a's, 3 to 5 b's and 6 to 8 c's. Finding b at 3 shows that the second
    // Object Mesh was not skipped along with the long chunk that covers it.
    EXPECT_FLOAT_EQ(scene_vertices[3].x, 10000.0f);
    EXPECT_FLOAT_EQ(scene_vertices[6].x, 20000.0f);
}

// An Object Block whose length runs past its Object Mesh takes the chunks after it in the
// Object Mesh as its own sub-chunks; a top-level chunk running past the end of the file ends
// the walk.
TEST(SceneWalk, AChunkRunningPastTheFileEndsTheWalk) {
    ChunkWriter w;
    w.begin(0x4D4D);
    w.begin(0x3D3D);
    add_mesh(w, "a", triangle(0), one_face);
    w.begin(0x4000);
    w.str("b");
    // Closes the block with a stated length in place of the measured one. Block "b" itself holds
    // only a name, so it adds no object, but c's block now lies within its reach and is met as its
    // sub-chunk.
    w.end(0x7FFFFFF0);
    add_mesh(w, "c", triangle(20), one_face);
    w.end();
    w.end();
    // Stands beside Main at the top level, where there is no parent's end to cut it. Seeking to
    // its stated end leaves the file, so the second Main with "d" is never reached.
    w.begin(0x9000);
    w.end(0x7FFFFFF0);
    w.begin(0x4D4D);
    w.begin(0x3D3D);
    add_mesh(w, "d", triangle(30), one_face);
    w.end();
    w.end();
    load(w, "past_end.3ds");
    // The two are a and c, and c's vertices follow a's directly at index 3. Had d been read there
    // would be three objects and nine vertices.
    ASSERT_EQ(object_count, 2);
    EXPECT_FLOAT_EQ(scene_vertices[3].x, 20000.0f);
    EXPECT_EQ(total_vertices, 6);
}

// A zero length ends the level it stands in; the level above goes on with its next chunk.
TEST(SceneWalk, AZeroLengthEndsOnlyItsLevel) {
    ChunkWriter w;
    w.begin(0x4D4D);
    w.begin(0x3D3D);
    add_mesh(w, "a", triangle(0), one_face);
    const size_t zero = w.mark();
    w.begin(0x4000);
    w.end();
    // The block is first closed normally, so the bytes on either side are well formed, and only
    // then is its length overwritten with 0. A walk that kept seeking by that length would stand
    // on the same header for ever.
    w.set_length(zero, 0);
    add_mesh(w, "b", triangle(10), one_face);
    w.end();
    w.begin(0x3D3D);
    add_mesh(w, "c", triangle(20), one_face);
    w.end();
    w.end();
    load(w, "zero_length.3ds");
    // Only a and c are found: b follows the zero length in the same Object Mesh and is lost with
    // the rest of that level, while c stands in the next Object Mesh.
    ASSERT_EQ(object_count, 2);
    EXPECT_FLOAT_EQ(scene_vertices[3].x, 20000.0f);
}

// The file stops in the middle of a six-byte chunk header. The walk has to end there without
// acting on the half-read header and without losing the mesh already stored.
TEST(SceneWalk, AShortHeaderAtTheEndOfTheFileKeepsWhatCameBefore) {
    ChunkWriter w;
    w.begin(0x4D4D);
    w.begin(0x3D3D);
    add_mesh(w, "a", triangle(0), one_face);
    w.end();
    w.end();
    // Offset 0 is Main's own header. Lengthening it by four puts the stray bytes inside Main, so
    // the walk still expects a sub-chunk there and tries to read a header.
    w.set_length(0, static_cast<uint32_t>(w.mark() + 4));
    // Least significant byte first, these are the id 0x4000 of an Object Block and the first half
    // of its four-byte length.
    for (uint8_t b : {0x00, 0x40, 0x30, 0x00}) w.u8(b);  // four bytes of a header
    load(w, "short_header.3ds");
    EXPECT_EQ(object_count, 1);
    EXPECT_EQ(total_faces, 1);
}

// Each level: Object Mesh { box, Object Block "cam" (length far too long) { Camera, the next
// level } }, with the Object Mesh ending right after the Camera. Were the block walked to its own
// end, every Object Mesh above would walk the next level again from there: twice as much work
// per level. Cut at its parent's end, each level is read once.
void overlapping_levels(ChunkWriter& w, int levels) {
    if (levels == 0) return;
    const size_t mesh = w.mark();
    w.begin(0x3D3D);
    // The level number becomes the x of the triangle, so the outermost of 40 levels gives 40000
    // and the innermost 1000, and the order in which the levels were read can be checked.
    add_mesh(w, "box", triangle(static_cast<float>(levels)), one_face);
    w.begin(0x4000);
    w.str("cam");
    w.begin(0x4700);
    for (int i = 0; i < 8; ++i) w.f32(1.0f);
    w.end();
    // Taken before the next level is written. This is where the Object Mesh is going to claim to
    // end, although its bytes in the file go on through all the inner levels.
    const size_t mesh_end = w.mark();
    overlapping_levels(w, levels - 1);
    // The two calls close the chunks in the reverse order of their begin: first the camera's block
    // with its far too long length, then the Object Mesh. The Object Mesh gets its full measured
    // length here, which the next line replaces with the short one.
    w.end(0x7FFFFFF0);
    w.end();
    w.set_length(mesh, static_cast<uint32_t>(mesh_end - mesh));
}

// Because each Object Mesh claims to end before the next level starts, the walk meets the 40
// levels as neighbours inside Main. Doubling the work at each level would mean about 2 to the
// power 40 walks, so a walk without the cut would not finish at all. The level count has to stay
// small enough for 40 objects and 120 nodes to fit their tables.
TEST(SceneWalk, AChunkIsCutAtItsParentsEndSoOverlapsAreReadOnce) {
    ChunkWriter w;
    w.begin(0x4D4D);
    overlapping_levels(w, 40);
    w.end();
    load(w, "overlaps.3ds");
    EXPECT_EQ(object_count, 40);
    // Each level gives three node numbers: one for the mesh and two for the camera.
    EXPECT_EQ(node_count, 120);
    EXPECT_FLOAT_EQ(scene_vertices[0].x, 40000.0f);
    EXPECT_FLOAT_EQ(scene_vertices[39 * 3].x, 1000.0f);
}

// Fixes two points of the nesting rule: ten containers inside each other are still read, and
// 300,000 are not. A reader that made one nested call per level with no limit would be likely to
// run out of stack on the second half of this file.
TEST(SceneWalk, ContainersNestedTooDeepAreNotRead) {
    ChunkWriter w;
    for (int i = 0; i < 10; ++i) w.begin(0x4D4D);
    add_mesh(w, "shallow", triangle(0), one_face);
    for (int i = 0; i < 10; ++i) w.end();
    // A new top-level chunk after the ten Mains are closed, so the deep nest is reached by the
    // ordinary walk and is not hidden behind the shallow one.
    w.begin(0x3D3D);
    for (int i = 0; i < 300000; ++i) w.begin(0x3D3D);
    add_mesh(w, "deep", triangle(5), one_face);
    for (int i = 0; i < 300000; ++i) w.end();
    w.end();
    load(w, "deep.3ds");
    // Only "shallow" was read. Its triangle starts at x = 0, where the deep one would give 5000.
    ASSERT_EQ(object_count, 1);
    EXPECT_FLOAT_EQ(scene_vertices[0].x, 0.0f);
}

// Handlers that keep nothing read their fields and leave the model as it was; "Vertex flag
// list" has a handler, so nothing inside it is walked.
TEST(SceneWalk, HandlersThatKeepNothingLeaveTheModelAlone) {
    ChunkWriter w;
    w.begin(0x4D4D);
    w.begin(0x3D3D);
    // A whole material with a name, colours and a texture file name. The strings and floats are of
    // different lengths, so a handler that stopped at the wrong byte would upset the sections
    // after it.
    w.begin(0xAFFF);
    w.begin(0xA000);
    w.str("stone");
    w.end();
    w.begin(0xA010);
    w.chunk(0x0011, {10, 20, 30});
    w.end();
    w.begin(0xA020);
    w.begin(0x0010);
    w.f32(0.5f);
    w.f32(0.5f);
    w.f32(0.5f);
    w.end();
    w.end();
    w.begin(0xA200);
    w.begin(0xA300);
    w.str("stone.gif");
    w.end();
    w.end();
    w.end();
    w.begin(0x4000);
    w.str("box");
    w.begin(0x4100);
    w.begin(0x4110);
    w.u16(3);
    // Nine values from 0 to 8 make three vertices; the last starts with 6, hence the 6000 expected
    // below.
    for (int i = 0; i < 9; ++i) w.f32(static_cast<float>(i));
    w.end();
    w.begin(0x4111);  // its handler reads nothing: the vertex list inside is not a sub-chunk
    w.begin(0x4110);
    w.u16(1);
    w.f32(5.0f);
    w.f32(5.0f);
    w.f32(5.0f);
    w.end();
    w.end();
    w.begin(0x4160);
    for (int i = 0; i < 12; ++i) w.f32(1.0f);
    w.end();
    w.chunk(0x4165, {3});
    w.chunk(0x4170, std::vector<uint8_t>(20, 1));
    w.begin(0x4120);
    w.u16(1);
    for (uint16_t v : {0, 1, 2, 0}) w.u16(v);
    // Sub-chunks of the face list follow directly after its one four-word entry. They are found
    // only if exactly that many entries were read first.
    w.begin(0x4130);
    w.str("stone");
    w.u16(1);
    w.u16(0);
    w.end();
    w.begin(0x4150);
    w.u32(1);
    w.end();
    w.end();
    w.end();
    w.end();
    w.begin(0x4000);
    w.str("spot");
    w.begin(0x4600);
    // The light's position, which becomes the fourth vertex of the scene. The chunk nested after
    // it adds five floats that must not change the position.
    w.f32(1.0f);
    w.f32(2.0f);
    w.f32(3.0f);
    w.begin(0x4610);
    for (int i = 0; i < 5; ++i) w.f32(1.0f);
    w.end();
    w.end();
    w.end();
    w.chunk(0x7001, {1, 2, 3, 4});
    w.end();
    w.begin(0xB000);
    add_frames(w, 0, 50);
    w.begin(0xB002);
    w.begin(0xB030);
    // Node number 0 is the mesh and, in the second node chunk below, number 1 is the light:
    // numbers follow the order in which the objects stand in the file. The camera-free scene has
    // no others.
    w.u16(0);
    w.end();
    w.begin(0xB010);
    w.str("box");
    w.u16(0);
    w.u16(0);
    w.u16(0xFFFF);
    w.end();
    w.begin(0xB013);
    w.f32(1.0f);
    w.f32(1.0f);
    w.f32(1.0f);
    w.end();
    // The two keys carry different flag words. The second is still expected at frame 20 with the
    // value 2, 2, 2, so whatever the flags bring with them must be stepped over by the right
    // amount.
    add_position_keys(w, {{0, {1, 1, 1}, 0x0003}, {20, {2, 2, 2}, 0x8000}});
    // Seven words stand before the keys of a track, with the number of keys in the sixth. The
    // tracks below are written by hand because only their reading, not their content, is under
    // test.
    auto track_header = [&](uint16_t n) {
        for (int i = 0; i < 5; ++i) w.u16(0);
        w.u16(n);
        w.u16(0);
    };
    w.begin(0xB021);
    track_header(1);
    // One rotation key: three words, of which the last is the flags, then one extra float because
    // a flag bit is set, then the four floats of the rotation itself.
    w.u16(0);
    w.u16(0);
    w.u16(0x0001);
    w.f32(0.5f);
    for (int i = 0; i < 4; ++i) w.f32(0.0f);
    w.end();
    w.begin(0xB022);
    track_header(1);
    w.u16(0);
    w.u16(0);
    w.u16(0);
    for (int i = 0; i < 3; ++i) w.f32(1.0f);
    w.end();
    w.begin(0xB026);
    track_header(1);
    w.u16(0);
    w.u16(0);
    w.u16(0);
    w.str("other");
    w.end();
    w.begin(0xB029);
    track_header(2);
    // Two keys of three words each and no values after them, unlike the tracks above.
    for (int i = 0; i < 6; ++i) w.u16(static_cast<uint16_t>(i));
    w.end();
    w.end();
    w.begin(0xB005);
    w.begin(0xB030);
    w.u16(1);
    w.end();
    // Both of these light tracks hold one key with a single float. They come before the position
    // keys, so reading them to the wrong length would spoil the position checked below.
    for (uint16_t id : {0xB023, 0xB024}) {
        w.begin(id);
        track_header(1);
        w.u16(0);
        w.u16(0);
        w.u16(0);
        w.f32(45.0f);
        w.end();
    }
    add_position_keys(w, {{0, {7, 8, 9}}});
    w.end();
    w.end();
    w.end();
    load(w, "keep_nothing.3ds");

    EXPECT_EQ(object_count, 1);
    // Three from the mesh and one from the light. The vertex inside the flag list would make it
    // five.
    EXPECT_EQ(total_vertices, 4);
    EXPECT_EQ(total_faces, 2);
    EXPECT_FLOAT_EQ(scene_vertices[2].x, 6000.0f);
    EXPECT_FLOAT_EQ(scene_vertices[3].x, 1000.0f);  // the light, not the flag list's vertex
    EXPECT_EQ(object_name(0), "box");
    ASSERT_EQ(object_last_key[0], 1);
    EXPECT_EQ(object_tracks[0][1].frame, 20);
    EXPECT_FLOAT_EQ(object_tracks[0][1].value.z, 2.0f);
    // One position key, so the last index is 0. An untouched track would also show 0, which is why
    // the key's value is checked next.
    ASSERT_EQ(light_last_key[0], 0);
    EXPECT_FLOAT_EQ(light_tracks[0][0].value.z, 9.0f);
    EXPECT_EQ(first_frame, 0);
    EXPECT_FLOAT_EQ(frame_span, 50.0f);
}

// ---- What the handlers fill ----------------------------------------------------------------

TEST(SceneReader, AMeshWithoutAFaceListLeavesItsVerticesAndItsSlotToTheNext) {
    ChunkWriter w = scene_file(
        [](ChunkWriter& w) {
            // The last argument leaves out the face list. It is the face list that completes an
            // object, so "a" stores three vertices and takes a node number, but its object slot
            // stays free for "b".
            add_mesh(w, "a", triangle(0), {}, {}, false);
            add_mesh(w, "b", {{5, 0, 0}, {6, 0, 0}, {5, 1, 0}, {6, 1, 0}}, {{0, 1, 2}, {1, 3, 2}});
        },
        [](ChunkWriter& w) {
            add_node(w, 0xB002, 0, "aa", {{0, {1, 1, 1}}});
            add_node(w, 0xB002, 1, "bb", {{0, {2, 2, 2}}, {5, {3, 3, 3}}});
        });
    load(w, "no_faces.3ds");

    EXPECT_EQ(total_vertices, 7);
    ASSERT_EQ(object_count, 1);
    const SceneObject& b = scene_objects[0];
    EXPECT_EQ(b.first_vertex, 3);
    // Counts b's four vertices only. The three that "a" left at the front of the table belong to
    // no object, although the total of 7 includes them.
    EXPECT_EQ(b.vertex_count, 4);
    EXPECT_EQ(b.end_vertex, 7);
    EXPECT_EQ(b.first_face, 0);
    EXPECT_EQ(b.face_count, 2);
    // Corner 1 of b's second face {1, 3, 2} is 3 in the file, and b's first vertex is 3, so the
    // table holds 6.
    EXPECT_EQ(scene_faces[1].v[1], 6);
    EXPECT_FLOAT_EQ(scene_vertices[0].x, 0.0f);
    EXPECT_FLOAT_EQ(scene_vertices[3].x, 5000.0f);
    ASSERT_EQ(node_count, 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(scene_nodes[i].kind, NODE_MESH);
        // Both node numbers lead to object 0: "a" was given the slot's index when it was met, and
        // "b" then filled that same slot.
        EXPECT_EQ(scene_nodes[i].index, 0);
    }
    EXPECT_EQ(object_name(0), "bb");  // the later node wrote last
    EXPECT_EQ(object_last_key[0], 1);
    // The mean of the object's own vertices after scaling: x is 5, 6, 5, 6 and averages 5500, y is
    // 0, 0, 1, 1 and averages 500. Counting a's vertices would pull both down.
    EXPECT_FLOAT_EQ(b.centre.x, 5500.0f);
    EXPECT_FLOAT_EQ(b.centre.y, 500.0f);
}

// A last key of -1 means a track that was present but empty, while 0 means either one key or no
// track read at all. Code that loops up to the last key then runs no step for the empty track.
TEST(SceneReader, APositionTrackOfNoKeysHasLastKeyMinusOne) {
    ChunkWriter w = scene_file(
        [](ChunkWriter& w) {
            add_mesh(w, "a", triangle(0), one_face);
            add_mesh(w, "b", triangle(1), one_face);
            add_camera(w, "cam");
        },
        [](ChunkWriter& w) {
            add_node(w, 0xB002, 0, "a", {});
            add_node(w, 0xB002, 1, "b", {{0, {1, 1, 1}}, {1, {1, 1, 1}}, {2, {1, 1, 1}}});
        });
    // Values that no part of this file would produce, so that the zeros expected after the load
    // can only come from the reset and not from an earlier test.
    camera_last_key = 7;
    target_last_key = 7;
    load(w, "zero_keys.3ds");
    EXPECT_EQ(object_last_key[0], -1);
    EXPECT_EQ(object_last_key[1], 2);
    EXPECT_EQ(camera_last_key, 0);  // never filled: reset to 0
    EXPECT_EQ(target_last_key, 0);
    // Objects 0 and 1 were filled by their nodes. The rest of the table, beyond the object count,
    // is reset too.
    for (int i = 2; i < MAX_OBJECTS; ++i) EXPECT_EQ(object_last_key[i], 0);
}

TEST(SceneReader, FacesTakeTheObjectIndexModSixAsTheirPage) {
    ChunkWriter w = scene_file(
        [](ChunkWriter& w) {
            for (int i = 0; i < 7; ++i) {
                add_mesh(w, numbered("m", i), triangle(static_cast<float>(i)), {{0, 1, 2}, {2, 1, 0}});
                // The light stands after the fourth mesh. It takes a face but no object index, so
                // the pages of the meshes after it must go on 4, 5, 0 without a gap.
                if (i == 3) add_light(w, "lamp", {0, 0, 0});
            }
        },
        no_nodes);
    load(w, "pages.3ds");
    ASSERT_EQ(object_count, 7);
    // The seventh mesh has index 6, and 6 mod 6 starts again at page 0.
    const uint8_t expected[7] = {0, 1, 2, 3, 4, 5, 0};
    for (int i = 0; i < 7; ++i)
        for (int f = scene_objects[i].first_face; f < scene_objects[i].end_face; ++f)
            EXPECT_EQ(scene_faces[f].page, expected[i]) << "object " << i;
    // Four meshes of two faces come before the light and fill faces 0 to 7, so its face is number
    // 8.
    EXPECT_EQ(scene_faces[8].kind, FACE_LIGHT);
    EXPECT_EQ(scene_faces[8].page, 0);
}

// A mesh "broken" of three vertices, three mapping entries and one face, where the list with id
// `lying` counts 0xFFFF entries (its chunk holds only its own).
void add_mesh_with_a_lying_count(ChunkWriter& w, uint16_t lying) {
    // Writes the true count for each list except the chosen one. The chunk lengths stay correct,
    // so the end of the chunk is the only sign of how many entries there really are.
    auto count = [&](uint16_t id, uint16_t real) { w.u16(id == lying ? 0xFFFF : real); };
    w.begin(0x4000);
    w.str("broken");
    w.begin(0x4100);
    w.begin(0x4110);
    count(0x4110, 3);
    for (const FixturePoint& p : triangle(0)) {
        w.f32(p.x);
        w.f32(p.y);
        w.f32(p.z);
    }
    w.end();
    w.begin(0x4140);
    count(0x4140, 3);
    // All three entries map to half and a quarter of the page, 160 and 50, which differ from the
    // 80 and 150 of the mesh that follows.
    for (int i = 0; i < 3; ++i) {
        w.f32(0.5f);
        w.f32(0.25f);
    }
    w.end();
    w.begin(0x4120);
    count(0x4120, 1);
    for (uint16_t v : {0, 1, 2, 7}) w.u16(v);
    w.end();
    w.end();
    w.end();
}

// A vertex, mapping or face list whose count runs past its chunk's end takes the entries its chunk
// holds; the chunks after it are read as chunks (they used to be read as entries: the next mesh
// disappeared and the rest of the file became faces).
TEST(SceneReader, ACountedListTakesOnlyTheEntriesItsChunkHolds) {
    // One pass for each kind of list, with the same expectations: a false count must leave no
    // trace in the model, whichever list it stands in. The trace adds the chunk id to any failure.
    for (uint16_t lying : {0x4110, 0x4140, 0x4120}) {
        SCOPED_TRACE(lying);
        ChunkWriter w = scene_file(
            [&](ChunkWriter& w) {
                add_mesh_with_a_lying_count(w, lying);
                add_mesh(w, "duck1", triangle(10), one_face, {{0.25f, 0.75f}, {0.25f, 0.75f}, {0.25f, 0.75f}});
                add_light(w, "lamp", {1, 2, 3});
            },
            [](ChunkWriter& w) {
                add_node(w, 0xB002, 0, "broken", {{0, {1, 1, 1}}});
                add_node(w, 0xB002, 1, "duck1", {{0, {2, 2, 2}}, {5, {3, 3, 3}}});
            });
        // A marker that wrapped and scaled mapping cannot give, since that is never negative.
        // Entries still holding it after the load were not written.
        for (MapCoord& m : map_coords) m = {-7, -7};
        load(w, "lying_count.3ds");

        ASSERT_EQ(object_count, 2);
        // Three vertices for each mesh and one for the light. Likewise the three faces are one for
        // each mesh and one for the light.
        EXPECT_EQ(total_vertices, 7);
        EXPECT_EQ(total_faces, 3);
        EXPECT_EQ(light_count, 1);
        EXPECT_EQ(node_count, 3);
        const SceneObject& broken = scene_objects[0];
        EXPECT_EQ(broken.vertex_count, 3);
        EXPECT_EQ(broken.face_count, 1);
        EXPECT_EQ(scene_faces[0].v[2], 2);
        const SceneObject& duck = scene_objects[1];
        EXPECT_EQ(object_name(1), "duck1");
        EXPECT_EQ(duck.first_vertex, 3);
        EXPECT_EQ(duck.vertex_count, 3);
        EXPECT_EQ(duck.first_face, 1);
        EXPECT_EQ(duck.face_count, 1);
        // Index 0 in the second mesh is vertex 3 of the table, so the offset came from the entries
        // really stored and not from the count of 0xFFFF.
        EXPECT_EQ(scene_faces[1].v[0], 3);
        EXPECT_FLOAT_EQ(scene_vertices[3].x, 10000.0f);
        EXPECT_EQ(object_last_key[1], 1);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(map_coords[i].u, 160) << i;
            EXPECT_EQ(map_coords[i].v, 50) << i;
            EXPECT_EQ(map_coords[3 + i].u, 80) << i;
            EXPECT_EQ(map_coords[3 + i].v, 150) << i;
        }
        EXPECT_EQ(map_coords[6].u, -7);  // the light's vertex has no mapping
    }
}

// A pair of mapping values as written in the file and the texel position expected for it on a page
// 320 wide and 200 high.
struct MappingCase {
    float u, v;
    int16_t expected_u, expected_v;
};

TEST(SceneReader, MappingValuesWrapIntoTheUnitRangeAndScaleToThePage) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Values above 1 lose whole units and values below 0 gain them: -0.25 becomes 0.75, giving 240
    // and 150. Exactly 1 stays, so 3 ends at 1 and gives 320, while -1 ends at 0. The product is
    // cut, not rounded: 0.999 * 320 = 319.68 gives 319. Infinities and NaN give 0. At 1e30 taking
    // away 1 changes nothing in a float, so repeated subtraction would never end there.
    const MappingCase cases[] = {
        {1.0f, 1.0f, 320, 200},     {-0.25f, -0.25f, 240, 150}, {0.0f, 0.0f, 0, 0},
        {0.5f, 0.25f, 160, 50},     {2.5f, 1.75f, 160, 150},    {-1.0f, -3.0f, 0, 0},
        {3.0f, -0.5f, 320, 100},    {0.999f, 0.001f, 319, 0},   {inf, -inf, 0, 0},
        {nan, 0.5f, 0, 100},        {1e30f, -1e30f, 320, 0},    {12345.5f, -9876.25f, 160, 150},
    };
    Points vertices;
    std::vector<std::array<float, 2>> mapping;
    // Each case needs a vertex of its own, as mapping entries are matched to vertices by position
    // in the list. Where the vertices lie does not matter here.
    for (const MappingCase& c : cases) {
        vertices.push_back({0, 0, 0});
        mapping.push_back({c.u, c.v});
    }
    ChunkWriter w = scene_file(
        [&](ChunkWriter& w) {
            // Takes vertices 0 to 2, so the cases start at 3 and a reader that stored each mesh's
            // mapping from the start of the table would be caught.
            add_mesh(w, "lead", triangle(0), one_face, {{0.1f, 0.1f}, {0.1f, 0.1f}, {0.1f, 0.1f}});
            add_mesh(w, "mapped", vertices, one_face, mapping);
        },
        no_nodes);
    load(w, "mapping.3ds");
    ASSERT_EQ(scene_objects[1].first_vertex, 3);
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(map_coords[3 + i].u, cases[i].expected_u) << "u = " << cases[i].u;
        EXPECT_EQ(map_coords[3 + i].v, cases[i].expected_v) << "v = " << cases[i].v;
    }
    // The lead mesh's 0.1 scaled by 320 and by 200. Its entries must still stand after the second
    // mesh's mapping was stored.
    EXPECT_EQ(map_coords[0].u, 32);
    EXPECT_EQ(map_coords[2].v, 20);
}

// Objects, lights and nodes are numbered separately but share the vertex and face tables in file
// order. Here vertices 0 to 2 are a's, 3 is the lamp and 4 to 6 are b's; face 0 is a's, 1 the
// lamp's, and 2 and 3 are b's.
TEST(SceneReader, ALightBetweenTwoMeshesAddsOneVertexAndOneFaceBetweenTheirRanges) {
    ChunkWriter w = scene_file(
        [](ChunkWriter& w) {
            add_mesh(w, "a", triangle(0), one_face);
            add_light(w, "lamp", {4, 5, 6});
            add_mesh(w, "b", triangle(10), {{0, 1, 2}, {2, 1, 0}});
        },
        [](ChunkWriter& w) {
            add_node(w, 0xB002, 0, "a", {{0, {0, 0, 0}}});
            add_node(w, 0xB005, 1, "lamp", {{0, {4, 5, 6}}, {30, {7, 8, 9}}});
            add_node(w, 0xB002, 2, "b", {{0, {1, 0, 0}}});
        });
    load(w, "light.3ds");

    EXPECT_EQ(total_vertices, 7);
    EXPECT_EQ(total_faces, 4);
    ASSERT_EQ(light_count, 1);
    EXPECT_EQ(light_vertex[0], 3);
    EXPECT_FLOAT_EQ(scene_vertices[3].x, 4000.0f);
    EXPECT_FLOAT_EQ(scene_vertices[3].z, 6000.0f);
    const SceneFace& lamp = scene_faces[1];
    EXPECT_EQ(lamp.kind, FACE_LIGHT);
    // A light is one point, so its face names the same vertex at all three corners.
    EXPECT_EQ(lamp.v[0], 3);
    EXPECT_EQ(lamp.v[1], 3);
    EXPECT_EQ(lamp.v[2], 3);
    EXPECT_EQ(lamp.page, 0);
    ASSERT_EQ(object_count, 2);
    EXPECT_EQ(scene_objects[1].first_vertex, 4);
    EXPECT_EQ(scene_objects[1].first_face, 2);
    EXPECT_EQ(scene_faces[2].v[0], 4);
    // The second face of b is {2, 1, 0}: corner 0 is 2 in the file plus b's first vertex, 4.
    EXPECT_EQ(scene_faces[3].v[0], 6);
    // The one added is the light's vertex, which lies in no object's range. A loop over the
    // objects therefore does not touch it.
    EXPECT_EQ(scene_objects[0].vertex_count + scene_objects[1].vertex_count + 1, total_vertices);
    ASSERT_EQ(node_count, 3);
    EXPECT_EQ(scene_nodes[1].kind, NODE_LIGHT);
    // The index counts within the kind: node 1 is the first light, hence 0, while node 2 is object
    // 1.
    EXPECT_EQ(scene_nodes[1].index, 0);
    ASSERT_EQ(light_last_key[0], 1);
    EXPECT_EQ(light_tracks[0][1].frame, 30);
    EXPECT_FLOAT_EQ(light_tracks[0][1].value.x, 7.0f);  // keys are kept in file units
    EXPECT_EQ(object_name(1), "b");
}

// A camera takes two node numbers: the first drives the point looked at, the second the eye.
TEST(SceneReader, ACamerasFirstNodeDrivesTheTargetAndItsSecondTheEye) {
    ChunkWriter w = scene_file(
        [](ChunkWriter& w) {
            add_mesh(w, "a", triangle(0), one_face);
            add_camera(w, "Camera01");
        },
        [](ChunkWriter& w) {
            // Both numbers have bits above the low 16. Only the low halves count: 5 and 0x65 =
            // 101, giving a first frame of 5 and a span of 96.
            add_frames(w, 0x10005, 0x10065);
            add_node(w, 0xB002, 0, "a", {{0, {0, 0, 0}}});
            add_node(w, 0xB003, 1, "Camera01", {{5, {1, 2, 3}}, {50, {4, 5, 6}}});
            // The names cross over: the keys of the node called "Camera01.Target" are the ones
            // expected in camera_track. The two tracks get two and three keys so that a swap is
            // seen in the last-key values as well.
            add_node(w, 0xB004, 2, "Camera01.Target", {{5, {7, 8, 9}}, {60, {10, 11, 12}}, {100, {13, 14, 15}}});
        });
    load(w, "camera.3ds");

    ASSERT_EQ(node_count, 3);
    EXPECT_EQ(scene_nodes[1].kind, NODE_TARGET);
    EXPECT_EQ(scene_nodes[2].kind, NODE_CAMERA);
    ASSERT_EQ(target_last_key, 1);
    EXPECT_EQ(target_track[1].frame, 50);
    EXPECT_FLOAT_EQ(target_track[1].value.x, 4.0f);
    ASSERT_EQ(camera_last_key, 2);
    EXPECT_EQ(camera_track[2].frame, 100);
    EXPECT_FLOAT_EQ(camera_track[2].value.z, 15.0f);
    EXPECT_EQ(object_name(0), "a");  // camera nodes keep no name
    EXPECT_EQ(first_frame, 5);
    EXPECT_FLOAT_EQ(frame_span, 96.0f);
    const TrackKey& k = camera_track[0];
    // The fixture's keys carry none of these spline terms, so each must be stored as 0 and not
    // keep what an earlier load left in the same key.
    for (float f : {k.tangent_in.x, k.tangent_out.z, k.tension, k.continuity, k.bias, k.ease_to, k.ease_from})
        EXPECT_EQ(f, 0.0f);
}

// The span may be negative. From 100 to 40 it is -60; it is neither cut to 0 nor wrapped to a
// large unsigned number.
TEST(SceneReader, TheFrameSpanIsTheDifferenceOfTheLow16Bits) {
    ChunkWriter w = scene_file([](ChunkWriter& w) { add_mesh(w, "a", triangle(0), one_face); },
                               [](ChunkWriter& w) { add_frames(w, 100, 40); });
    load(w, "frames.3ds");
    EXPECT_EQ(first_frame, 100);
    EXPECT_FLOAT_EQ(frame_span, -60.0f);
}

// A load resets the counts and the last-key values but does not clear the tables. Whoever reads
// the model must therefore stay within the counts, since the entries beyond them look like valid
// data.
TEST(SceneReader, TheSecondLoadLeavesTheFirstScenesDataBeyondTheNewCounts) {
    ChunkWriter first = scene_file(
        [](ChunkWriter& w) {
            add_mesh(w, "first", {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}}, {{0, 1, 2}, {1, 2, 3}},
                     {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}});
            add_mesh(w, "second", triangle(7), one_face, {{0.25f, 0.25f}, {0.25f, 0.25f}, {0.25f, 0.25f}});
            add_light(w, "lamp", {9, 9, 9});
        },
        [](ChunkWriter& w) {
            add_node(w, 0xB002, 0, "first", {{0, {1, 0, 0}}, {10, {2, 0, 0}}});
            add_node(w, 0xB002, 1, "second", {{0, {3, 0, 0}}, {10, {4, 0, 0}}, {20, {5, 0, 0}}});
            add_node(w, 0xB005, 2, "lamp", {{0, {6, 0, 0}}, {10, {7, 0, 0}}});
        });
    load(first, "first.3ds");
    // Four vertices of "first", three of "second" and the light. The second load overwrites only
    // vertices 0 to 2, so 3 to 7 keep these values.
    ASSERT_EQ(total_vertices, 8);

    ChunkWriter second = scene_file([](ChunkWriter& w) { add_mesh(w, "x", triangle(50), one_face); }, no_nodes);
    load(second, "second.3ds");

    EXPECT_EQ(object_count, 1);
    EXPECT_EQ(total_vertices, 3);
    EXPECT_EQ(total_faces, 1);
    EXPECT_EQ(light_count, 0);
    EXPECT_EQ(node_count, 1);
    EXPECT_FLOAT_EQ(scene_vertices[0].x, 50000.0f);
    EXPECT_FLOAT_EQ(scene_vertices[3].x, 4000.0f);   // the first scene's
    EXPECT_FLOAT_EQ(scene_vertices[4].x, 7000.0f);
    EXPECT_FLOAT_EQ(scene_vertices[7].x, 9000.0f);   // its light
    // The second face of "first", {1, 2, 3}. The new scene has a single face and overwrites only
    // face 0.
    EXPECT_EQ(scene_faces[1].v[2], 3);
    EXPECT_EQ(scene_faces[3].kind, FACE_LIGHT);
    EXPECT_EQ(map_coords[0].u, 160);  // no mapping in the second file
    EXPECT_EQ(map_coords[4].u, 80);
    EXPECT_EQ(object_name(0), "first");  // no node names the new object
    EXPECT_EQ(object_name(1), "second");
    EXPECT_EQ(scene_objects[1].first_vertex, 4);
    // The last keys go back to 0 although the keys themselves stay, as the two track checks
    // further down show.
    EXPECT_EQ(object_last_key[0], 0);
    EXPECT_EQ(object_last_key[1], 0);
    EXPECT_EQ(light_last_key[0], 0);
    EXPECT_FLOAT_EQ(object_tracks[1][2].value.x, 5.0f);
    EXPECT_FLOAT_EQ(light_tracks[0][1].value.x, 7.0f);
    EXPECT_EQ(scene_nodes[2].kind, NODE_LIGHT);
}

// ---- Capacities: what does not fit is dropped and the reader goes on ------------------------

TEST(SceneCapacity, MeshesBeyondMaxObjectsKeepTheirVerticesAndTheirNodeNumbers) {
    const int meshes = MAX_OBJECTS + 2;
    ChunkWriter w = scene_file(
        [&](ChunkWriter& w) {
            for (int i = 0; i < meshes; ++i) add_mesh(w, "m", triangle(static_cast<float>(i)), one_face);
            add_light(w, "lamp", {1, 2, 3});
        },
        [&](ChunkWriter& w) {
            for (int i = 0; i < meshes; ++i)
                add_node(w, 0xB002, static_cast<uint16_t>(i), numbered("m", i),
                         {{0, {static_cast<float>(i), 0, 0}}, {1, {0, 0, 0}}});
            add_node(w, 0xB005, meshes, "lamp", {{0, {1, 2, 3}}, {9, {3, 2, 1}}});
        });
    load(w, "many_objects.3ds");

    EXPECT_EQ(object_count, MAX_OBJECTS);
    EXPECT_EQ(total_vertices, 3 * meshes + 1);
    // One face for each object kept, plus the light's. The two dropped meshes add none.
    EXPECT_EQ(total_faces, MAX_OBJECTS + 1);
    // The first vertex of the first mesh without an object: it is in the table at the place it
    // would have had anyway.
    EXPECT_FLOAT_EQ(scene_vertices[3 * MAX_OBJECTS].x, 1000.0f * MAX_OBJECTS);
    ASSERT_EQ(node_count, meshes + 1);
    EXPECT_EQ(scene_nodes[MAX_OBJECTS].kind, NODE_NONE);
    EXPECT_EQ(scene_nodes[MAX_OBJECTS + 1].kind, NODE_NONE);
    EXPECT_EQ(object_name(MAX_OBJECTS - 1), numbered("m", MAX_OBJECTS - 1));
    EXPECT_FLOAT_EQ(object_tracks[MAX_OBJECTS - 1][0].value.x, MAX_OBJECTS - 1.0f);
    ASSERT_EQ(light_count, 1);
    EXPECT_EQ(scene_nodes[meshes].kind, NODE_LIGHT);
    EXPECT_EQ(light_last_key[0], 1);
    EXPECT_EQ(light_tracks[0][1].frame, 9);
}

TEST(SceneCapacity, VerticesBeyondTheTableAreDroppedWithTheFacesAndMappingThatNameThem) {
    // Leaves room for exactly 1000 more vertices, so the next mesh of 2000 is cut in the middle.
    Points big(MAX_VERTICES - 1000, {1, 1, 1});
    Points tail(2000, {2, 2, 2});
    ChunkWriter w = scene_file(
        [&](ChunkWriter& w) {
            add_mesh(w, "big", big, one_face, std::vector<std::array<float, 2>>(big.size(), {0.5f, 0.5f}));
            // The mesh keeps its vertices 0 to 999. The second face names 1000, the first one
            // dropped, and the third names 1999, so both go as whole faces; the first and last use
            // only kept vertices.
            add_mesh(w, "tail", tail, {{0, 1, 2}, {998, 999, 1000}, {1999, 0, 1}, {3, 4, 5}},
                     std::vector<std::array<float, 2>>(tail.size(), {0.25f, 0.25f}));
            add_light(w, "lamp", {1, 1, 1});
            add_mesh(w, "after", triangle(0), one_face);
        },
        [](ChunkWriter& w) { add_node(w, 0xB002, 3, "after", {{0, {1, 1, 1}}, {2, {2, 2, 2}}}); });
    for (MapCoord& m : map_coords) m = {-7, -7};
    load(w, "many_vertices.3ds");

    EXPECT_EQ(total_vertices, MAX_VERTICES);
    ASSERT_EQ(object_count, 3);
    const SceneObject& t = scene_objects[1];
    EXPECT_EQ(t.first_vertex, MAX_VERTICES - 1000);
    EXPECT_EQ(t.vertex_count, 1000);
    EXPECT_EQ(t.end_vertex, MAX_VERTICES);
    EXPECT_EQ(t.face_count, 2);  // {0,1,2} and {3,4,5}
    EXPECT_EQ(scene_faces[t.first_face + 1].v[0], MAX_VERTICES - 1000 + 3);
    // The last entry of the big mesh and, next to it, the first of the cut one: 0.5 * 320 = 160
    // and 0.25 * 320 = 80. The boundary lies exactly where the vertices' boundary lies.
    EXPECT_EQ(map_coords[MAX_VERTICES - 1001].u, 160);  // the big mesh's own mapping
    EXPECT_EQ(map_coords[MAX_VERTICES - 1000].u, 80);
    EXPECT_EQ(map_coords[MAX_VERTICES - 1].v, 50);
    // A light needs a vertex and the table is full, so it is dropped, but it still uses up node
    // number 2.
    EXPECT_EQ(light_count, 0);
    EXPECT_EQ(scene_nodes[2].kind, NODE_NONE);
    // A mesh with no room for any vertex still takes an object slot, empty, and can be named and
    // moved by its node.
    EXPECT_EQ(scene_objects[2].vertex_count, 0);
    EXPECT_EQ(scene_objects[2].face_count, 0);
    EXPECT_EQ(object_name(2), "after");  // node 3 still finds its mesh
    EXPECT_EQ(object_last_key[2], 1);
    // No face kept may name a vertex outside the table, whichever mesh it came from.
    for (int f = 0; f < total_faces; ++f)
        for (int k = 0; k < 3; ++k) ASSERT_LT(scene_faces[f].v[k], MAX_VERTICES);
}

// Leaves one free face for a mesh that has three. Only the first of them is kept, and the light
// after it finds no room.
TEST(SceneCapacity, FacesBeyondTheTableAreDropped) {
    const Faces many(MAX_FACES - 1, {0, 1, 2});
    ChunkWriter w = scene_file(
        [&](ChunkWriter& w) {
            add_mesh(w, "big", triangle(0), many);
            add_mesh(w, "tail", triangle(1), {{0, 1, 2}, {1, 2, 0}, {2, 0, 1}});
            add_light(w, "lamp", {1, 1, 1});
        },
        no_nodes);
    load(w, "many_faces.3ds");
    EXPECT_EQ(total_faces, MAX_FACES);
    EXPECT_EQ(last_face, MAX_FACES - 1);
    ASSERT_EQ(object_count, 2);
    EXPECT_EQ(scene_objects[1].face_count, 1);
    EXPECT_EQ(scene_objects[1].end_face, MAX_FACES);
    EXPECT_EQ(light_count, 0);
    // The two meshes' vertices and no more: a light whose face does not fit leaves no vertex
    // behind either.
    EXPECT_EQ(total_vertices, 6);
    EXPECT_EQ(scene_nodes[2].kind, NODE_NONE);
}

TEST(SceneCapacity, LightsBeyondMaxLightsAreDroppedAndLaterNodesStillFindTheirEntries) {
    ChunkWriter w = scene_file(
        [](ChunkWriter& w) {
            // The bound is inclusive, so this writes one light more than fits. Node MAX_LIGHTS is
            // the dropped one and the mesh is node MAX_LIGHTS + 1.
            for (int i = 0; i <= MAX_LIGHTS; ++i) add_light(w, "l", {static_cast<float>(i), 0, 0});
            add_mesh(w, "after", triangle(0), one_face);
        },
        [](ChunkWriter& w) {
            add_node(w, 0xB005, MAX_LIGHTS - 1, "l", {{0, {1, 0, 0}}, {4, {2, 0, 0}}});
            // Keys for the dropped light. They must be read past without landing in another
            // light's track.
            add_node(w, 0xB005, MAX_LIGHTS, "l", {{0, {9, 9, 9}}});
            add_node(w, 0xB002, MAX_LIGHTS + 1, "after", {{0, {1, 1, 1}}, {2, {2, 2, 2}}, {3, {3, 3, 3}}});
        });
    load(w, "many_lights.3ds");
    EXPECT_EQ(light_count, MAX_LIGHTS);
    // One vertex for each light kept and three for the mesh. The dropped light leaves none, so the
    // mesh starts at vertex MAX_LIGHTS.
    EXPECT_EQ(total_vertices, MAX_LIGHTS + 3);
    EXPECT_EQ(total_faces, MAX_LIGHTS + 1);
    EXPECT_EQ(scene_nodes[MAX_LIGHTS].kind, NODE_NONE);
    EXPECT_EQ(light_last_key[MAX_LIGHTS - 1], 1);
    EXPECT_FLOAT_EQ(light_tracks[MAX_LIGHTS - 1][1].value.x, 2.0f);
    ASSERT_EQ(object_count, 1);
    EXPECT_EQ(scene_objects[0].first_vertex, MAX_LIGHTS);
    EXPECT_EQ(object_name(0), "after");
    EXPECT_EQ(object_last_key[0], 2);
}

TEST(SceneCapacity, KeysBeyondMaxKeysAreDropped) {
    std::vector<FixtureKey> keys;
    // Frame number and x both equal the key's index, so the last key kept shows directly which one
    // it was.
    for (int k = 0; k < MAX_KEYS + 50; ++k) keys.push_back({static_cast<uint16_t>(k), {static_cast<float>(k), 0, 0}, 1});
    ChunkWriter w = scene_file(
        [](ChunkWriter& w) {
            add_mesh(w, "a", triangle(0), one_face);
            add_mesh(w, "b", triangle(1), one_face);
        },
        [&](ChunkWriter& w) { add_node(w, 0xB002, 0, "a", keys); });
    // Object 1 gets no node in this file, so nothing should write to its track. The marker would
    // be lost if the surplus keys of object 0 spilled over into it.
    object_tracks[1][0].frame = 4242;
    load(w, "many_keys.3ds");
    ASSERT_EQ(object_last_key[0], MAX_KEYS - 1);
    EXPECT_EQ(object_tracks[0][MAX_KEYS - 1].frame, MAX_KEYS - 1);
    EXPECT_FLOAT_EQ(object_tracks[0][MAX_KEYS - 1].value.x, MAX_KEYS - 1.0f);
    EXPECT_EQ(object_tracks[1][0].frame, 4242);
}

TEST(SceneCapacity, NodesBeyondMaxNodesAreDroppedAndNodeNumbersBeyondNodeCountDriveNothing) {
    // Two node numbers for each camera make eight more than the table holds.
    const int cameras = MAX_NODES / 2 + 4;
    ChunkWriter w = scene_file(
        [&](ChunkWriter& w) {
            for (int i = 0; i < cameras; ++i) add_camera(w, "cam");
        },
        [](ChunkWriter& w) {
            // The last node that fits is the second of its camera and so drives the eye. The other
            // node is past the end of the table, and its three keys must not reach the target
            // track.
            add_node(w, 0xB004, MAX_NODES - 1, "cam", {{0, {1, 2, 3}}, {8, {4, 5, 6}}});
            add_node(w, 0xB003, MAX_NODES + 1, "cam", {{0, {9, 9, 9}}, {8, {9, 9, 9}}, {9, {9, 9, 9}}});
        });
    load(w, "many_nodes.3ds");
    ASSERT_EQ(node_count, MAX_NODES);
    EXPECT_EQ(scene_nodes[MAX_NODES - 1].kind, NODE_CAMERA);
    EXPECT_EQ(camera_last_key, 1);
    EXPECT_FLOAT_EQ(camera_track[1].value.y, 5.0f);
    EXPECT_EQ(target_last_key, 0);

    // The table still holds those nodes; a node number beyond the new count must not reach them.
    camera_track[0].frame = 777;
    // Together with the marker in the camera track, this shows whether the next load writes to
    // either track at all; a last key of 0 alone would not tell.
    target_track[0].frame = 778;
    ChunkWriter small = scene_file([](ChunkWriter& w) { add_mesh(w, "only", triangle(0), one_face); },
                                   [](ChunkWriter& w) {
                                       // The new file has one node, number 0. Entries 4 and 5
                                       // still say target and camera from the load before, so only
                                       // a check against the node count stops these keys from
                                       // being stored.
                                       add_node(w, 0xB003, 4, "cam", {{1, {1, 1, 1}}, {2, {2, 2, 2}}});
                                       add_node(w, 0xB004, 5, "cam", {{3, {1, 1, 1}}, {4, {2, 2, 2}}});
                                   });
    load(small, "beyond_count.3ds");
    EXPECT_EQ(node_count, 1);
    EXPECT_EQ(scene_nodes[4].kind, NODE_TARGET);  // left from the first load, not used
    EXPECT_EQ(scene_nodes[5].kind, NODE_CAMERA);
    EXPECT_EQ(camera_last_key, 0);
    EXPECT_EQ(target_last_key, 0);
    EXPECT_EQ(camera_track[0].frame, 777);
    EXPECT_EQ(target_track[0].frame, 778);
}

// Cutting a name must not shorten the reading of it. The rest of the string has to be passed over,
// or its bytes would be taken for the fields or sub-chunks that follow.
TEST(SceneCapacity, LongNamesAreCutAndTheFieldsAfterThemStillRead) {
    const std::string long_name(80, 'n');
    const std::string node_name = "lumo_" + std::string(90, 'x');
    ChunkWriter w = scene_file(
        [&](ChunkWriter& w) { add_mesh(w, long_name, triangle(0), one_face); },
        [&](ChunkWriter& w) { add_node(w, 0xB002, 0, node_name, {{0, {1, 1, 1}}, {4, {2, 2, 2}}}); });
    load(w, "long_names.3ds");
    ASSERT_EQ(object_count, 1);  // the mesh's own sub-chunks start after its whole name
    EXPECT_EQ(total_vertices, 3);
    // Nineteen characters and a terminator fill the 20-byte name. The shared buffer that the name
    // was read through keeps more of it, up to its own size less the terminator.
    EXPECT_EQ(object_name(0), node_name.substr(0, 19));
    EXPECT_EQ(std::string(name_buffer), node_name.substr(0, NAME_BUFFER_SIZE - 1));
    EXPECT_EQ(object_last_key[0], 1);
}

TEST(SceneCapacity, FacesNamingAVertexBeyondTheTableAreDropped) {
    ChunkWriter w = scene_file(
        [](ChunkWriter& w) {
            // Moves the tested mesh to vertex 3, so that index MAX_VERTICES - 3 becomes exactly
            // MAX_VERTICES, the first one outside the table.
            add_mesh(w, "pad", triangle(0), one_face);
            // The offset must be added in more than 16 bits: 65535 + 3 = 65538 would wrap to 2 and
            // look like a good index. The second and third faces are dropped, the first and last
            // kept.
            add_mesh(w, "a", triangle(0), {{0, 1, 2}, {0, 1, 65535}, {MAX_VERTICES - 3, 0, 1}, {2, 1, 0}});
        },
        no_nodes);
    load(w, "bad_indices.3ds");
    ASSERT_EQ(object_count, 2);
    EXPECT_EQ(scene_objects[1].face_count, 2);
    EXPECT_EQ(total_faces, 3);
    // The last face {2, 1, 0} moves up to follow the first one kept: 2 + 3 = 5.
    EXPECT_EQ(scene_faces[2].v[0], 5);
}

// ---- The unopenable file ----------------------------------------------------------------------

TEST(SceneReaderDeathTest, AFileThatCantBeOpenedEndsTheProgramWithStatus1) {
    // The threadsafe style starts the test program afresh for the child instead of only forking,
    // which matters when threads may already be running in the parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            start_test_machine();
            set_mode_13h();
            install_timer_handler();
            install_keyboard_handler();
            ::dup2(2, 1);  // the message goes to standard output: let the death test see it
            load_scene("/nonexistent-lumo/objects/missing.3ds");
        },
        ::testing::ExitedWithCode(1), "Can't open /nonexistent-lumo/objects/missing.3ds!");
}

// What a finished command left: its exit status, or -1 if it could not be started or did not exit
// normally, and its standard output.
struct Command {
    int status;
    std::string out;
};

// The command goes through the shell, so a caller must quote paths that may hold spaces. Output is
// read to its end before pclose, because a child with more to print than the pipe holds would
// otherwise be left with nobody reading. Standard error is not captured.
Command run(const std::string& command) {
    Command result{-1, ""};
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return result;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) result.out.append(buffer, n);
    const int status = ::pclose(p);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

TEST(SceneInspector, AFileThatCantBeOpenedGivesTheMessageAndStatus1) {
    const Command c = run(std::string(LUMO_BIN_DIR) + "/lumo-inspect scene /nonexistent-lumo/pot.3ds 2>/dev/null");
    // The inspector ends as the reader does: status 1, with the message on standard output. The
    // whole output is compared, so nothing may be printed before it.
    EXPECT_EQ(c.status, 1);
    EXPECT_EQ(c.out, "Can't open /nonexistent-lumo/pot.3ds!\n");
}

// ---- lib3ds reads the same real files ------------------------------------------------------

// A minimal JSON reader for the inspector's output.
struct Json {
    // Tells which of the members below is filled. A BOOL has none of its own and uses number, as 1
    // or 0; a default-made value is NUL.
    enum Kind { NUL, BOOL, NUMBER, STRING, ARRAY, OBJECT } kind = NUL;
    double number = 0;
    std::string text;
    std::vector<Json> items;
    std::map<std::string, Json> fields;
    // A missing key gives one shared NUL value instead of an exception, so look-ups can be
    // chained. Its number reads as 0, its text as empty and its size as 0.
    const Json& operator[](const std::string& key) const {
        static const Json none;
        auto it = fields.find(key);
        return it == fields.end() ? none : it->second;
    }
    // Unlike the look-up by key, an index out of range throws, which fails the test at that point.
    const Json& operator[](size_t i) const { return items.at(i); }
    size_t size() const { return kind == ARRAY ? items.size() : fields.size(); }
};

// Recursive descent over a text that must end in a null character and outlive the parse. A syntax
// error clears ok, which is never set again, and parsing returns what it has so far; the caller
// must look at ok before using the result.
struct JsonParser {
    const char* p;
    bool ok = true;
    void space() {
        while (*p == ' ' || *p == '\n' || *p == '\t' || *p == '\r') ++p;
    }
    // Chooses by the first character after the white space and leaves p just behind the value. The
    // containers call it again for their contents.
    Json value() {
        space();
        Json j;
        if (*p == '{') {
            j.kind = Json::OBJECT;
            ++p;
            space();
            if (*p == '}') {
                ++p;
                return j;
            }
            for (;;) {
                space();
                // The key is read as any other value and only its text is used.
                std::string key = value().text;
                space();
                if (*p++ != ':') ok = false;
                // With a repeated key the later value replaces the earlier one.
                j.fields[key] = value();
                space();
                if (*p == ',') {
                    ++p;
                } else if (*p == '}') {
                    ++p;
                    return j;
                } else {
                    ok = false;
                    return j;
                }
            }
        }
        if (*p == '[') {
            j.kind = Json::ARRAY;
            ++p;
            space();
            if (*p == ']') {
                ++p;
                return j;
            }
            for (;;) {
                j.items.push_back(value());
                space();
                if (*p == ',') {
                    ++p;
                } else if (*p == ']') {
                    ++p;
                    return j;
                } else {
                    ok = false;
                    return j;
                }
            }
        }
        if (*p == '"') {
            j.kind = Json::STRING;
            ++p;
            while (*p && *p != '"') {
                // Drops the backslash and takes the next character as it stands. That covers
                // escaped quotes and backslashes; other escapes are not translated, so \n gives
                // the letter n.
                if (*p == '\\') ++p;
                j.text += *p++;
            }
            if (*p) ++p;
            return j;
        }
        if (!std::strncmp(p, "null", 4)) {
            p += 4;
            return j;
        }
        if (!std::strncmp(p, "true", 4) || !std::strncmp(p, "false", 5)) {
            j.kind = Json::BOOL;
            // Must be done before p moves, as the first letter is what tells true from false; the
            // next line depends on it too, to step 4 or 5 characters.
            j.number = *p == 't';
            p += *p == 't' ? 4 : 5;
            return j;
        }
        char* end = nullptr;
        j.kind = Json::NUMBER;
        j.number = std::strtod(p, &end);
        // Everything not recognised above arrives here as a supposed number. If strtod takes no
        // character it is not one, and p stays where it is.
        if (end == p) ok = false;
        p = end;
        return j;
    }
};

// The mapping rule applied to lib3ds's raw texel values (ordinary values only).
int16_t mapped(float value, double scale) {
    while (value > 1.0f) value -= 1.0f;
    while (value < 0.0f) value += 1.0f;
    // Multiplied as a double and cut towards zero, so 319.68 gives 319. The result has to match
    // the reader's exactly, as the tests compare for equality.
    return static_cast<int16_t>(value * scale);
}

// Lets unique_ptr give the file back to lib3ds, also when an ASSERT leaves the test early. The
// meshes, nodes and keys the tests walk belong to the file and end with it.
struct Lib3dsDeleter {
    void operator()(Lib3dsFile* f) const { lib3ds_file_free(f); }
};

// The node's type decides which member of its data may be read. The result points into the node,
// so it lasts as long as the file; types without a case give null.
Lib3dsLin3Track* position_track_of(Lib3dsNode* node) {
    switch (node->type) {
        case LIB3DS_OBJECT_NODE: return &node->data.object.pos_track;
        case LIB3DS_CAMERA_NODE: return &node->data.camera.pos_track;
        case LIB3DS_TARGET_NODE: return &node->data.target.pos_track;
        case LIB3DS_LIGHT_NODE: return &node->data.light.pos_track;
        case LIB3DS_SPOT_NODE: return &node->data.spot.pos_track;
        default: return nullptr;
    }
}

// Flattens the node tree, each parent before its children: siblings by the loop, children by
// recursion. A null start adds nothing.
void collect_nodes(Lib3dsNode* node, std::vector<Lib3dsNode*>& out) {
    for (; node; node = node->next) {
        out.push_back(node);
        collect_nodes(node->childs, out);
    }
}

// The parameter is a file name inside the 3ds directory of the shared test data.
class RealScene : public ::testing::TestWithParam<const char*> {};

std::string real_file(const char* name) { return testdata_path((std::string("3ds/") + name).c_str()); }

TEST_P(RealScene, TheModelAgreesWithLib3ds) {
    // Has to come before the load: load_scene ends the whole program when a file can't be opened,
    // which would take the remaining tests with it.
    SKIP_WITHOUT_TESTDATA((std::string("3ds/") + GetParam()).c_str());
    const std::string path = real_file(GetParam());
    std::unique_ptr<Lib3dsFile, Lib3dsDeleter> oracle(lib3ds_file_load(path.c_str()));
    ASSERT_TRUE(oracle);
    load_scene(path.c_str());

    int meshes = 0;
    for (Lib3dsMesh* m = oracle->meshes; m; m = m->next) ++meshes;
    ASSERT_EQ(object_count, meshes);
    int vertex_sum = 0;
    for (int i = 0; i < object_count; ++i) {
        const SceneObject& o = scene_objects[i];
        SCOPED_TRACE(object_name(i));
        // Looked up by name, so the two readers need not list the meshes in the same order. The
        // reader takes object names from the nodes, so this also checks that nodes were matched to
        // the right meshes.
        Lib3dsMesh* mesh = lib3ds_file_mesh_by_name(oracle.get(), o.name);
        ASSERT_TRUE(mesh);
        ASSERT_EQ(o.vertex_count, mesh->points);
        ASSERT_EQ(o.face_count, mesh->faces);
        EXPECT_EQ(o.end_vertex, o.first_vertex + o.vertex_count);
        vertex_sum += o.vertex_count;
        // Compares x, y and z as three floats in a row starting at x. Both sides multiply the same
        // float by 1000, so they must be equal and not merely close.
        for (unsigned v = 0; v < mesh->points; ++v)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ((&scene_vertices[o.first_vertex + v].x)[c], mesh->pointL[v].pos[c] * 1000.0f);
        for (unsigned f = 0; f < mesh->faces; ++f)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(scene_faces[o.first_face + f].v[c], mesh->faceL[f].points[c] + o.first_vertex);
        // Makes sure each vertex has an entry of its own in the file; a vertex without one would
        // be compared with whatever the table held before.
        ASSERT_EQ(mesh->texels, mesh->points);
        for (unsigned v = 0; v < mesh->texels; ++v) {
            EXPECT_EQ(map_coords[o.first_vertex + v].u, mapped(mesh->texelL[v][0], 320.0));
            EXPECT_EQ(map_coords[o.first_vertex + v].v, mapped(mesh->texelL[v][1], 200.0));
        }
    }
    // Each light adds one vertex that belongs to no mesh.
    EXPECT_EQ(total_vertices, vertex_sum + light_count);
    EXPECT_EQ(first_frame, oracle->segment_from);
    EXPECT_FLOAT_EQ(frame_span, static_cast<float>(oracle->segment_to - oracle->segment_from));

    // Position keys, node by node number (lib3ds calls a camera's first node the camera; here
    // it drives the point looked at).
    std::vector<Lib3dsNode*> nodes;
    collect_nodes(oracle->nodes, nodes);
    ASSERT_FALSE(nodes.empty());
    for (Lib3dsNode* node : nodes) {
        SCOPED_TRACE(std::string(node->name) + " #" + std::to_string(node->node_id));
        ASSERT_LT(node->node_id, node_count);
        const SceneNode& ours = scene_nodes[node->node_id];
        // Stays null for a node that drives nothing, as the switch has no case for that kind; the
        // check after the switch then stops the test.
        const TrackKey* track = nullptr;
        int32_t last_key = 0;
        switch (ours.kind) {
            case NODE_CAMERA: track = camera_track; last_key = camera_last_key; break;
            case NODE_TARGET: track = target_track; last_key = target_last_key; break;
            case NODE_MESH:
                track = object_tracks[ours.index];
                last_key = object_last_key[ours.index];
                EXPECT_STREQ(scene_objects[ours.index].name, node->name);
                break;
            case NODE_LIGHT: track = light_tracks[ours.index]; last_key = light_last_key[ours.index]; break;
        }
        ASSERT_TRUE(track);
        Lib3dsLin3Track* keys = position_track_of(node);
        ASSERT_TRUE(keys);
        int k = 0;
        for (Lib3dsLin3Key* key = keys->keyL; key; key = key->next, ++k) {
            // Guards the comparisons below: keys beyond the last one may be left over from an
            // earlier load and could even match.
            ASSERT_LE(k, last_key);
            EXPECT_EQ(track[k].frame, key->tcb.frame);
            EXPECT_EQ(track[k].value.x, key->value[0]);
            EXPECT_EQ(track[k].value.y, key->value[1]);
            EXPECT_EQ(track[k].value.z, key->value[2]);
        }
        // After the loop k is the number of keys lib3ds read. Equality shows that the reader has
        // no more than that, and an empty track fits too, with 0 and -1.
        EXPECT_EQ(k, last_key + 1);
    }
}

TEST_P(RealScene, TheInspectorPrintsWhatLib3dsReads) {
    SKIP_WITHOUT_TESTDATA((std::string("3ds/") + GetParam()).c_str());
    const std::string path = real_file(GetParam());
    std::unique_ptr<Lib3dsFile, Lib3dsDeleter> oracle(lib3ds_file_load(path.c_str()));
    ASSERT_TRUE(oracle);
    // The single quotes keep the shell from splitting a path that holds spaces.
    const Command c = run(std::string(LUMO_BIN_DIR) + "/lumo-inspect scene '" + path + "'");
    ASSERT_EQ(c.status, 0);
    JsonParser parser{c.out.c_str()};
    const Json scene = parser.value();
    // Checked before any field is read, because a broken text gives a partial value whose missing
    // fields would read as 0.
    ASSERT_TRUE(parser.ok);
    EXPECT_EQ(scene["scene_number"].number, 1);
    EXPECT_EQ(scene["first_frame"].number, oracle->segment_from);
    EXPECT_EQ(scene["frame_span"].number, oracle->segment_to - oracle->segment_from);

    const Json& objects = scene["objects"];
    int meshes = 0;
    for (Lib3dsMesh* m = oracle->meshes; m; m = m->next) ++meshes;
    ASSERT_EQ(objects.size(), static_cast<size_t>(meshes));
    ASSERT_EQ(scene["object_count"].number, meshes);
    const Json& vertices = scene["vertices"];
    const Json& faces = scene["faces"];
    const Json& mapping = scene["map_coords"];
    // The printed totals must match the lengths of the printed lists, so the list indices used
    // below are known to be table indices.
    ASSERT_EQ(vertices.size(), scene["total_vertices"].number);
    ASSERT_EQ(faces.size(), scene["total_faces"].number);
    for (size_t i = 0; i < objects.size(); ++i) {
        const Json& o = objects[i];
        Lib3dsMesh* mesh = lib3ds_file_mesh_by_name(oracle.get(), o["name"].text.c_str());
        ASSERT_TRUE(mesh) << o["name"].text;
        ASSERT_EQ(o["vertex_count"].number, mesh->points);
        ASSERT_EQ(o["face_count"].number, mesh->faces);
        const int first_vertex = static_cast<int>(o["first_vertex"].number);
        const int first_face = static_cast<int>(o["first_face"].number);
        double sum[3] = {0, 0, 0};
        for (unsigned v = 0; v < mesh->points; ++v)
            for (int k = 0; k < 3; ++k) {
                const float value = mesh->pointL[v].pos[k] * 1000.0f;
                // The JSON number is a double. Turned back into a float it must equal the value
                // exactly, which requires the inspector to print enough digits.
                EXPECT_EQ(static_cast<float>(vertices[first_vertex + v][k].number), value);
                sum[k] += value;
            }
        // The tolerance grows with the mean: 0.001 near zero and about 5 at 5000. It allows for a
        // centre summed in another precision than the doubles used here.
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(o["centre"][k].number, sum[k] / mesh->points, 1e-3 * (1 + std::fabs(sum[k] / mesh->points)));
        for (unsigned f = 0; f < mesh->faces; ++f) {
            const Json& face = faces[first_face + f];
            for (int k = 0; k < 3; ++k) EXPECT_EQ(face["v"][k].number, mesh->faceL[f].points[k] + first_vertex);
            EXPECT_EQ(face["kind"].number, FACE_TRIANGLE);
        }
        for (unsigned v = 0; v < mesh->texels; ++v) {
            EXPECT_EQ(mapping[first_vertex + v][0].number, mapped(mesh->texelL[v][0], 320.0));
            EXPECT_EQ(mapping[first_vertex + v][1].number, mapped(mesh->texelL[v][1], 200.0));
        }
    }

    std::vector<Lib3dsNode*> nodes;
    collect_nodes(oracle->nodes, nodes);
    const Json& kinds = scene["nodes"];
    const Json& tracks = scene["tracks"];
    for (Lib3dsNode* node : nodes) {
        SCOPED_TRACE(node->name);
        ASSERT_LT(node->node_id, kinds.size());
        const Json& ours = kinds[node->node_id];
        const std::string kind = ours["kind"].text;
        // Meshes and lights have a list of tracks each, picked by the node's index. The other
        // kinds have one track, stored under the kind's own name. A kind with no such entry gives
        // an empty value, and the first key compared with it fails.
        const Json& track = kind == "mesh"    ? tracks["objects"][static_cast<size_t>(ours["index"].number)]
                            : kind == "light" ? tracks["lights"][static_cast<size_t>(ours["index"].number)]
                                              : tracks[kind];
        if (kind == "mesh") {
            EXPECT_EQ(objects[static_cast<size_t>(ours["index"].number)]["name"].text, node->name);
        }
        const Json& keys = track["keys"];
        size_t k = 0;
        for (Lib3dsLin3Key* key = position_track_of(node)->keyL; key; key = key->next, ++k) {
            ASSERT_LT(k, keys.size());
            EXPECT_EQ(keys[k]["frame"].number, key->tcb.frame);
            for (int c = 0; c < 3; ++c) EXPECT_EQ(static_cast<float>(keys[k]["value"][c].number), key->value[c]);
        }
        EXPECT_EQ(k, keys.size());
        // Turned into a double before the subtraction, since k is unsigned: an empty track must
        // give -1 and not a huge number.
        EXPECT_EQ(track["last_key"].number, static_cast<double>(k) - 1);
    }
}

INSTANTIATE_TEST_SUITE_P(SharedFiles, RealScene,
                         ::testing::Values("RotatingCube.3DS", "TargetCameraAnim.3ds", "cubes_with_alpha.3DS"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             // Test names may not contain a dot, so "RotatingCube.3DS" becomes
                             // "RotatingCube". Two files that differ only after the dot would get
                             // the same name.
                             std::string name = info.param;
                             return name.substr(0, name.find('.'));
                         });

// lib3ds names the camera's first node (in the "Camera track" chunk) the camera; the reader
// gives its keys to the point looked at and those of the second to the eye.
TEST(RealSceneCamera, TargetCameraAnimGivesTheCameraTrackChunkToTheTarget) {
    SKIP_WITHOUT_TESTDATA("3ds/TargetCameraAnim.3ds");
    const std::string path = real_file("TargetCameraAnim.3ds");
    std::unique_ptr<Lib3dsFile, Lib3dsDeleter> oracle(lib3ds_file_load(path.c_str()));
    ASSERT_TRUE(oracle);
    load_scene(path.c_str());
    std::vector<Lib3dsNode*> nodes;
    collect_nodes(oracle->nodes, nodes);
    // Counts the checks made. Without it the test would also pass on a file in which neither kind
    // of node was found.
    int checked = 0;
    for (Lib3dsNode* node : nodes) {
        if (node->type == LIB3DS_CAMERA_NODE) {
            EXPECT_EQ(scene_nodes[node->node_id].kind, NODE_TARGET);
            int keys = 0;
            for (Lib3dsLin3Key* k = node->data.camera.pos_track.keyL; k; k = k->next) ++keys;
            // The last key is an index, one less than the number of keys in lib3ds's list.
            EXPECT_EQ(target_last_key, keys - 1);
            ++checked;
        }
        if (node->type == LIB3DS_TARGET_NODE) {
            EXPECT_EQ(scene_nodes[node->node_id].kind, NODE_CAMERA);
            int keys = 0;
            for (Lib3dsLin3Key* k = node->data.target.pos_track.keyL; k; k = k->next) ++keys;
            EXPECT_EQ(camera_last_key, keys - 1);
            ++checked;
        }
    }
    // One camera node and one target node, each seen exactly once.
    EXPECT_EQ(checked, 2);
}

}  // namespace
