// F12's pictures: named by the wall clock to the millisecond, written whole under that name or
// not at all, never over a picture that is there, in the screenshot folder: --shot-dir, else the
// Pictures folder's Lumo/ as user-dirs.dirs names it, else the current folder.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "platform/host/files.h"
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
    window_picture_setup(".", 0, PictureScale::SHARP);
    std::vector<uint8_t> rgb(320 * 200 * 3);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i * 7);
    // Many pictures within a few milliseconds: each gets a name of its own.
    std::set<std::string> names;
    for (int i = 0; i < 5; ++i) {
        std::string path, error;
        ASSERT_TRUE(save_window_picture(rgb.data(), 320, 200, &path, &error)) << error;
        // The whole path: the current folder's, then the name.
        ASSERT_EQ(path.rfind(folder.dir + "/lumo-", 0), 0u) << path;
        EXPECT_TRUE(names.insert(path.substr(folder.dir.size() + 1)).second) << path << " twice";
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
    window_picture_setup(".", 0, PictureScale::SHARP);
    ASSERT_EQ(::rmdir(folder.dir.c_str()), 0);  // the current directory is gone
    std::vector<uint8_t> rgb(640 * 480 * 3, 0x80);
    std::string path, error;
    EXPECT_FALSE(save_window_picture(rgb.data(), 640, 480, &path, &error));
    EXPECT_NE(path.find("lumo-"), std::string::npos) << path;
    EXPECT_NE(error, "");
}

