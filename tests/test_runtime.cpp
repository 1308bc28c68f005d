// The show's runtime on the virtual machine: screen tables, the DAC, fades, the tick clock, the
// keyboard and the emergency exit.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/machine.h"
#include "platform/pc.h"
#include "platform/sound_kit.h"
#include "render/frame_buffers.h"
#include "show/clock.h"
#include "show/music.h"
#include "show/palette.h"
#include "show/timeline.h"
#include "support/s3m_fixture.h"
#include "support/test_machine.h"

namespace {

// One machine for the whole program: music on the silent device, the show's handlers in place.
class Runtime : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static std::string dir = make_temp_dir();
        write_s3m(dir, "lumo-mx.s3m", S3mFixture{});
        start_test_machine(dir.c_str());
        static bool started = false;
        if (!started) {
            started = true;
            start_music("lumo-mx.s3m", 's');
            start_show();
        }
    }
    void SetUp() override {
        machine_set_timer_rate(50);
        ticks_per_second = 50;
    }
};

// The levels that show_palette wrote, one per call, read from the port traffic: with every
// component of display_palette at 63, a level l writes 63 × l >> 6.
std::vector<int> traced_red_of_entry_0() {
    const PortWrite* w;
    size_t n = machine_port_trace(&w);
    std::vector<int> values;
    for (size_t i = 0; i + 1 < n; ++i)
        if (w[i].port == 0x3C8 && w[i].value == 0 && w[i + 1].port == 0x3C9) values.push_back(w[i + 1].value);
    return values;
}

TEST_F(Runtime, ScreenTablesAndPages) {
    EXPECT_EQ(row_offset[0], 0);
    EXPECT_EQ(row_offset[199], 63680);
    EXPECT_EQ(picture_page_ptr[14], picture_pages_base + 14 * 64000);
    EXPECT_EQ(picture_page_ptr[14] + 64000, picture_pages_base + 15 * 64000);
    EXPECT_EQ(raster_target, back_buffer);
    EXPECT_EQ(machine_video_mode(), 0x13);
}

TEST_F(Runtime, SetDacEntryIsFourPortWritesIndexFirst) {
    machine_clear_port_trace();
    machine_trace_ports(true);
    set_dac_entry(0, 0, 0, 0);
    set_dac_entry(7, 63, 10, 1);
    machine_trace_ports(false);
    const PortWrite* w;
    ASSERT_EQ(machine_port_trace(&w), 8u);
    const PortWrite expected[8] = {{0x3C8, 0}, {0x3C9, 0}, {0x3C9, 0}, {0x3C9, 0},
                                   {0x3C8, 7}, {0x3C9, 63}, {0x3C9, 10}, {0x3C9, 1}};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(w[i].port, expected[i].port) << i;
        EXPECT_EQ(w[i].value, expected[i].value) << i;
    }
    EXPECT_EQ(machine_dac()[7 * 3 + 0], 63);
    EXPECT_EQ(machine_dac()[7 * 3 + 2], 1);
}

TEST_F(Runtime, ShowPaletteScalesEveryEntry) {
    for (int i = 0; i < 256; ++i) {
        display_palette[i * 3 + 0] = static_cast<uint8_t>(i % 64);
        display_palette[i * 3 + 1] = static_cast<uint8_t>((i * 7) % 64);
        display_palette[i * 3 + 2] = static_cast<uint8_t>(63 - i % 64);
    }
    display_palette[5 * 3 + 0] = 63;
    display_palette[5 * 3 + 1] = 10;
    display_palette[5 * 3 + 2] = 1;
    show_palette(64);
    EXPECT_EQ(0, std::memcmp(machine_dac(), display_palette, 768));
    show_palette(32);
    EXPECT_EQ(machine_dac()[15], 31);
    EXPECT_EQ(machine_dac()[16], 5);
    EXPECT_EQ(machine_dac()[17], 0);
    show_palette(0);
    for (int i = 0; i < 768; ++i) ASSERT_EQ(machine_dac()[i], 0) << i;
}

