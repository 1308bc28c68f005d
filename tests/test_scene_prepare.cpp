// Scene preparation: the page of every mesh face from its object's name.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "assets/scene_model.h"
#include "assets/scene_prepare.h"
#include "assets/scene_reader.h"
#include "support/chunk_writer.h"
#include "support/test_machine.h"

namespace {

struct PageCase {
    int scene;
    const char* name;
    int page;
};

// Matching is case-sensitive and finds the text anywhere in the name; page 2 is the result when
// nothing matches. The order of the rules decides, not the place in the name: "duckselk" gives 1
// for selk, although duck, worth 3 in "duck01", stands first.
const PageCase page_cases[] = {
    {1, "lumo", 0},          {1, "biglumo01", 0},      {1, "lumoTri", 0},   {1, "Tri", 1},
    {1, "Tri12", 1},         {1, "tri", 2},            {1, "Lumo", 2},      {1, "", 2},
    {1, "pot", 2},           {2, "myfloor", 0},        {2, "myciel2", 1},   {2, "selk", 1},
    {2, "duck01", 3},        {2, "myfloorduck", 0},    {2, "duckselk", 1},  {2, "Duck", 2},
    {2, "lumo", 2},          {2, "", 2},               {2, "xmycielx", 1},  {1, "myfloor", 2},
};

// One object per case with three faces each, a light face between the third and fourth.
void build_scene(const std::vector<std::string>& names) {
    object_count = 0;
    total_faces = 0;
    for (size_t i = 0; i < names.size(); ++i) {
        SceneObject& o = scene_objects[i];
        std::memset(o.name, 0, sizeof o.name);
        std::strncpy(o.name, names[i].c_str(), sizeof o.name - 1);
        // With four or more names the light takes face 9, so object 2 ends at 9 and object 3
        // starts at 10. Shorter lists get no light.
        if (i == 3) {
            scene_faces[total_faces] = {{0, 0, 0}, FACE_LIGHT, 0};
            ++total_faces;
        }
        o.first_face = total_faces;
        o.face_count = 3;
        o.end_face = total_faces + 3;
        // The starting page i % 6 makes a skipped write visible: "tri", the sixth name of scene 1,
        // starts on 5 and must end on 2.
        for (int f = 0; f < 3; ++f) scene_faces[total_faces++] = {{0, 1, 2}, FACE_TRIANGLE, static_cast<uint8_t>(i % 6)};
        ++object_count;
    }
}

TEST(ScenePrepare, TheFirstRuleWhoseTextOccursInTheNameChoosesThePage) {
    for (int scene : {1, 2}) {
        std::vector<std::string> names;
        std::vector<int> pages;
        for (const PageCase& c : page_cases)
            if (c.scene == scene) {
                names.push_back(c.name);
                pages.push_back(c.page);
            }
        build_scene(names);
        scene_number = static_cast<uint8_t>(scene);
        prepare_scene();
        for (size_t i = 0; i < names.size(); ++i)
            for (int f = scene_objects[i].first_face; f < scene_objects[i].end_face; ++f)
                EXPECT_EQ(scene_faces[f].page, pages[i]) << "scene " << scene << " name '" << names[i] << "'";
        EXPECT_EQ(scene_faces[9].kind, FACE_LIGHT);
        EXPECT_EQ(scene_faces[9].page, 0);  // outside every object's range
    }
}

TEST(ScenePrepare, AnyOtherSceneNumberKeepsTheReadersPages) {
    for (int scene : {0, 3, 255}) {
        // "myfloor" starts on page 3, while scene 1 would give it 2 and scene 2 would give it 0,
        // so either rule set would show.
        build_scene({"lumo", "Tri", "duck", "myfloor", "a", "b", "c"});
        scene_number = static_cast<uint8_t>(scene);
        prepare_scene();
        for (int i = 0; i < object_count; ++i)
            EXPECT_EQ(scene_faces[scene_objects[i].first_face].page, i % 6) << "scene " << scene;
    }
}

TEST(ScenePrepare, SetObjectPageTouchesOnlyTheObjectsFaces) {
    build_scene({"a", "b", "c"});
    scene_objects[1].face_count = 0;  // an object without faces
    scene_objects[1].end_face = scene_objects[1].first_face;
    set_object_page(1, 5);
    // Without a light, face f belongs to object f / 3, which is also its starting page. Page 5
    // must therefore appear nowhere, even on faces 3 to 5, which object 1 has just given up.
    for (int f = 0; f < total_faces; ++f) EXPECT_EQ(scene_faces[f].page, f / 3) << f;
    set_object_page(2, 4);
    for (int f = 6; f < 9; ++f) EXPECT_EQ(scene_faces[f].page, 4);
    EXPECT_EQ(scene_faces[5].page, 1);
}

// An object that no keyframer node names is matched on the name its slot held before.
TEST(ScenePrepare, AnUnnamedObjectIsMatchedOnTheNameLeftInItsSlot) {
    const std::string dir = make_temp_dir();
    auto write = [&](const std::string& file, const std::vector<std::string>& meshes, bool named) {
        ChunkWriter w;
        w.begin(0x4D4D);
        w.begin(0x3D3D);
        for (const std::string& m : meshes)
            add_mesh(w, m, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}, {2, 1, 0}});
        add_light(w, "lamp", {1, 1, 1});
        w.end();
        w.begin(0xB000);
        // Without nodes the keyframer chunk is still written, but empty.
        if (named)
            for (size_t i = 0; i < meshes.size(); ++i) add_node(w, 0xB002, static_cast<uint16_t>(i), meshes[i], {});
        w.end();
        w.end();
        const std::string path = dir + "/" + file;
        EXPECT_TRUE(w.save(path));
        return path;
    };
    const std::string first = write("first.3ds", {"lumo01", "Tri01", "pot"}, true);
    const std::string second = write("second.3ds", {"myfloor", "sky", "helix"}, false);

    scene_number = 1;
    load_scene(first.c_str());
    prepare_scene();
    const int first_pages[3] = {0, 1, 2};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(scene_faces[scene_objects[i].first_face].page, first_pages[i]);

    scene_number = 2;
    load_scene(second.c_str());
    prepare_scene();
    // The old name "lumo01" matches no rule of scene 2 and gives page 2; the mesh's own name
    // "myfloor" would have given 0.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(scene_faces[scene_objects[i].first_face].page, 2) << scene_objects[i].name;
        EXPECT_EQ(scene_faces[scene_objects[i].first_face + 1].page, 2);
    }
    EXPECT_STREQ(scene_objects[0].name, "lumo01");
    EXPECT_EQ(scene_faces[6].kind, FACE_LIGHT);
    EXPECT_EQ(scene_faces[6].page, 0);
}

}  // namespace
