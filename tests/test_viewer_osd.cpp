// The on-screen display's model, the help overlay and the window's title, as a host reads them
// (platform/viewer/osd.h), on a machine of its own whose show has two parts: what they say as the
// show runs, pauses, changes part and the viewer's volume, and when the display shows and fades;
// and the pause that a host asks for (machine_paused) where --from's seek ends held.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/machine.h"
#include "platform/pc.h"
#include "platform/viewer/osd.h"

namespace {

const ShowPart PARTS[] = {
    {"titles", "titles", 0, 0.0, 0.0},
    {"scene1", "scene 1", 2, 10.0, 5.0},
};

void timer() { outportb(0x20, 0x20); }

std::string window_title() {
    char text[128];
    viewer_title(text, sizeof text);
    return text;
}

// A headless machine on the virtual clock for a show of the two parts above, 20 s long.
MachineOptions two_part_show() {
    MachineOptions options;
    options.headless = true;
    options.fast = true;
    options.host_audio = false;
    options.parts = PARTS;
    options.part_count = 2;
    options.show_seconds = 20.0;
    return options;
}

class ViewerOsdTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static MachineOptions options = two_part_show();
        options.volume = 70;
        machine_start(options);
    }
    // The machine runs on to show time t (the clock moves at halts).
    static void run_to(double t) {
        while (machine_show_time() < t) cpu_halt();
    }
    // A viewer key, taken at the machine's next call.
    static void command(int c, double argument = 0) {
        machine_viewer_command(c, argument);
        (void)inportb(0x3DA);
    }
    static std::string title() { return window_title(); }
    static void clear_the_screen() { rep_stosd(conventional_memory(VGA_MEMORY), 0, 16000); }
};

bool help_has(const char* text) {
    for (const char* const* line = viewer_help(); line && *line; ++line)
        if (std::string(*line).find(text) != std::string::npos) return true;
    return false;
}