TEST_F(Runtime, CapturePaletteReadsTheDacBack) {
    for (int i = 0; i < 256; ++i) set_dac_entry(static_cast<uint8_t>(i), i % 64, (i / 4) % 64, (255 - i) % 64);
    std::memset(display_palette, 0xEE, 768);
    capture_palette();
    EXPECT_EQ(0, std::memcmp(machine_dac(), display_palette, 768));
}

TEST_F(Runtime, RetraceWaitEndsJustAfterARetrace) {
    wait_for_retrace_end();
    EXPECT_EQ(inportb(0x3DA) & 8, 0);
    double t0 = machine_time();
    wait_for_retrace_end();
    EXPECT_NEAR(machine_time() - t0, 1.0 / 70, 1e-6);
}

// A fade writes the palette once per refresh, with levels that never fall and end exactly at
// 64 (or 0).
TEST_F(Runtime, FadesWriteOncePerFrameMonotonicallyToTheEnd) {
    for (int rate : {50, 100}) {
        machine_set_timer_rate(rate);
        ticks_per_second = rate;
        std::memset(display_palette, 63, 768);
        for (bool in : {true, false}) {
            machine_clear_port_trace();
            machine_trace_ports(true);
            uint64_t r0 = machine_refresh_count();
            if (in)
                fade_in(seconds_to_ticks(1.0));
            else
                fade_out(seconds_to_ticks(1.0));
            uint64_t frames = machine_refresh_count() - r0;
            machine_trace_ports(false);
            std::vector<int> levels = traced_red_of_entry_0();
            SCOPED_TRACE(testing::Message() << "rate " << rate << (in ? " fade-in" : " fade-out"));
            ASSERT_GE(levels.size(), 60u);
            EXPECT_LE(levels.size(), frames + 1);
            EXPECT_NEAR(static_cast<double>(frames), 70.0, 2.0);
            for (size_t i = 1; i < levels.size(); ++i) {
                if (in)
                    ASSERT_GE(levels[i], levels[i - 1]) << i;
                else
                    ASSERT_LE(levels[i], levels[i - 1]) << i;
            }
            EXPECT_EQ(levels.back(), in ? 63 : 0);
            EXPECT_EQ(0, std::memcmp(machine_dac(), in ? display_palette : std::vector<uint8_t>(768, 0).data(), 768));
        }
    }
}

TEST_F(Runtime, ZeroLengthFadesWriteTheFinalLevelAfterOneRetraceWait) {
    std::memset(display_palette, 40, 768);
    machine_clear_port_trace();
    machine_trace_ports(true);
    fade_in(0);
    fade_out(0);
    machine_trace_ports(false);
    std::vector<int> levels = traced_red_of_entry_0();
    ASSERT_EQ(levels.size(), 2u);
    EXPECT_EQ(levels[0], 40);
    EXPECT_EQ(levels[1], 0);
}

// One processor: with interrupts off, timer interrupts that fall due wait; sti delivers every
// one of them, none lost, and a handler's own port calls do not start another handler.
TEST_F(Runtime, InterruptsThatFallDueWithInterruptsOffComeAtStiAllOfThem) {
    wait_sequence_ticks(sequence_ticks + 1);  // align on an interrupt
    reset_sequence_ticks();
    disable_interrupts();
    double t0 = machine_time();
    while (machine_time() - t0 < 0.5) cpu_halt();  // time passes, 25 or more interrupts fall due
    const int due = static_cast<int>((machine_time() - t0) * 50 + 1e-6);
    EXPECT_GE(due, 25);
    EXPECT_EQ(sequence_ticks, 0);
    (void)inportb(0x3DA);  // a port is no way round the interrupt flag
    EXPECT_EQ(sequence_ticks, 0);
    enable_interrupts();
    EXPECT_EQ(sequence_ticks, due);
}

