// The fuzz targets' replay driver (the build without libFuzzer) over the default data set and a
// few broken files: every input runs through, and no input file is left behind in /tmp.
#include <gtest/gtest.h>

#include <glob.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/default_data.h"
#include "support/test_machine.h"

namespace {

size_t leftover_inputs() {
    glob_t found{};
    const size_t n = ::glob("/tmp/lumo-fuzz-*", 0, nullptr, &found) == 0 ? found.gl_pathc : 0;
    ::globfree(&found);
    return n;
}

TEST(FuzzReplay, EveryInputRunsAndNoInputFileIsLeft) {
    const std::string data = default_data_dir();
    const std::string dir = make_temp_dir();
    // Cut copies: the first kilobyte of a picture and of a scene, and an empty file.
    const std::string cut = "head -c 1024 " + data + "/textures/nuv.gif >" + dir + "/cut.gif && head -c 1024 " + data +
                            "/objects/pot.3ds >" + dir + "/cut.3ds && : >" + dir + "/empty";
    ASSERT_EQ(std::system(cut.c_str()), 0);
    const size_t before = leftover_inputs();
    struct Case {
        const char* target;
        std::string inputs;
    } cases[] = {
        {"fuzz_picture", data + "/textures/*.gif " + dir + "/cut.gif " + dir + "/empty"},
        {"fuzz_scene", data + "/objects/*.3ds " + dir + "/cut.3ds " + dir + "/empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        const int raw = std::system((std::string(LUMO_BIN_DIR) + "/" + c.target + " " + c.inputs).c_str());
        ASSERT_TRUE(WIFEXITED(raw));
        EXPECT_EQ(WEXITSTATUS(raw), 0);
    }
    EXPECT_EQ(leftover_inputs(), before);
}

}  // namespace
