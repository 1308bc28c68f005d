// The default module written by lumo-assets, read back by libopenmpt and libxmp and by the
// show's own sound kit: its shape, its timing against the show's schedule, its levels, and
// the same bytes on every run. LUMO_MODULE_WAV=path writes the render for listening.
#include <gtest/gtest.h>
#include <libopenmpt/libopenmpt.h>
#include <xmp.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/sound_kit.h"
#include "show/clock.h"
#include "show/music.h"
#include "support/module_audio.h"
#include "support/generated_data.h"
#include "support/test_machine.h"

namespace {

const GeneratedData& generated() { return generated_data(); }

std::vector<uint8_t> read_all(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

const std::vector<uint8_t>& module_bytes() {
    static std::vector<uint8_t> bytes = read_all(generated().first + "/lumo-mx.s3m");
    return bytes;
}

// The parts of an uninterrupted run of the show, in seconds after the timer starts; every
// length is a whole number of ticks at 50 and at 100 a second.
struct Part {
    const char* name;
    double seconds;
};
const Part SHOW[] = {{"title sequence 1", 17.0}, {"title sequence 2", 15.8}, {"scene 1", 52.6},
                     {"logo effect", 21.4},      {"scene 2", 46.0},          {"final part", 12.0},
                     {"music fade", 1.0}};

double part_start(const std::string& name) {
    double t = 0;
    for (const Part& p : SHOW) {
        if (name == p.name) return t;
        t += p.seconds;
    }
    return t;  // the end of the show
}

constexpr int GREETING_LINES = 46;  // records 0..45 hold text
constexpr int ROWS_PER_LINE = 8;
constexpr int FIRST_GREETING_ORDER = 32;

class Module : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        log = new std::vector<std::string>;
        mod = open_module_logged(module_bytes(), log);
    }
    static void TearDownTestSuite() {
        if (mod) openmpt_module_destroy(mod);
        mod = nullptr;
        delete log;
    }
    static openmpt_module* mod;
    static std::vector<std::string>* log;
};
openmpt_module* Module::mod = nullptr;
std::vector<std::string>* Module::log = nullptr;

TEST(ModuleGenerator, WritesTheSameBytesOnEveryRun) {
    std::vector<uint8_t> first = module_bytes();
    std::vector<uint8_t> second = read_all(generated().second + "/lumo-mx.s3m");
    ASSERT_GT(first.size(), 1000u);
    EXPECT_TRUE(first == second);
}

// The order list ends with the end marker, and tempo, speed, jumps and breaks appear nowhere in
// the patterns: the song plays straight through, at one pace.
TEST(ModuleGenerator, OrderListEndsWithTheEndMarker) {
    const std::vector<uint8_t>& b = module_bytes();
    ASSERT_GT(b.size(), 96u);
    EXPECT_EQ(std::string(b.begin() + 44, b.begin() + 48), "SCRM");
    int orders = b[32] | (b[33] << 8);
    ASSERT_GE(orders, 49);
    EXPECT_EQ(orders % 2, 0);
    int first_end = -1;
    for (int i = 0; i < orders; ++i)
        if (b[96 + i] == 255) {
            first_end = i;
            break;
        }
    EXPECT_EQ(first_end, 48);
    for (int i = 0; i < 48; ++i) EXPECT_LT(b[96 + i], 254) << "order " << i;
    EXPECT_NE(b[51] & 0x80, 0) << "stereo flag";
}

TEST_F(Module, LibopenmptLoadsItWithoutAWord) {
    ASSERT_NE(mod, nullptr);
    for (const std::string& m : *log) ADD_FAILURE() << "libopenmpt: " << m;
    const char* warnings = openmpt_module_get_metadata(mod, "warnings");
    EXPECT_STREQ(warnings, "");
    openmpt_free_string(warnings);
    const char* type = openmpt_module_get_metadata(mod, "type");
    EXPECT_STREQ(type, "s3m");
    openmpt_free_string(type);
}

TEST_F(Module, ShapeOrdersPatternsAndInitialPace) {
    ASSERT_NE(mod, nullptr);
    EXPECT_EQ(openmpt_module_get_num_orders(mod), 48);
    EXPECT_EQ(openmpt_module_get_num_samples(mod), 14);
    EXPECT_GE(openmpt_module_get_num_channels(mod), 8);
    for (int o = 0; o < openmpt_module_get_num_orders(mod); ++o) {
        int p = openmpt_module_get_order_pattern(mod, o);
        EXPECT_EQ(openmpt_module_get_pattern_num_rows(mod, p), 64) << "order " << o;
    }
    openmpt_module_set_position_order_row(mod, 0, 0);
    EXPECT_EQ(openmpt_module_get_current_speed(mod), 3);
    EXPECT_EQ(openmpt_module_get_current_tempo(mod), 125);

    const int channels = openmpt_module_get_num_channels(mod);
    for (int p = 0; p < openmpt_module_get_num_patterns(mod); ++p)
        for (int r = 0; r < openmpt_module_get_pattern_num_rows(mod, p); ++r)
            for (int c = 0; c < channels; ++c) {
                const char* e = openmpt_module_format_pattern_row_channel_command(mod, p, r, c, OPENMPT_MODULE_COMMAND_EFFECT);
                std::string effect = e ? e : "";
                openmpt_free_string(e);
                EXPECT_TRUE(effect != "A" && effect != "B" && effect != "C" && effect != "T")
                    << "effect " << effect << " in pattern " << p << " row " << r << " channel " << c;
            }
}

