// The show in real time on a host whose audio output can't be opened: the kit falls back to its
// silent device, says so in its status line and the show plays to its end as usual.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "support/default_data.h"
#include "support/run_program.h"
#include "support/test_machine.h"

namespace {

TEST(NoAudioDevice, TheShowPlaysOnTheSilentDevice) {
    const std::string dir = make_temp_dir();
    // SDL finds no such audio driver; the dummy video driver needs no display. Standard input is
    // no terminal, so the kit's set-up menu is not offered.
    const std::string line = "SDL_AUDIODRIVER=lumo-none SDL_VIDEODRIVER=dummy timeout -s KILL 30 " +
                             std::string(LUMO_BIN_DIR) + "/lumo --data " + default_data_dir() + " --keys 2:esc </dev/null >" +
                             dir + "/out.txt 2>" + dir + "/err.txt";
    const int raw = std::system(line.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 0);
    const std::string out = slurp(dir + "/out.txt");
    EXPECT_EQ(out.rfind("\nUsing No Sound\nsilent mixer, using port 0, IRQ 0 and DMA 0\n", 0), 0u) << out;
    EXPECT_NE(out.find("by the Lumo developers"), std::string::npos) << out;
    EXPECT_EQ(slurp(dir + "/err.txt"), "");
}

}  // namespace
