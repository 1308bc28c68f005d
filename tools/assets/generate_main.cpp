#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "tools/assets/generator.h"

int main(int argc, char** argv) {
    if (argc != 2 || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: lumo-assets OUTDIR\n");
        return 2;
    }
    std::string out = argv[1];
    for (const std::string& dir : {out, out + "/textures", out + "/objects"}) {
        if (::mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) {
            std::perror(dir.c_str());
            return 1;
        }
    }
    bool ok = write_module(out);
    ok = write_pictures(out) && ok;
    ok = write_scenes(out) && ok;
    return ok ? 0 : 1;
}