TEST_F(Runtime, TicksFollowTheTimerRate) {
    for (int rate : {50, 100}) {
        machine_set_timer_rate(rate);
        wait_sequence_ticks(sequence_ticks + 1);  // align on an interrupt
        reset_sequence_ticks();
        effect_ticks = 0;
        double t0 = machine_time();
        wait_sequence_ticks(rate);
        EXPECT_NEAR(machine_time() - t0, 1.0, 1e-6) << rate;
        EXPECT_EQ(effect_ticks, rate);
    }
}

TEST_F(Runtime, SecondsBecomeWholeTicks) {
    ticks_per_second = 100;
    EXPECT_EQ(seconds_to_ticks(2.8), 280);
    EXPECT_EQ(seconds_to_ticks(2.4), 240);
    EXPECT_EQ(seconds_to_ticks(0.5), 50);
    ticks_per_second = 50;
    EXPECT_EQ(seconds_to_ticks(2.8), 140);
    EXPECT_EQ(seconds_to_ticks(2.4), 120);
    EXPECT_EQ(seconds_to_ticks(0.5), 25);
}

void settle() {
    for (int i = 0; i < 3; ++i) cpu_halt();
}

TEST_F(Runtime, KeyboardKeepsTheTableOfHeldKeys) {
    machine_key_event(0x39, true, false);
    settle();
    EXPECT_TRUE(key_held(KEY_SPACE));
    machine_key_event(0x39, true, false);  // auto-repeat sets it again
    key_clear(KEY_SPACE);
    settle();
    EXPECT_TRUE(key_held(KEY_SPACE));
    machine_key_event(0x39, false, false);
    settle();
    EXPECT_FALSE(key_held(KEY_SPACE));
    // A release of a key never pressed leaves it up.
    machine_key_event(0x19, false, false);
    settle();
    EXPECT_FALSE(key_held(KEY_P));
    // The grey arrows arrive as 0xE0 and their keypad twin's code.
    machine_key_event(0x4B, true, true);
    settle();
    EXPECT_TRUE(key_held(KEY_LEFT));
    EXPECT_EQ(key_down[0x60], 0);
    machine_key_event(0x4B, false, true);
    settle();
    EXPECT_FALSE(key_held(KEY_LEFT));
}

TEST_F(Runtime, KeyNumbersMapToTheirScancodes) {
    const std::pair<int, int> named[] = {{KEY_ESC, 0x01},   {KEY_I, 0x17},     {KEY_O, 0x18},
                                         {KEY_P, 0x19},     {KEY_SPACE, 0x39}, {KEY_LEFT, 0x4B},
                                         {KEY_RIGHT, 0x4D}, {KEY_PAD_MINUS, 0x4A}, {KEY_PAD_PLUS, 0x4E}};
    for (auto [number, code] : named) EXPECT_EQ(key_scancode[number], code) << number;
    EXPECT_EQ(key_scancode[84], 0x53);
    EXPECT_EQ(key_scancode[12], 0x58);
}

// The display takes at most one presented frame per refresh; a frame presented right after a
// retrace wait does not wait again.
TEST_F(Runtime, PresentsArePacedOnePerRefresh) {
    present_back_buffer();
    uint64_t r0 = machine_refresh_count();
    uint64_t p0 = machine_presented_frames();
    for (int i = 0; i < 10; ++i) present_back_buffer();
    EXPECT_EQ(machine_refresh_count() - r0, 10u);
    EXPECT_EQ(machine_presented_frames() - p0, 10u);
    wait_for_retrace_end();
    double t0 = machine_time();
    present_back_buffer();
    EXPECT_EQ(machine_time(), t0);
    present_back_buffer();
    EXPECT_GT(machine_time(), t0);
    // Clearing the screen is no presented frame.
    t0 = machine_time();
    clear_screen_memory();
    clear_screen_memory();
    EXPECT_EQ(machine_time(), t0);
}

TEST_F(Runtime, EscEndsTheShowWithStatusZero) {
    EXPECT_EXIT(
        {
            machine_key_event(0x01, true, false);
            for (;;) cpu_halt();
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
