/*
 * Runs lumo-assets through the shell into two temporary directories when generated_data() is first
 * called, and keeps both paths for the rest of the program.
 */
#include "support/generated_data.h"

#include <cstdio>
#include <cstdlib>

#include "support/test_machine.h"

const GeneratedData& generated_data() {
    // A later call returns the same pair, even after a failed run.
    static GeneratedData data = [] {
        GeneratedData out{make_temp_dir(), make_temp_dir()};
        for (const std::string& dir : {out.first, out.second}) {
            std::string cmd = std::string(LUMO_BIN_DIR) + "/lumo-assets " + dir + " > " + dir + "/log.txt 2>&1";
            int status = std::system(cmd.c_str());
            if (status != 0) std::fprintf(stderr, "lumo-assets exited with %d (see %s/log.txt)\n", status, dir.c_str());
        }
        return out;
    }();
    return data;
}