TEST_F(ViewerOsdTest, WhatItSaysAndWhen) {
    ViewerOsd osd;
    EXPECT_FALSE(viewer_osd(&osd)) << "nothing before a viewer key";
    EXPECT_EQ(title(), "Lumo");
    DpmiRegs mode13{};
    mode13.eax = 0x13;
    dpmi_simulate_real_mode_interrupt(0x10, mode13);
    dos_set_vect(8, timer);  // the show's clock starts
    run_to(1.234);
    EXPECT_EQ(title(), "Lumo - titles - 0:01");
    EXPECT_FALSE(viewer_osd(&osd));

    // A viewer key shows it: the time (cut to hundredths), the show's length, the part, the volume.
    command(VIEWER_VOLUME_DOWN);
    ASSERT_TRUE(viewer_osd(&osd));
    EXPECT_EQ(osd.alpha, 1.0f);
    const int cs = static_cast<int>(machine_show_time() * 100);  // cut, never rounded
    char expected[64];
    std::snprintf(expected, sizeof expected, "0:%02d.%02d / 0:20.00  titles", cs / 100, cs % 100);
    EXPECT_EQ(std::string(osd.lines[0]), expected);
    EXPECT_EQ(std::string(osd.lines[1]), "volume 60 %");
    EXPECT_NEAR(osd.position, machine_show_time() / 20, 0.0001);
    ASSERT_EQ(osd.part_count, 2);
    EXPECT_EQ(osd.part_starts[0], 0.0f);
    EXPECT_EQ(osd.part_starts[1], 0.25f);
    EXPECT_GT(osd.redraw_after_ms, 0) << "the time moves on";
    EXPECT_LE(osd.redraw_after_ms, 15);

    // The part is the machine's count of the screen's clears; mute and pause are states.
    clear_the_screen();
    clear_the_screen();
    run_to(2.5);
    command(VIEWER_MUTE);
    command(VIEWER_PAUSE);
    ASSERT_TRUE(viewer_osd(&osd));
    EXPECT_EQ(std::string(osd.lines[0]).substr(0, 19), "0:02.50 / 0:20.00  ");
    EXPECT_EQ(std::string(osd.lines[0]).substr(19), "scene 1");
    EXPECT_EQ(std::string(osd.lines[1]), "paused  muted");
    EXPECT_EQ(title().substr(0, 32), "Lumo - scene 1 - paused at 0:02.");
    double at = 0;
    EXPECT_TRUE(machine_paused(&at));
    command(VIEWER_PAUSE);
    command(VIEWER_MUTE);
    EXPECT_FALSE(machine_paused(nullptr));
    ASSERT_TRUE(viewer_osd(&osd));
    EXPECT_EQ(std::string(osd.lines[1]), "volume 60 %");
    command(VIEWER_VOLUME_UP);
    command(VIEWER_VOLUME_UP);
    command(VIEWER_VOLUME_UP);
    command(VIEWER_VOLUME_UP);
    command(VIEWER_VOLUME_UP);
    ASSERT_TRUE(viewer_osd(&osd));
    EXPECT_EQ(std::string(osd.lines[1]), "volume 100 %") << "no louder than 100";

    // The help overlay lists the show's keys and the viewer's, until F1 again.
    EXPECT_EQ(viewer_help(), nullptr);
    command(VIEWER_HELP);
    ASSERT_NE(viewer_help(), nullptr);
    for (const char* key : {"Esc", "Space", "keypad + -", "Left Right", "O I", "Pause, F9", ".  ,", "[  ]", "{  }",
                            "Page Up", "Page Down", "Home", "9  0", "m ", "Tab", "F1", "F11, Alt+Enter", "F12"})
        EXPECT_TRUE(help_has(key)) << key;
    command(VIEWER_HELP);
    EXPECT_EQ(viewer_help(), nullptr);

    // It fades out about 2 s after the last key; Tab keeps it on.
    std::this_thread::sleep_for(std::chrono::milliseconds(2600));
    EXPECT_FALSE(viewer_osd(&osd));
    command(VIEWER_OSD);
    std::this_thread::sleep_for(std::chrono::milliseconds(2600));
    ASSERT_TRUE(viewer_osd(&osd));
    EXPECT_EQ(osd.alpha, 1.0f);
    EXPECT_EQ(std::string(osd.lines[1]), "") << "no state to tell at the full volume";
    command(VIEWER_OSD);
}

// A pause taken while the seek of --from runs holds the show at the moment sought; the title says
// so, and so does machine_paused to the host's own thread (where the window asks whether `.` is
// the viewer's step or the show's key). The host's thread looks until the title says it (ten
// seconds at most), tells what it saw, and lets the show go on.
void pause_during_the_seek_of_from() {
    static MachineOptions options = two_part_show();
    options.from = "3";
    machine_start(options);
    DpmiRegs mode13{};
    mode13.eax = 0x13;
    dpmi_simulate_real_mode_interrupt(0x10, mode13);
    dos_set_vect(8, timer);  // the show's clock starts, and the seek with it
    machine_viewer_command(VIEWER_PAUSE, 0);
    std::thread host([] {
        for (int i = 0; i < 200 && window_title().find("paused") == std::string::npos; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        double at = -1;
        const bool paused = machine_paused(&at);
        std::fprintf(stderr, "title: %s; machine_paused: %d %s\n", window_title().c_str(), paused ? 1 : 0,
                     std::fabs(at - 3.0) < 1.0 / 70 ? "at the moment" : "elsewhere");
        machine_viewer_command(VIEWER_PAUSE, 0);
    });
    while (machine_show_time() < 3.5) cpu_halt();
    host.join();
    dos_exit(0);
}

TEST(ViewerPause, APauseTakenDuringTheSeekOfFromIsTheHostsToo) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(pause_during_the_seek_of_from(), ::testing::ExitedWithCode(0),
                "title: Lumo - titles - paused at 0:03\\.00; machine_paused: 1 at the moment\n");
}

}  // namespace
