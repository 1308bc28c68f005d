// lumo-assets: writes the default data set. Each writer puts its files under out_dir (whose
// textures/ and objects/ folders exist) and returns false, with a message on stderr, on failure.
// Everything is deterministic: fixed seeds, the same bytes on every run and machine.
#pragma once

#include <string>

bool write_module(const std::string& out_dir);    // lumo-mx.s3m
bool write_pictures(const std::string& out_dir);  // textures/*.gif, tbl1.bin, bios.fnt, flare.gif
bool write_scenes(const std::string& out_dir);    // objects/pot.3ds, objects/scene2.3ds
// The program's icon, drawn from the logo, as out_dir/SIZExSIZE/apps/NAME.png in the sizes of
// the hicolor icon theme (16 to 512); out_dir and its folders are made when missing.
bool write_icons(const std::string& out_dir, const std::string& name);
