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

// On a terminal the kit offers its set-up when the host's audio output cannot be opened, but only
// in a run whose music the host's output may play: not on the virtual clock, nor with --sound none.
TEST(NoAudioDevice, TheSetUpIsOfferedOnATerminalOnlyWhenTheHostsOutputMayPlay) {
    if (std::system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "script (util-linux) is not installed";
    struct Case {
        const char* args;
        bool offered;
    };
    const Case cases[] = {
        {"--keys 2:esc", true},
        {"--keys 2:esc --sound none", false},
        {"--keys 2:esc --fast", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const std::string dir = make_temp_dir();
        // The answer 2 (No Sound) waits in the terminal's input for the menu, if it comes.
        const std::string line = "printf '2\\n' | SDL_AUDIODRIVER=lumo-none SDL_VIDEODRIVER=dummy timeout -s KILL 30 "
                                 "script -qec '" + std::string(LUMO_BIN_DIR) + "/lumo --data " + default_data_dir() +
                                 " " + c.args + "' /dev/null >" + dir + "/terminal.txt 2>&1";
        const int raw = std::system(line.c_str());
        ASSERT_TRUE(WIFEXITED(raw));
        EXPECT_EQ(WEXITSTATUS(raw), 0);
        const std::string text = slurp(dir + "/terminal.txt");
        EXPECT_EQ(text.find("Sound set-up") != std::string::npos, c.offered) << text;
        EXPECT_NE(text.find("Using No Sound"), std::string::npos) << text;
        EXPECT_NE(text.find("by the Lumo developers"), std::string::npos) << text;
    }
}

}  // namespace
