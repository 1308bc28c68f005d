// The sound kit on libopenmpt, through the show's wrappers, on a module the test writes.
#include <gtest/gtest.h>

#include <libopenmpt/libopenmpt.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/host/audio.h"
#include "platform/machine.h"
#include "platform/pc.h"
#include "platform/sound_kit.h"
#include "show/clock.h"
#include "show/music.h"
#include "support/s3m_fixture.h"
#include "support/test_machine.h"

namespace {

// Plays a small module on one player that the whole suite shares, and checks its timing, its moves
// between orders, its volume and its error reports. A typical test sets a position, waits some
// effect ticks while the timer handler runs, calls poll_music and then reads song_position and
// song_row. The player runs on from one test to the next, so tests that depend on a place in the
// song set it first.
std::string data_dir() {
    static std::string dir = make_temp_dir();
    return dir;
}

class Music : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        S3mFixture f;
        // Patterns sit at orders 0, 2 and 5, with one 254 marker between the first two and a pair
        // before the third, so a move can cross one marker or two in either direction.
        f.orders = {0, 254, 1, 254, 254, 2, 255, 255};
        f.patterns = 3;
        f.speed = 3;
        write_s3m(data_dir(), "lumo-mx.s3m", f);
        // A file cut short in its header: no loader takes it.
        std::vector<uint8_t> bytes = make_s3m(f);
        FILE* b = std::fopen((data_dir() + "/broken.s3m").c_str(), "wb");
        // Forty bytes end before the SCRM signature, which an S3M file has at byte 44.
        std::fwrite(bytes.data(), 1, 40, b);
        std::fclose(b);
        start_test_machine(data_dir().c_str());
        // A repeated run of the suite in the same process comes through here again; the flag keeps
        // the music and the timer handler from being started twice.
        static bool started = false;
        if (!started) {
            started = true;
            start_music("lumo-mx.s3m", 's');
            install_timer_handler();
        }
    }
};

void wait_ticks(int n) { wait_effect_ticks(effect_ticks + n); }

// "^MIDAS Error: " and the message, its special characters escaped, as a whole line.
std::string kit_report(const std::string& message) {
    std::string pattern = "^MIDAS Error: ";
    for (char ch : message) {
        if (std::strchr("()[]{}.*+?^$|\\", ch)) pattern += '\\';
        pattern += ch;
    }
    return pattern + "\n$";
}

// This process may have only `extra` bytes of address space more than it has now.
void limit_address_space(rlim_t extra) {
    long pages = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
        std::fclose(f);
    }
    rlimit limit;
    ::getrlimit(RLIMIT_AS, &limit);
    limit.rlim_cur = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + extra;
    ::setrlimit(RLIMIT_AS, &limit);
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool SANITIZED = true;  // their allocators end the program when the memory runs out
#else
constexpr bool SANITIZED = false;
#endif

TEST_F(Music, SilentDeviceRunsTheTimerAtTheModulesRate) {
    EXPECT_EQ(music_device(), KIT_NO_SOUND);
    set_ticks_per_second();
    EXPECT_EQ(ticks_per_second, 50);
    double t0 = machine_time();
    wait_ticks(50);
    // Fifty ticks at 50 a second make 1.0 s; the tolerance is just over one tick of 0.02 s.
    EXPECT_NEAR(machine_time() - t0, 1.0, 0.021);
}

// Speed 3: a row every three ticks, 64 rows an order; the silent device still plays.
TEST_F(Music, PositionAndRowAdvanceWithTime) {
    set_song_position(0);
    wait_ticks(1);
    poll_music();
    int start_row = song_row;
    EXPECT_EQ(song_position, 0);
    EXPECT_LE(start_row, 1);
    wait_ticks(30);
    poll_music();
    EXPECT_EQ(song_position, 0);
    EXPECT_NEAR(song_row, start_row + 10, 1);
    // 192 ticks are one whole order, so the row comes back to where it was while the position
    // moves on.
    wait_ticks(64 * 3);
    poll_music();
    EXPECT_EQ(song_position, 2);  // the marker at 1 is passed over
    EXPECT_NEAR(song_row, start_row + 10, 1);
}

TEST_F(Music, SetPositionSkipsMarkersInTheDirectionOfTheMove) {
    set_song_position(0);
    wait_ticks(2);
    // Each move starts from where the last one landed: 0 to 1 ends at 2, 2 to 3 at 5, 5 to 4 back
    // at 2, and 2 to 1 back at 0.
    set_song_position(1);  // forward over the marker at 1
    wait_ticks(2);
    poll_music();
    EXPECT_EQ(song_position, 2);
    EXPECT_LE(song_row, 1);
    set_song_position(3);  // forward over two markers
    wait_ticks(2);
    poll_music();
    EXPECT_EQ(song_position, 5);
    set_song_position(4);  // backward over two markers
    wait_ticks(2);
    poll_music();
    EXPECT_EQ(song_position, 2);
    set_song_position(1);  // backward over one
    wait_ticks(2);
    poll_music();
    EXPECT_EQ(song_position, 0);
}

