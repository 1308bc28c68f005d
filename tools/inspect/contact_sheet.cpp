// lumo-inspect contact-sheet DATADIR --png OUT
// Draws every picture of a data set on one sheet, labelled: the title cards and the logo
// pictures each through its own palette, the pages of each scene through the palette of the
// scene's last page (the one the show draws them with), the flare through scene 2's palette,
// the font and the shade table. Prints a JSON summary.
#include <gif_lib.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/host/png.h"
#include "tools/inspect/inspect.h"

namespace {

// While `ok` is false the size is 0 x 0, so drawing such a picture touches nothing.
struct Picture {
    bool ok = false;
    int w = 0, h = 0;
    std::vector<uint8_t> px;
    // Entries past the end of the file's colour map stay black, so any pixel value from 0 to 255
    // can be looked up.
    uint8_t pal[768] = {};  // 8-bit components
};

// Only a regular file is opened: a FIFO in the data set would wait for a writer.
bool regular_file(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Decodes the first image of a GIF and ignores later ones. A file that can't be opened or decoded
// gives a Picture with `ok` false; there is no other error report.
Picture read_gif(const std::string& path) {
    Picture p;
    if (!regular_file(path)) return p;
    int err = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &err);
    if (!gif) return p;
    if (DGifSlurp(gif) == GIF_OK && gif->ImageCount >= 1) {
        const SavedImage& im = gif->SavedImages[0];
        // An image's own colour map takes precedence over the one for the whole file; a GIF may
        // have either, both or neither.
        const ColorMapObject* map = im.ImageDesc.ColorMap ? im.ImageDesc.ColorMap : gif->SColorMap;
        p.w = im.ImageDesc.Width;
        p.h = im.ImageDesc.Height;
        // The pixels are copied because RasterBits belongs to `gif` and goes away with
        // DGifCloseFile.
        p.px.assign(im.RasterBits, im.RasterBits + static_cast<size_t>(p.w) * p.h);
        if (map)
            for (int i = 0; i < map->ColorCount && i < 256; ++i) {
                p.pal[i * 3] = map->Colors[i].Red;
                p.pal[i * 3 + 1] = map->Colors[i].Green;
                p.pal[i * 3 + 2] = map->Colors[i].Blue;
            }
        p.ok = true;
    }
    DGifCloseFile(gif, &err);
    return p;
}

// Returns exactly `size` bytes or none at all, so callers test the length to learn whether the
// file was usable. A longer file is cut at `size`.
std::vector<uint8_t> read_file(const std::string& path, size_t size) {
    std::vector<uint8_t> data;
    if (!regular_file(path)) return data;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return data;
    data.resize(size);
    if (std::fread(data.data(), 1, size, f) != size) data.clear();
    std::fclose(f);
    return data;
}

// The canvas: three bytes a pixel, rows from the top without padding, as put() computes them. All
// drawing goes through put().
struct Sheet {
    int w, h;
    std::vector<uint8_t> rgb;
    std::vector<uint8_t> font;  // 2048 bytes, or empty
    Sheet(int width, int height) : w(width), h(height), rgb(static_cast<size_t>(width) * height * 3) {}
    void put(int x, int y, uint8_t r, uint8_t g, uint8_t b) {
        // Clipping happens here, pixel by pixel, so the other methods may run over the sheet's
        // edges.
        if (x < 0 || y < 0 || x >= w || y >= h) return;
        uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
        p[0] = r;
        p[1] = g;
        p[2] = b;
    }
    void fill(int x0, int y0, int fw, int fh, uint8_t r, uint8_t g, uint8_t b) {
        for (int y = y0; y < y0 + fh; ++y)
            for (int x = x0; x < x0 + fw; ++x) put(x, y, r, g, b);
    }
    // The show's palette values are 6-bit (the file's 8-bit value shifted right by 2); draw what
    // the display would show.
    void picture(int x0, int y0, const Picture& p, const uint8_t* pal, int zoom = 1, bool transparent0 = false) {
        // Each source pixel becomes a zoom x zoom block: at zoom 3, sheet columns 0 to 2 all read
        // source column 0.
        for (int y = 0; y < p.h * zoom; ++y)
            for (int x = 0; x < p.w * zoom; ++x) {
                uint8_t c = p.px[static_cast<size_t>(y / zoom) * p.w + x / zoom];
                // Skipping index 0 leaves whatever was drawn there before, so the ground must be
                // filled first.
                if (transparent0 && c == 0) continue;
                auto six = [&](int k) {
                    uint8_t v = pal[c * 3 + k] >> 2;
                    // Repeats the top two of the six bits at the bottom, so that full brightness
                    // stays full: 255 becomes 63, then 252 | 3 = 255. A 200 becomes 50, then 200 |
                    // 3 = 203.
                    return static_cast<uint8_t>((v << 2) | (v >> 4));
                };
                put(x0 + x, y0 + y, six(0), six(1), six(2));
            }
    }
    void text(int x, int y, const char* s, int scale, uint8_t r, uint8_t g, uint8_t b) {
        // Without a complete font the sheet is still drawn, only unlabelled.
        if (font.size() != 2048) return;
        for (int i = 0; s[i]; ++i)
            for (int row = 0; row < 8 * scale; ++row) {
                // Eight bytes a character, top row first. The cast keeps codes above 127 from
                // becoming negative indexes where char is signed.
                uint8_t bits = font[static_cast<uint8_t>(s[i]) * 8 + row / scale];
                for (int col = 0; col < 8 * scale; ++col)
                    if ((bits >> (7 - col / scale)) & 1) put(x + i * 8 * scale + col, y + row, r, g, b);
            }
    }
};

// Returns 2 for a bad command line, 1 when the folder is absent, holds nothing usable or the PNG
// can't be written, and 0 otherwise, even if some pictures are missing.
int run_contact_sheet(int argc, char** argv) {
    const char* data_dir = nullptr;
    const char* out = nullptr;
    const InspectOption options[] = {inspect_text("--png", &out, true)};
    if (!inspect_parse_args(argc, argv, options, &data_dir)) return 2;
    struct stat st;
    if (::stat(data_dir, &st) != 0 || !S_ISDIR(st.st_mode)) {
        std::fprintf(stderr, "lumo-inspect contact-sheet: %s: no such folder\n", data_dir);
        return 1;
    }
    const std::string tex = std::string(data_dir) + "/textures/";

    const int CELL_W = 320, CELL_H = 200, GAP = 8, LABEL = 14;
    const int COLS = 4;
    // 8 + 4 * 328 = 1320 pixels across.
    const int SHEET_W = GAP + COLS * (CELL_W + GAP);
    const int ROW_H = LABEL + CELL_H + GAP;
    // Four rows of 222 pixels, then the finale's 480 with its label: 8 + 888 + 14 + 480 + 8 + 20 =
    // 1418.
    const int SHEET_H = GAP + 4 * ROW_H + LABEL + 480 + GAP + 20;
    Sheet sheet(SHEET_W, SHEET_H);
    sheet.fill(0, 0, SHEET_W, SHEET_H, 16, 12, 28);
    // Must be loaded before the first label, since text() draws nothing without it.
    sheet.font = read_file(tex + "bios.fnt", 2048);

    std::vector<std::string> missing;
    int drawn = 0;
    auto cell_xy = [&](int col, int row, int& x, int& y) {
        x = GAP + col * (CELL_W + GAP);
        y = GAP + row * ROW_H;
    };
    auto label = [&](int x, int y, const std::string& s) { sheet.text(x, y + 2, s.c_str(), 1, 230, 230, 240); };
    // The palette is passed apart from the picture because scene pages are drawn through another
    // page's colours. A failed picture gets a red cell and goes on the `missing` list.
    auto draw = [&](int col, int row, const char* name, const Picture& p, const uint8_t* pal, const char* note) {
        int x, y;
        cell_xy(col, row, x, y);
        label(x, y, std::string(name) + note);
        if (!p.ok) {
            sheet.fill(x, y + LABEL, CELL_W, CELL_H, 90, 10, 20);
            sheet.text(x + 8, y + LABEL + 8, "missing", 2, 255, 255, 255);
            missing.push_back(name);
            return;
        }
        sheet.picture(x, y + LABEL, p, pal);
        ++drawn;
    };

    // Title sequences: each card through its own palette.
    const char* seq1[] = {"lumo_s1.gif", "lumo_s2.gif", "lumo_s3.gif"};
    for (int i = 0; i < 3; ++i) {
        Picture p = read_gif(tex + seq1[i]);
        draw(i, 0, seq1[i], p, p.pal, "  (title sequence 1)");
    }
    const char* seq2[] = {"tarn.gif", "vesk.gif", "orlo.gif", "mivo.gif"};
    for (int i = 0; i < 4; ++i) {
        Picture p = read_gif(tex + seq2[i]);
        draw(i, 1, seq2[i], p, p.pal, "  (title sequence 2)");
    }
    {
        int x, y;
        cell_xy(3, 0, x, y);
        sheet.text(x + 8, y + 40, "LUMO", 4, 120, 230, 255);
        sheet.text(x + 8, y + 84, "default data set", 2, 255, 190, 80);
        std::string dir = data_dir;
        // Keeps the end of a long path: "..." and the last 35 characters make 38, or 304 pixels,
        // which fits the 320-pixel cell after the indent of 8.
        if (dir.size() > 38) dir = "..." + dir.substr(dir.size() - 35);
        sheet.text(x + 8, y + 112, dir.c_str(), 1, 200, 200, 220);
    }
    // Scene 1: every page through nuv.gif's palette.
    {
        const char* pages[] = {"lumo.gif", "dudes.gif", "nuv.gif"};
        Picture pics[3];
        for (int i = 0; i < 3; ++i) pics[i] = read_gif(tex + pages[i]);
        // With nuv.gif missing, the scene falls back on the palette of lumo.gif, so the pages that
        // were found are still drawn.
        const uint8_t* pal = pics[2].ok ? pics[2].pal : pics[0].pal;
        for (int i = 0; i < 3; ++i) draw(i, 2, pages[i], pics[i], pal, "  (scene 1, nuv palette)");
    }
    // The logo effect's picture.
    Picture logo = read_gif(tex + "vel_log.gif");
    draw(3, 2, "vel_log.gif", logo, logo.pal, "  (logo effect)");
    // Scene 2: every page through selk.gif's palette, and the flare too.
    Picture selk = read_gif(tex + "selk.gif");
    {
        const char* pages[] = {"scene.gif", "sky.gif", "helix.gif", "selk.gif"};
        for (int i = 0; i < 4; ++i) {
            // selk.gif was read ahead of the loop because the three pages before it already need
            // its palette; it isn't read twice.
            Picture p = i == 3 ? selk : read_gif(tex + pages[i]);
            draw(i, 3, pages[i], p, selk.ok ? selk.pal : p.pal, "  (scene 2, selk palette)");
        }
    }
    // Finale at full size.
    int fx = GAP, fy = GAP + 4 * ROW_H;
    {
        Picture p = read_gif(tex + "vel_lg.gif");
        label(fx, fy, "vel_lg.gif  (finale, 640x480)");
        if (p.ok) {
            sheet.picture(fx, fy + LABEL, p, p.pal);
            ++drawn;
        } else {
            sheet.fill(fx, fy + LABEL, 640, 480, 90, 10, 20);
            missing.push_back("vel_lg.gif");
        }
    }
    // The flare (x3, over a dark ground, 0 transparent), the font and the shade table.
    int px = fx + 640 + GAP;
    {
        Picture p = read_gif(tex + "flare.gif");
        label(px, fy, "flare.gif x3");
        // The ground is 192 pixels square, room for 64 x 64 at three times the size.
        sheet.fill(px, fy + LABEL, 192, 192, 20, 10, 50);
        if (p.ok) {
            sheet.picture(px, fy + LABEL, p, selk.ok ? selk.pal : p.pal, 3, true);
            ++drawn;
        } else {
            missing.push_back("flare.gif");
        }
    }
    {
        int x = px + 192 + GAP + 8;
        label(x, fy, "bios.fnt");
        if (sheet.font.size() == 2048) {
            sheet.fill(x, fy + LABEL, 16 * 9 * 2, 16 * 9 * 2, 8, 6, 20);
            for (int c = 0; c < 256; ++c) {
                char s[2] = {static_cast<char>(c), 0};
                // Sixteen characters a row, each 16 pixels wide with a 1-pixel margin all round,
                // hence steps of 18: code 65 lands in column 1, row 4. Code 0 ends the string at
                // once, so its cell stays blank.
                sheet.text(x + (c % 16) * 18 + 1, fy + LABEL + (c / 16) * 18 + 1, s, 2, 200, 240, 255);
            }
        } else {
            missing.push_back("bios.fnt");
        }
    }
    {
        int y = fy + LABEL + 300;
        label(px, y, "tbl1.bin (colour across, level down, vel_log palette)");
        std::vector<uint8_t> table = read_file(tex + "tbl1.bin", 16384);
        // The entries are colour numbers, so they can only be shown with the logo's palette at
        // hand.
        if (table.size() == 16384 && logo.ok) {
            for (int l = 0; l < 64; ++l)
                for (int c = 0; c < 256; ++c) {
                    // The 64 levels of one colour lie side by side: colour 2 at level 5 is byte 2
                    // * 64 + 5 = 133.
                    uint8_t e = table[c * 64 + l];
                    // Each entry is drawn as a 2 x 2 block, 512 x 128 pixels for the whole table.
                    for (int k = 0; k < 2; ++k) {
                        auto six = [&](int j) {
                            uint8_t v = logo.pal[e * 3 + j] >> 2;
                            return static_cast<uint8_t>((v << 2) | (v >> 4));
                        };
                        sheet.put(px + c * 2, y + LABEL + l * 2 + k, six(0), six(1), six(2));
                        sheet.put(px + c * 2 + 1, y + LABEL + l * 2 + k, six(0), six(1), six(2));
                    }
                }
        } else if (table.size() != 16384) {
            missing.push_back("tbl1.bin");
        }
    }

    // A folder with none of a data set's files gets no sheet of empty cells.
    if (drawn == 0 && sheet.font.empty() && std::find(missing.begin(), missing.end(), "tbl1.bin") != missing.end()) {
        // Leaves before anything is written, so a mistyped folder doesn't overwrite an existing
        // sheet.
        std::fprintf(stderr, "lumo-inspect contact-sheet: %s: no file of a data set in %s\n", data_dir, tex.c_str());
        return 1;
    }
    // Missing files are only a warning; the sheet is written all the same.
    if (!missing.empty()) {
        std::string names;
        for (const std::string& name : missing) names += (names.empty() ? "" : ", ") + name;
        std::fprintf(stderr, "lumo-inspect contact-sheet: missing in %s: %s\n", tex.c_str(), names.c_str());
    }
    bool ok = write_png_rgb(out, sheet.rgb.data(), sheet.w, sheet.h);
    if (!ok) std::fprintf(stderr, "lumo-inspect contact-sheet: can't write %s\n", out);
    // The summary is printed even after a failed write, with "written" false, so a script reading
    // stdout gets JSON either way. Messages for people go to stderr.
    std::printf("{\"png\": %s, \"written\": %s, \"pictures\": %d, \"missing\": [", json_string(out).c_str(),
                ok ? "true" : "false", drawn);
    for (size_t i = 0; i < missing.size(); ++i)
        std::printf("%s%s", i ? ", " : "", json_string(missing[i].c_str()).c_str());
    std::printf("]}\n");
    return ok ? 0 : 1;
}

// Nothing above calls run_contact_sheet; this object is given its address along with the
// subcommand's name and argument line.
InspectCommand reg("contact-sheet", "DATADIR --png OUT", run_contact_sheet,
                   "      draws every picture of the data set in DATADIR (the folder that holds\n"
                   "      textures/) on one labelled sheet; what is missing is listed in the JSON\n"
                   "      and on stderr\n");

}  // namespace
