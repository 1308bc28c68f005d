// The default pictures, one writer per group; each writes its files into `dir` (ending in '/').
#pragma once

#include <string>
#include <vector>

#include "tools/assets/pictures_art.h"

bool write_title_cards(const std::string& dir);     // lumo_s1..3, tarn, vesk, orlo, mivo
bool write_scene_pages(const std::string& dir);     // scene 1 and 2 pages, flare.gif
bool write_logo_pictures(const std::string& dir);   // vel_log.gif, tbl1.bin, vel_lg.gif

// The program's icon, size x size, drawn from the logo: colour, and coverage 0..1 a pixel.
struct IconPicture {
    Canvas rgb;
    std::vector<float> alpha;
};
IconPicture logo_icon(int size);

// Shared pieces.
// A starry indigo-violet nebula ground.
void paint_nebula(Canvas& c, uint32_t seed, double brightness);
void paint_stars(Canvas& c, uint32_t seed, int count, double brightness);
// Palette with black at 0 and a median cut of the picture in 1..255; the picture mapped on it.
bool write_own_palette_gif(const std::string& path, const Canvas& c, double dither);

// The lettering styles of the show.
LetterStyle style_chrome();  // white-cyan top, amber bottom, cyan glow
LetterStyle style_amber();   // amber to white, amber glow
LetterStyle style_cyan();    // cyan to white, violet glow