TEST_F(Music, SongLengthIsTheNumberOfOrderEntries) {
    // The same count as libopenmpt reads from the file.
    FILE* f = std::fopen((data_dir() + "/lumo-mx.s3m").c_str(), "rb");
    std::vector<uint8_t> bytes(1 << 16);
    // Trimmed to the bytes read, so that libopenmpt sees no padding after the file.
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
    std::fclose(f);
    openmpt_module* mod = openmpt_module_create_from_memory2(bytes.data(), bytes.size(), nullptr, nullptr, nullptr,
                                                             nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(mod);
    EXPECT_EQ(song_length(), openmpt_module_get_num_orders(mod));
    EXPECT_GE(song_length(), 6);
    openmpt_module_destroy(mod);
}

double rms_at_volume(int volume) {
    set_music_volume(volume);
    std::vector<float> out(2 * 4800);
    kit_render_stereo(out.data(), 4800);
    double sum = 0;
    for (float v : out) sum += static_cast<double>(v) * v;
    return std::sqrt(sum / static_cast<double>(out.size()));
}

TEST_F(Music, MasterVolumeScalesTheMix) {
    set_song_position(0);
    wait_ticks(2);
    double full = rms_at_volume(64);
    double half = rms_at_volume(32);
    double none = rms_at_volume(0);
    // Silence would also make the ratio below a division by zero.
    ASSERT_GT(full, 0.001);
    EXPECT_NEAR(half / full, 0.5, 0.05);
    EXPECT_EQ(none, 0.0);
    // The last measurement left the volume at 0 on the shared player.
    set_music_volume(32);
}

// The report keeps the kit's form and names the file, the data folder and the reason, so that a
// mistyped --data shows at once.
TEST_F(Music, ErrorsEndTheProgramThroughTheKitsReportNamingTheFile) {
    ::mkdir((data_dir() + "/folder.s3m").c_str(), 0755);
    ::mkfifo((data_dir() + "/pipe.s3m").c_str(), 0644);
    const std::string in = " in the data folder " + data_dir();
    struct Case {
        const char* file;
        char letter;
        std::string message;
    } cases[] = {
        {"missing.s3m", 's', "Unable to open file missing.s3m" + in + " (No such file or directory)"},
        {"folder.s3m", 's', "Unable to open file folder.s3m" + in + " (Is a directory)"},
        {"pipe.s3m", 's', "Unable to open file pipe.s3m" + in + " (not a regular file)"},
        {"broken.s3m", 's', "Invalid module file broken.s3m" + in},
        {"lumo-mx.s3m", 'x', "Invalid module file lumo-mx.s3m" + in},
        {"/nonexistent-lumo/song.s3m", 's', "Unable to open file /nonexistent-lumo/song.s3m (No such file or directory)"},
    };
    for (const Case& c : cases)
        EXPECT_EXIT(start_music(c.file, c.letter), ::testing::ExitedWithCode(255), kit_report(c.message)) << c.file;
}

// No S3M is larger than 1342177264 bytes: its sample data begins at a 24-bit paragraph pointer
// and holds at most 2^28 frames of 4 bytes. A larger file (an 8 GB one took 8.4 GB of memory and
// 35 s, or ended in an uncaught std::bad_alloc) is refused before it is read, in 512 MB of memory;
// one of that size is still read, and finding no memory for it is the kit's error too. The files
// are sparse, so they take no room on the disk.
TEST_F(Music, AFileLargerThanAnyS3mIsRefusedBeforeItIsRead) {
    constexpr off_t BOUND = 1342177264;
    const std::string in = " in the data folder " + data_dir();
    struct Case {
        const char* file;
        off_t size;
        std::string message;
    } cases[] = {
        {"huge.s3m", off_t{8} << 30, "Invalid module file huge.s3m" + in},
        {"over.s3m", BOUND + 1, "Invalid module file over.s3m" + in},
        {"bound.s3m", BOUND, "Unable to read file bound.s3m" + in + " (Cannot allocate memory)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        if (SANITIZED && c.size == BOUND) continue;
        const std::string path = data_dir() + "/" + c.file;
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, c.size), 0);
        ::close(fd);
        EXPECT_EXIT(
            {
                limit_address_space(rlim_t{512} << 20);
                start_music(c.file, 's');
            },
            ::testing::ExitedWithCode(255), kit_report(c.message));
        ::unlink(path.c_str());
    }
}

}  // namespace
