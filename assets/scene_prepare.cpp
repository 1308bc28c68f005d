// Scene preparation: which picture page textures each mesh object.
//
// Objects are told apart by their names (from the keyframer nodes); each scene has its own
// short list of rules, tried top to bottom, a rule matching when its text occurs anywhere in
// the name (case-sensitive).
#include "assets/scene_prepare.h"

#include <cstring>

#include "assets/scene_model.h"

namespace {
struct PageRule {
    const char* text;  // nullptr: anything else
    uint8_t page;
};

const PageRule scene_1_rules[] = {
    {"lumo", 0},
    {"Tri", 1},
    {nullptr, 2},
};

const PageRule scene_2_rules[] = {
    {"myfloor", 0},
    {"myciel", 1},
    {"selk", 1},
    {"duck", 3},
    {nullptr, 2},
};

uint8_t choose_page(const PageRule* rules, const char* name) {
    for (;; ++rules)
        if (!rules->text || std::strstr(name, rules->text)) return rules->page;
}
}  // namespace

void set_object_page(int object, uint8_t page) {
    const SceneObject& o = scene_objects[object];
    for (int f = o.first_face; f < o.first_face + o.face_count; ++f) scene_faces[f].page = page;
}

void prepare_scene() {
    const PageRule* rules;
    if (scene_number == 1)
        rules = scene_1_rules;
    else if (scene_number == 2)
        rules = scene_2_rules;
    else
        return;  // the faces keep the reader's pages
    for (int i = 0; i < object_count; ++i) set_object_page(i, choose_page(rules, scene_objects[i].name));
}
