// The music on the host's audio output during --from: the output is held, and the timer of that
// device (100 ticks a second) moves the music on as its sound would, so that it starts from the
// right moment. SDL's dummy drivers stand in for a sound card and a display.
#include <gtest/gtest.h>

#include <libopenmpt/libopenmpt.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/pc.h"
#include "platform/sound_kit.h"
#include "show/clock.h"
#include "show/music.h"
#include "support/s3m_fixture.h"
#include "support/test_machine.h"

namespace {

// Order and row of an independent player of the same module `seconds` into the song.
void reference_position(const std::vector<uint8_t>& bytes, double seconds, int* order, int* row) {
    openmpt_module* mod = openmpt_module_create_from_memory2(bytes.data(), bytes.size(), nullptr, nullptr, nullptr,
                                                             nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(mod, nullptr);
    openmpt_module_set_position_seconds(mod, seconds);
    *order = openmpt_module_get_current_order(mod);
    *row = openmpt_module_get_current_row(mod);
    openmpt_module_destroy(mod);
}

TEST(HeldOutput, TheTimerMovesTheMusicOnAsItsSoundWould) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    const std::string dir = make_temp_dir();
    S3mFixture f;
    f.orders = {0, 1, 2, 0, 1, 2, 255};
    f.patterns = 3;
    f.speed = 6;
    write_s3m(dir, "lumo-mx.s3m", f);
    const std::vector<uint8_t> bytes = make_s3m(f);

    static MachineOptions options;
    options.data_dir = dir.c_str();
    options.host_audio = true;
    options.from = "100";  // the seek outlasts the test
    machine_start(options);
    start_music("lumo-mx.s3m", 's');
    if (music_device() != KIT_HOST_AUDIO) GTEST_SKIP() << "SDL's dummy audio driver could not be opened";
    set_ticks_per_second();
    EXPECT_EQ(ticks_per_second, 100);
    install_timer_handler();
    for (double seconds : {1.5, 7.25, 20.0}) {
        SCOPED_TRACE(seconds);
        wait_effect_ticks(static_cast<int32_t>(seconds * 100));
        EXPECT_NEAR(machine_show_time(), seconds, 0.011);
        poll_music();
        int order, row;
        reference_position(bytes, seconds, &order, &row);
        EXPECT_EQ(song_position, order);
        EXPECT_NEAR(song_row, row, 1);
    }
}

}  // namespace
