// The default pictures, the font, the shade table and the flare of the data set.
#include <string>

#include "tools/assets/generator.h"
#include "tools/assets/pictures_parts.h"

bool write_pictures(const std::string& out_dir) {
    std::string dir = out_dir + "/textures/";
    bool ok = write_bytes(dir + "bios.fnt", art_font(), 2048);
    ok = write_title_cards(dir) && ok;
    ok = write_scene_pages(dir) && ok;
    ok = write_logo_pictures(dir) && ok;
    return ok;
}