// The greetings follow order 32 from its row 0, one line every 8 rows: they must begin well
// into scene 2 and be through before it ends; the music plays on past the end of the show.
TEST_F(Module, TimingFollowsTheShow) {
    ASSERT_NE(mod, nullptr);
    const double scene_2 = part_start("scene 2");
    const double scene_2_end = scene_2 + 46.0;
    EXPECT_DOUBLE_EQ(scene_2, 106.8);

    const double first_line = openmpt_module_set_position_order_row(mod, FIRST_GREETING_ORDER, 0);
    EXPECT_GE(first_line - scene_2, 5.0);
    EXPECT_LE(first_line - scene_2, 20.0);

    const int rows_after = GREETING_LINES * ROWS_PER_LINE;
    const double after_last_line =
        openmpt_module_set_position_order_row(mod, FIRST_GREETING_ORDER + rows_after / 64, rows_after % 64);
    EXPECT_GT(after_last_line, first_line);
    EXPECT_LE(after_last_line, scene_2_end);

    const double duration = openmpt_module_get_duration_seconds(mod);
    EXPECT_GE(duration, 175.0);
    EXPECT_GT(duration, part_start("the end"));
}

// Full gain, as the kit plays at volume 64: no sample reaches full scale; every order has
// sound; the two sides differ.
TEST_F(Module, PlaysToItsEndWithoutClippingOrSilence) {
    ASSERT_NE(mod, nullptr);
    const int rate = 48000;
    const char* wav = std::getenv("LUMO_MODULE_WAV");
    ModuleRender render = render_module(mod, rate, 3.84, wav != nullptr);
    if (wav) {
        EXPECT_TRUE(write_wav(wav, render.interleaved, rate));
    }
    const double duration = openmpt_module_get_duration_seconds(mod);
    EXPECT_NEAR(render.seconds, duration, 0.25);
    EXPECT_LT(render.peak, 1.0f);
    EXPECT_GT(render.peak, 0.3f);
    ASSERT_GE(render.rms_db.size(), 48u);
    for (int o = 0; o < 48; ++o) EXPECT_GT(render.rms_db[o], -40.0) << "order " << o;
    EXPECT_GT(render.side_rms_db, -35.0) << "no stereo";
}

TEST_F(Module, LibxmpPlaysTheSameSong) {
    ASSERT_NE(mod, nullptr);
    xmp_context c = xmp_create_context();
    std::vector<uint8_t> bytes = module_bytes();
    ASSERT_EQ(xmp_load_module_from_memory(c, bytes.data(), static_cast<long>(bytes.size())), 0);
    xmp_module_info info;
    xmp_get_module_info(c, &info);
    int playable = 0;
    while (playable < info.mod->len && info.mod->xxo[playable] != 0xFF) ++playable;
    EXPECT_EQ(playable, openmpt_module_get_num_orders(mod));
    EXPECT_EQ(info.mod->spd, 3);
    EXPECT_EQ(info.mod->bpm, 125);
    EXPECT_EQ(info.mod->chn, openmpt_module_get_num_channels(mod));
    EXPECT_NEAR(info.seq_data[0].duration / 1000.0, openmpt_module_get_duration_seconds(mod), 0.05);

    ASSERT_EQ(xmp_start_player(c, 48000, 0), 0);
    ASSERT_EQ(xmp_set_position(c, FIRST_GREETING_ORDER), FIRST_GREETING_ORDER);
    xmp_play_frame(c);
    xmp_frame_info frame;
    xmp_get_frame_info(c, &frame);
    EXPECT_EQ(frame.pos, FIRST_GREETING_ORDER);
    EXPECT_EQ(frame.row, 0);
    EXPECT_NEAR(frame.time / 1000.0, openmpt_module_set_position_order_row(mod, FIRST_GREETING_ORDER, 0), 0.05);
    xmp_end_player(c);
    xmp_release_module(c);
    xmp_free_context(c);
}

// Through the show's own kit on the silent device: it loads, its song length is the order
// count, and it plays three ticks a row at 50 ticks a second.
TEST_F(Module, TheShowsSoundKitPlaysIt) {
    ASSERT_NE(mod, nullptr);
    start_test_machine(generated().first.c_str());
    start_music("lumo-mx.s3m", 's');
    ASSERT_NE(music_module, nullptr);
    EXPECT_EQ(song_length(), openmpt_module_get_num_orders(mod));
    KitPlayerInfo info;
    ASSERT_EQ(kit_get_info(&info), KIT_OK);
    EXPECT_EQ(info.tempo, 125);
    EXPECT_EQ(info.speed, 3);
    EXPECT_EQ(music_device(), KIT_NO_SOUND);
    set_ticks_per_second();
    EXPECT_EQ(ticks_per_second, 50);

    install_timer_handler();
    wait_effect_ticks(effect_ticks + 64 * 3 + 30);
    poll_music();
    EXPECT_EQ(song_position, 1);
    EXPECT_NEAR(song_row, 10, 1);
    remove_timer_handler();
    stop_music();
}

}  // namespace
