/*
 * Command-line front end of the asset generator: it either answers an option and exits, or makes
 * the output folders, runs the three writers on them and turns their results into the exit status.
 */
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/assets/generator.h"

namespace {
const char* const USAGE =
    "usage: lumo-assets OUTDIR\n"
    "       lumo-assets --icons DIR NAME\n"
    "Writes the default data set of lumo into OUTDIR (made if missing): the module\n"
    "lumo-mx.s3m, the pictures, font and shade table in textures/, the scenes in\n"
    "objects/.\n"
    "\n"
    "  --icons DIR NAME   write the program's icon, drawn from the logo, as\n"
    "                     DIR/SIZExSIZE/apps/NAME.png for the sizes 16 to 512\n"
    "  --version          print the version\n"
    "  --help             print this help\n";
}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
        std::fputs(USAGE, stdout);
        return 0;
    }
    if (argc == 2 && !std::strcmp(argv[1], "--version")) {
        std::printf("lumo-assets %s\n", LUMO_VERSION);
        return 0;
    }
    if (argc == 4 && !std::strcmp(argv[1], "--icons")) return write_icons(argv[2], argv[3]) ? 0 : 1;
    // A lone argument starting with '-' ends here too, so a mistyped option such as --icon doesn't
    // become a folder name.
    if (argc != 2 || argv[1][0] == '-') {
        std::fputs(USAGE, stderr);
        return 2;
    }
    std::string out = argv[1];
    // OUTDIR comes first because mkdir makes one level only.
    for (const std::string& dir : {out, out + "/textures", out + "/objects"}) {
        if (::mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) {
            std::perror(dir.c_str());
            return 1;
        }
        // EEXIST is also what mkdir gives for a plain file of that name, so the type is checked;
        // stat follows links, so a link to a folder passes.
        struct stat st;
        if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            std::fprintf(stderr, "lumo-assets: %s: not a folder\n", dir.c_str());
            return 1;
        }
    }
    bool ok = write_module(out);
    // The call stands left of &&, so it runs even when an earlier writer failed.
    ok = write_pictures(out) && ok;
    ok = write_scenes(out) && ok;
    return ok ? 0 : 1;
}
