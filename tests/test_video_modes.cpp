// The VESA module against the virtual PC's video BIOS, with controllers of several kinds.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/pc.h"
#include "show/timeline.h"
#include "show/video_modes.h"
#include "support/s3m_fixture.h"
#include "support/test_machine.h"

namespace {

// Gives the virtual PC's video BIOS a chosen VBE version, OEM string and mode list, then checks
// what the VESA module makes of them. The usual path runs from machine_configure_vbe through
// read_vesa_info to find_vesa_mode, and in the later tests on to set_vesa_mode or the whole show.
// The information is read again after each new configuration, and the global vesa_mode_active has
// to be false before a mode set that should succeed. Calls that end the process run inside
// EXPECT_EXIT, in a child, so the test itself goes on. The three modes here are the fixture's
// default list.
const VbeModeSpec STANDARD_MODES[] = {
    {0x100, 640, 400, 8, true}, {0x101, 640, 480, 8, true}, {0x103, 800, 600, 8, true}};

class VideoModes : public ::testing::Test {
protected:
    void SetUp() override {
        start_test_machine();
        machine_configure_vbe(0x0200, "Lumo virtual VGA", STANDARD_MODES, 3);
        vesa_mode_active = false;  // each test is a run of its own
    }
};

TEST_F(VideoModes, FindsTheModeAndCopiesTheStrings) {
    std::optional<VesaInfo> info = read_vesa_info();
    ASSERT_TRUE(info);
    EXPECT_EQ(vesa_version(*info), 0x0200);
    EXPECT_STREQ(vesa_oem_string(*info), "Lumo virtual VGA");
    EXPECT_STRNE(vesa_vendor_name(*info), "");
    EXPECT_EQ(vesa_mode(*info, 0), 0x100);
    // Index 3 is one past the three configured modes, where the list's end mark 0xFFFF stands.
    EXPECT_EQ(vesa_mode(*info, 3), 0xFFFF);
    EXPECT_EQ(find_vesa_mode(640, 480, 8, *info), 0x101);
    // 0 means that no mode fits, so a caller has to test for it before using the number.
    EXPECT_EQ(find_vesa_mode(1024, 768, 8, *info), 0);
    uint8_t mode_info[256];
    ASSERT_EQ(read_mode_info(0x101, mode_info), 1);
    // Byte 25 of the VBE mode information block holds the bits per pixel.
    EXPECT_EQ(mode_info[25], 8);
    EXPECT_EQ(read_mode_info(0x155, mode_info), 0);
}

// Version 3.00 with this OEM string is read as 1.02, which require_vesa turns away, while exactly
// 2.00 is left as it is.
TEST_F(VideoModes, VortexControllersAboveTwoCountAsOnePointTwo) {
    machine_configure_vbe(0x0300, "VORTEX VGA", STANDARD_MODES, 3);
    std::optional<VesaInfo> info = read_vesa_info();
    ASSERT_TRUE(info);
    EXPECT_EQ(vesa_version(*info), 0x0102);
    // The refusal ends the process with status 0, not an error status; the empty pattern matches
    // whatever goes to stderr.
    EXPECT_EXIT(require_vesa(), ::testing::ExitedWithCode(0), "");
    machine_configure_vbe(0x0200, "VORTEX VGA", STANDARD_MODES, 3);
    info = read_vesa_info();
    ASSERT_TRUE(info);
    EXPECT_EQ(vesa_version(*info), 0x0200);
    require_vesa();  // accepted: returns
}

// The vendor, product and revision strings came with VBE 2.0. For a 1.02 controller they must read
// as empty strings, not null pointers, which EXPECT_STREQ would tell apart; the OEM string is
// still given.
TEST_F(VideoModes, OldControllersGetEmptyVendorStrings) {
    machine_configure_vbe(0x0102, "Old card", STANDARD_MODES, 3);
    std::optional<VesaInfo> info = read_vesa_info();
    ASSERT_TRUE(info);
    EXPECT_STREQ(vesa_vendor_name(*info), "");
    EXPECT_STREQ(vesa_product_name(*info), "");
    EXPECT_STREQ(vesa_product_revision(*info), "");
    EXPECT_STREQ(vesa_oem_string(*info), "Old card");
    EXPECT_EXIT(require_vesa(), ::testing::ExitedWithCode(0), "");
}

TEST_F(VideoModes, TheFirstModeWithALinearFrameBufferIsTaken) {
    const VbeModeSpec twice[] = {{0x110, 640, 480, 8, false}, {0x101, 640, 480, 8, true}};
    machine_configure_vbe(0x0200, "Lumo virtual VGA", twice, 2);
    std::optional<VesaInfo> info = read_vesa_info();
    ASSERT_TRUE(info);
    EXPECT_EQ(find_vesa_mode(640, 480, 8, *info), 0x101);
}

// At two bytes a mode, 511 modes and the end mark take 1024 bytes, and the read fails as a whole
// instead of giving a shortened list. With 400 modes the list takes 802 bytes and fits.
TEST_F(VideoModes, AModeListThatDoesNotFitTheAreaFails) {
    std::vector<VbeModeSpec> many;
    for (int i = 0; i < 511; ++i) many.push_back({static_cast<uint16_t>(0x100 + i), 320, 200, 8, true});
    machine_configure_vbe(0x0200, "Lumo virtual VGA", many.data(), static_cast<int>(many.size()));
    EXPECT_FALSE(read_vesa_info());
    many.resize(400);
    machine_configure_vbe(0x0200, "Lumo virtual VGA", many.data(), static_cast<int>(many.size()));
    EXPECT_TRUE(read_vesa_info());
}

TEST_F(VideoModes, WithoutTheExtensionTheShowStopsAtItsCheck) {
    machine_configure_vbe(0, "", nullptr, 0);
    EXPECT_FALSE(read_vesa_info());
    EXPECT_EXIT(require_vesa(), ::testing::ExitedWithCode(0), "");
}

TEST_F(VideoModes, WithoutA640x480ModeTheShowEndsBeforeItStarts) {
    // Each entry misses in one respect: the first has 400 rows, the second 16 bits per pixel.
    const VbeModeSpec small[] = {{0x100, 640, 400, 8, true}, {0x111, 640, 480, 16, true}};
    machine_configure_vbe(0x0200, "Lumo virtual VGA", small, 2);
    EXPECT_EXIT(show_main(), ::testing::ExitedWithCode(0), "");
}

// Set once per run: the 640x480 mode with its linear frame buffer, rows of 640 bytes.
TEST_F(VideoModes, SetVesaModeMapsTheFrameBufferOnce) {
    // Starting from mode 13h, the 0x101 read back below can only come from set_vesa_mode.
    set_mode_13h();
    std::optional<VideoMode> mode = set_vesa_mode(640, 480, 8);
    ASSERT_TRUE(mode);
    EXPECT_EQ(mode->mode_number, 0x101u);
    EXPECT_EQ(mode->width, 640u);
    EXPECT_EQ(mode->bytes_per_pixel, 1u);
    ASSERT_NE(mode->frame_buffer, nullptr);
    EXPECT_EQ(machine_video_mode(), 0x101);
    // Writes all 307200 bytes of the frame, one per pixel, so the mapping has to reach the last
    // row.
    std::memset(mode->frame_buffer, 7, 640 * 480);
    // A second set in the same run gives no mode, even with the same arguments.
    EXPECT_FALSE(set_vesa_mode(640, 480, 8));
    set_text_mode();
    EXPECT_EQ(machine_video_mode(), 3);
    // The conventional-memory blocks of all these calls were given back.
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(read_vesa_info());
}

// The final part's mode set takes the mode that the start-up check found: the first 640x480x8
// mode with a linear frame buffer whose information the BIOS gives, whatever comes before it.
TEST_F(VideoModes, TheModeSetTakesTheModeTheCheckFound) {
    struct Case {
        const char* what;
        std::vector<VbeModeSpec> modes;
    } cases[] = {
        {"only one", {{0x101, 640, 480, 8, true}}},
        {"one without a linear frame buffer first", {{0x110, 640, 480, 8, false}, {0x101, 640, 480, 8, true}}},
        {"one that gives no information first",
         {{0x100, 640, 400, 8, true}, {0x120, 640, 480, 8, true, VBE_FAULT_INFO}, {0x101, 640, 480, 8, true}}},
        {"both before it",
         {{0x110, 640, 480, 8, false}, {0x120, 640, 480, 8, true, VBE_FAULT_INFO}, {0x111, 640, 480, 16, true},
          {0x101, 640, 480, 8, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        machine_configure_vbe(0x0200, "Lumo virtual VGA", c.modes.data(), static_cast<int>(c.modes.size()));
        // The flag outlives a new BIOS configuration; left set by the case before, it would make
        // this case's set_vesa_mode fail.
        vesa_mode_active = false;
        std::optional<VesaInfo> info = read_vesa_info();
        ASSERT_TRUE(info);
        const uint16_t found = find_vesa_mode(640, 480, 8, *info);
        EXPECT_EQ(found, 0x101);
        set_mode_13h();
        std::optional<VideoMode> mode = set_vesa_mode(640, 480, 8);
        ASSERT_TRUE(mode);
        // Compared with what the search returned, since the check and the mode set must agree on
        // one mode.
        EXPECT_EQ(mode->mode_number, found);
        EXPECT_EQ(machine_video_mode(), found);
        ASSERT_NE(mode->frame_buffer, nullptr);
        set_text_mode();
    }
    // A mode that the check passes but the display then refuses: no record.
    const VbeModeSpec refused[] = {{0x101, 640, 480, 8, true, VBE_FAULT_SET}};
    machine_configure_vbe(0x0200, "Lumo virtual VGA", refused, 1);
    vesa_mode_active = false;
    ASSERT_TRUE(read_vesa_info());
    EXPECT_EQ(find_vesa_mode(640, 480, 8, *read_vesa_info()), 0x101);
    EXPECT_FALSE(set_vesa_mode(640, 480, 8));
    // A refused set must leave the flag clear, as no VESA mode is in force.
    EXPECT_FALSE(vesa_mode_active);
}

// When the display refuses the 640x480 mode at the final part, the show says so in one line and
// goes on to the music fade and the credit line, status 0. The data set holds a module and two
// empty scene files, so the run is short.
TEST_F(VideoModes, AFinaleModeTheDisplayRefusesIsLeftOutWithOneLine) {
    const std::string dir = make_temp_dir();
    write_s3m(dir, "lumo-mx.s3m", S3mFixture{});
    // The commands are chained with &&, so status 0 means that the directory and both empty files
    // were made.
    ASSERT_EQ(std::system(("mkdir " + dir + "/objects && touch " + dir + "/objects/pot.3ds " + dir +
                           "/objects/scene2.3ds").c_str()),
              0);
    // 0x110 is passed over for want of a linear frame buffer. 0x101 still satisfies the start-up
    // check, so the show runs and meets the refusal only at its final part.
    const VbeModeSpec refused[] = {{0x110, 640, 480, 8, false}, {0x101, 640, 480, 8, true, VBE_FAULT_SET}};
    machine_configure_vbe(0x0200, "Lumo virtual VGA", refused, 2);
    const std::string out = dir + "/out.txt";
    // The change of directory and the redirected stdout stay in the child. The output file is
    // opened after the chdir, so its path has to be absolute. Status 3 tells a failed preparation
    // from the show's own status 0.
    EXPECT_EXIT(
        {
            if (::chdir(dir.c_str()) != 0 || !std::freopen(out.c_str(), "w", stdout)) std::_Exit(3);
            show_main();
        },
        ::testing::ExitedWithCode(0), "");
    std::string printed;
    // If the file can't be opened, the text stays empty and the first search below fails the test.
    if (FILE* f = std::fopen(out.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) printed.append(buffer, n);
        std::fclose(f);
    }
    const size_t line = printed.find("Can't set the 640x480x8bpp mode: the final part is left out\n");
    ASSERT_NE(line, std::string::npos) << printed;
    const size_t credit = printed.find(credit_line);
    ASSERT_NE(credit, std::string::npos) << printed;
    EXPECT_LT(line, credit);
    // Searching from one character past the first match finds only a further message.
    EXPECT_EQ(printed.find("Can't set", line + 1), std::string::npos) << "one line only";
}

}  // namespace