// user-dirs.dirs as xdg-user-dirs writes it (shell lines, the value in double quotes, $HOME or an
// absolute path); anything else names no Pictures folder.
TEST(WindowPicture, ThePicturesFolderIsTheOneUserDirsNames) {
    const std::string config = make_temp_dir(), home = make_temp_dir();
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    ::setenv("HOME", home.c_str(), 1);
    struct Case {
        std::string lines;
        std::string folder;
    } cases[] = {
        {"XDG_PICTURES_DIR=\"$HOME/Pictures\"\n", home + "/Pictures"},
        {"# xdg-user-dirs\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n", home + "/Bilder"},
        {"XDG_PICTURES_DIR=\"/srv/shots/\"\n", "/srv/shots"},
        {"XDG_PICTURES_DIR=\"$HOME/My \\\"Pics\\\"\"\n", home + "/My \"Pics\""},
        {"XDG_PICTURES_DIR=\"$HOME/a\"\nXDG_PICTURES_DIR=\"$HOME/b\"\n", home + "/b"},  // the last counts
        {"XDG_PICTURES_DIR=\"$HOME/\"\n", ""},                                          // the home folder: off
        {"XDG_PICTURES_DIR=\"Pictures\"\n", ""},                                        // relative
        {"XDG_PICTURES_DIR=$HOME/Pictures\n", ""},                                      // not quoted
        {"", ""},
        // Malformed lines name nothing, and leave a good line before them as it was.
        {"XDG_PICTURES_DIR=\"$HOME/a\nXDG_PICTURES_DIR=\"\n", ""},                         // never closed
        {"XDG_PICTURES_DIR=\"$HOME/a\\\"\n", ""},                                         // its quote escaped
        {"XDG_PICTURES_DIR=\"$HOME/a\\", ""},                                             // a backslash at the end
        {"XDG_PICTURES_DIR=\"\"\nXDG_PICTURES_DIR=\n XDG_PICTURES_DIR", ""},               // empty, bare
        {"XDG_PICTURES_DIR=\"$HOMEX/a\"\nXDG_PICTURES_DIR=\"$HOME\"\n", ""},              // not $HOME; home
        {"XDG_PICTURES_DIRS=\"/a\"\nxdg_pictures_dir=\"/b\"\nexport XDG_PICTURES_DIR=\"/c\"\n", ""},
        {"XDG_PICTURES_DIR=\"/ok\"\nXDG_PICTURES_DIR=\"$HOME/a\nXDG_PICTURES_DIR=\"rel\"\n", "/ok"},
        {"XDG_PICTURES_DIR=\"/ok\"\nXDG_PICTURES_DIR=\"\\\"\nXDG_PICTURES_DIR=\"\\", "/ok"},
        // Lines as editors and shells leave them: indented, CRLF, a comment after, no last newline.
        {"\t  XDG_PICTURES_DIR=\"$HOME/P\"\r\n", home + "/P"},
        {"XDG_PICTURES_DIR=\"/p\" # mine", "/p"},
        {"XDG_PICTURES_DIR=\"/p///\"", "/p"},
        {std::string("XDG_PICTURES_DIR=\"/a\0b\"\n", 24), ""},  // no path holds a NUL
        {std::string("XDG_PICTURES_DIR=\"/ok\"\n\0\xff\xfe\n", 27), "/ok"},
        {"XDG_PICTURES_DIR=\"/" + std::string(100000, 'x') + "\"\n", "/" + std::string(100000, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines.substr(0, 200));
        FILE* f = std::fopen((config + "/user-dirs.dirs").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(c.lines.data(), 1, c.lines.size(), f);
        std::fclose(f);
        EXPECT_EQ(host_pictures_folder(), c.folder);
    }
    // No file: no folder.
    ::unlink((config + "/user-dirs.dirs").c_str());
    EXPECT_EQ(host_pictures_folder(), "");
}

// Good lines cut, with bytes changed, dropped and inserted (a fixed series): whatever the reader
// makes of them is no folder or an absolute path without a slash at its end, never the home.
TEST(WindowPicture, ThePicturesFolderReaderTakesMangledFiles) {
    const std::string config = make_temp_dir(), home = make_temp_dir();
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    ::setenv("HOME", home.c_str(), 1);
    const std::string good = "# xdg\nXDG_PICTURES_DIR=\"$HOME/P \\\"q\\\"/\"\nXDG_PICTURES_DIR=\"/abs/x\"\n";
    const char bytes[] = "\"\\$/HOME \t\r\n#=\0\xff";
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
    for (int round = 0; round < 3000; ++round) {
        std::string text = good.substr(0, next() % (good.size() + 1));
        for (int edits = next() % 6; edits > 0 && !text.empty(); --edits) {
            const size_t at = next() % text.size();
            const char b = bytes[next() % (sizeof bytes - 1)];
            switch (next() % 3) {
                case 0: text[at] = b; break;
                case 1: text.erase(at, 1); break;
                default: text.insert(at, 1, b); break;
            }
        }
        FILE* f = std::fopen((config + "/user-dirs.dirs").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
        const std::string folder = host_pictures_folder();
        SCOPED_TRACE(text);
        if (folder.empty()) continue;
        EXPECT_EQ(folder[0], '/');
        EXPECT_TRUE(folder.size() == 1 || folder.back() != '/') << folder;
        EXPECT_NE(folder, home);
    }
    ::unlink((config + "/user-dirs.dirs").c_str());
}

// F12's folder: --shot-dir first, else Lumo/ in the Pictures folder, made with the first picture
// (and the Pictures folder above it if that is missing too), else the current folder.
TEST(WindowPicture, TheScreenshotFolderIsShotDirThenPicturesThenHere) {
    InFolder here;
    const std::string config = make_temp_dir(), home = make_temp_dir(), chosen = make_temp_dir();
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    ::setenv("HOME", home.c_str(), 1);
    FILE* f = std::fopen((config + "/user-dirs.dirs").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("XDG_PICTURES_DIR=\"$HOME/Pictures\"\n", f);
    std::fclose(f);
    std::vector<uint8_t> rgb(320 * 200 * 3, 0x40);
    struct Case {
        const char* shot_dir;
        std::string folder;
    } cases[] = {{chosen.c_str(), chosen}, {nullptr, home + "/Pictures/Lumo"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        window_picture_setup(c.shot_dir, 0, PictureScale::SHARP);
        EXPECT_EQ(window_picture_folder(), c.folder);
        std::string path, error;
        ASSERT_TRUE(save_window_picture(rgb.data(), 320, 200, &path, &error)) << error;
        EXPECT_EQ(path.rfind(c.folder + "/lumo-", 0), 0u) << path;
        RgbImage image;
        EXPECT_TRUE(read_png_rgb(path, &image)) << path;
    }
    ::unlink((config + "/user-dirs.dirs").c_str());
    window_picture_setup(nullptr, 2, PictureScale::SHARP);
    std::string path, error;
    ASSERT_TRUE(save_window_picture(rgb.data(), 320, 200, &path, &error)) << error;
    EXPECT_EQ(path.rfind(here.dir + "/lumo-", 0), 0u) << path;
    RgbImage image;
    ASSERT_TRUE(read_png_rgb(path, &image));
    EXPECT_EQ(image.width, 640);  // --shot-scale 2
    EXPECT_EQ(image.height, 480);
}

// A Pictures folder that cannot be made (a file stands in its place) is reported with the folder
// it tried, and nothing is written elsewhere.
TEST(WindowPicture, APicturesFolderThatCannotBeMadeIsReported) {
    InFolder here;
    const std::string config = make_temp_dir(), home = make_temp_dir();
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    ::setenv("HOME", home.c_str(), 1);
    FILE* f = std::fopen((config + "/user-dirs.dirs").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("XDG_PICTURES_DIR=\"$HOME/plain\"\n", f);
    std::fclose(f);
    f = std::fopen((home + "/plain").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    window_picture_setup(nullptr, 0, PictureScale::SHARP);
    std::vector<uint8_t> rgb(320 * 200 * 3, 0x40);
    std::string path, error;
    EXPECT_FALSE(save_window_picture(rgb.data(), 320, 200, &path, &error));
    EXPECT_EQ(path, home + "/plain/Lumo");
    EXPECT_NE(error.find(home + "/plain"), std::string::npos) << error;
    EXPECT_TRUE(files_in(here.dir).empty());
}

}  // namespace
