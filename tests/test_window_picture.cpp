// F12's pictures: named by the wall clock to the millisecond, written whole under that name or
// not at all, never over a picture that is there.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "platform/viewer/window_picture.h"
#include "support/png_reader.h"
#include "support/test_machine.h"

namespace {

std::vector<std::string> files_in(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
        ::closedir(d);
    }
    return names;
}

// Runs in a fresh folder as the current directory.
struct InFolder {
    std::string dir = make_temp_dir();
    char previous[4096] = {};
    InFolder() {
        if (!::getcwd(previous, sizeof previous)) previous[0] = 0;
        EXPECT_EQ(::chdir(dir.c_str()), 0);
    }
    ~InFolder() {
        if (previous[0] && ::chdir(previous) != 0) ADD_FAILURE() << "cannot go back to " << previous;
    }
};

TEST(WindowPicture, TheNameIsTheLocalTimeToTheMillisecond) {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    struct timespec t = {};
    t.tv_sec = 1797932133;  // 2026-12-22 09:35:33 UTC
    t.tv_nsec = 7999999;
    EXPECT_EQ(window_picture_name(t), "lumo-20261222-093533-007.png");
    t.tv_sec = 946684799;  // the last second of 1999
    t.tv_nsec = 999999999;
    EXPECT_EQ(window_picture_name(t), "lumo-19991231-235959-999.png");
}

TEST(WindowPicture, APictureIsWrittenWholeAndNeverOverAnother) {
    InFolder folder;
    std::vector<uint8_t> rgb(320 * 200 * 3);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i * 7);
    // Many pictures within a few milliseconds: each gets a name of its own.
    std::set<std::string> names;
    for (int i = 0; i < 5; ++i) {
        std::string name, error;
        ASSERT_TRUE(save_window_picture(rgb.data(), 320, 200, &name, &error)) << error;
        EXPECT_TRUE(names.insert(name).second) << name << " twice";
    }
    std::vector<std::string> files = files_in(folder.dir);
    EXPECT_EQ(files.size(), names.size()) << "no temporary file is left";
    for (const std::string& name : names) {
        RgbImage image;
        ASSERT_TRUE(read_png_rgb(folder.dir + "/" + name, &image)) << name;
        EXPECT_EQ(image.width, 320);
        EXPECT_EQ(image.height, 200);
        EXPECT_TRUE(image.rgb == rgb) << name;
        // The mode a new file gets (0666 less the umask).
        mode_t mask = ::umask(0);
        ::umask(mask);
        struct stat st;
        ASSERT_EQ(::stat((folder.dir + "/" + name).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << name;
    }
}

TEST(WindowPicture, AFolderThatTakesNoFileIsReported) {
    InFolder folder;
    ASSERT_EQ(::rmdir(folder.dir.c_str()), 0);  // the current directory is gone
    std::vector<uint8_t> rgb(640 * 480 * 3, 0x80);
    std::string name, error;
    EXPECT_FALSE(save_window_picture(rgb.data(), 640, 480, &name, &error));
    EXPECT_EQ(name.rfind("lumo-", 0), 0u) << name;
    EXPECT_NE(error, "");
}

}  // namespace
