// The two scene files of the data set.
#include "tools/assets/generator.h"
#include "tools/assets/scene_models.h"
#include "tools/assets/tds_writer.h"

bool write_scenes(const std::string& out_dir) {
    bool ok = tds_write_file(build_pot_scene(), out_dir + "/objects/pot.3ds");
    ok = tds_write_file(build_room_scene(), out_dir + "/objects/scene2.3ds") && ok;
    return ok;
}
