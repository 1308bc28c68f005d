// The default data set as other users see it: every file and folder that lumo-assets writes has
// the usual mode under the writer's umask, and the show run by another user on a copy draws.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/default_data.h"
#include "support/png_reader.h"
#include "support/run_program.h"
#include "support/test_machine.h"

namespace {

int shell(const std::string& command) {
    int raw = std::system(command.c_str());
    return raw != -1 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

struct Entry {
    std::string path;
    mode_t mode;  // type and permission bits
};

void walk(const std::string& dir, std::vector<Entry>& out) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    while (dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == ".." || name == "log.txt") continue;
        const std::string path = dir + "/" + name;
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0) continue;
        out.push_back({path, st.st_mode});
        if (S_ISDIR(st.st_mode)) walk(path, out);
    }
    ::closedir(d);
}

TEST(DataSetAccess, EveryFileHasTheUsualModeUnderTheUmask) {
    for (const char* umask : {"022", "027", "077", "002"}) {
        SCOPED_TRACE(std::string("umask ") + umask);
        const std::string dir = make_temp_dir() + "/data";
        // A picture left by an older run with a narrower mode gets the usual mode too.
        ASSERT_EQ(shell("mkdir -p " + dir + "/textures && touch " + dir + "/textures/lumo.gif && chmod 600 " + dir +
                        "/textures/lumo.gif"),
                  0);
        ASSERT_EQ(shell(std::string("umask ") + umask + " && " + LUMO_BIN_DIR + "/lumo-assets " + dir +
                        " >/dev/null 2>&1"),
                  0);
        const mode_t mask = static_cast<mode_t>(std::strtol(umask, nullptr, 8));
        std::vector<Entry> entries;
        walk(dir, entries);
        int files = 0;
        for (const Entry& e : entries) {
            SCOPED_TRACE(e.path);
            if (S_ISDIR(e.mode)) {
                if (e.path != dir + "/textures") {
                    EXPECT_EQ(e.mode & 07777, 0777 & ~mask);
                }
            } else {
                ASSERT_TRUE(S_ISREG(e.mode));
                EXPECT_EQ(e.mode & 07777, 0666 & ~mask);
                ++files;
            }
        }
        EXPECT_GE(files, 22);  // the module, 18 pictures, the table, the font, two scenes
    }
}

// An output that can't be a folder of the data set: one line naming it, status 1.
TEST(DataSetAccess, TheGeneratorNamesAnOutputItCannotWrite) {
    const std::string dir = make_temp_dir();
    ASSERT_EQ(shell("cd " + dir + " && touch file && mkdir -p texfile && touch texfile/textures"), 0);
    struct Case {
        std::string out, message;
    } cases[] = {
        {dir + "/file", "lumo-assets: " + dir + "/file: not a folder"},
        {dir + "/no/such", dir + "/no/such: No such file or directory"},
        {dir + "/texfile", "lumo-assets: " + dir + "/texfile/textures: not a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        EXPECT_EQ(shell(std::string(LUMO_BIN_DIR) + "/lumo-assets " + c.out + " 2>" + dir + "/err.txt"), 1);
        std::string err;
        if (FILE* f = std::fopen((dir + "/err.txt").c_str(), "r")) {
            char buffer[1024];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) err.append(buffer, n);
            std::fclose(f);
        }
        EXPECT_EQ(err, c.message + "\n");
    }
}

// The show as the user nobody, on a copy of the data set and of the program in a temporary
// folder that everyone may read: the title card at 5 s is on the screen, not black. A picture
// that nobody may not read (the third card) is named with the system's reason.
TEST(DataSetAccess, AnotherUserSeesTheShow) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the show as the user nobody";
    if (shell("command -v setpriv >/dev/null && id nobody >/dev/null 2>&1 && getent group nogroup >/dev/null") != 0)
        GTEST_SKIP() << "needs setpriv, the user nobody and the group nogroup";
    const std::string dir = make_temp_dir();
    ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
    ASSERT_EQ(shell("umask 022 && cp -r " + default_data_dir() + " " + dir + "/data && cp " + LUMO_BIN_DIR +
                    "/lumo " + dir + "/lumo && mkdir " + dir + "/shots && chmod 777 " + dir + "/shots && chmod 600 " +
                    dir + "/data/textures/lumo_s3.gif"),
              0);
    const int status = shell("cd " + dir + " && setpriv --reuid=nobody --regid=nogroup --clear-groups ./lumo --no-config --data " +
                             dir + "/data --headless --fast --shot-at 5 --shot-dir " + dir +
                             "/shots --keys 6:esc >" + dir + "/out.txt 2>" + dir + "/err.txt");
    ASSERT_EQ(status, 0);
    EXPECT_EQ(slurp(dir + "/err.txt"), "lumo: textures\\lumo_s3.gif: permission denied; drawn black\n");
    RgbImage shot;
    ASSERT_TRUE(read_png_rgb(dir + "/shots/shot-0005.00.png", &shot));
    long lit = 0;
    for (uint8_t v : shot.rgb) lit += v > 16;
    EXPECT_GT(lit, static_cast<long>(shot.rgb.size() / 10)) << "the title card is (nearly) black";
}

// A module that the user may not read: the kit's report names it, its folder and the reason.
TEST(DataSetAccess, AModuleTheUserMayNotReadIsNamedInTheKitsError) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the show as the user nobody";
    if (shell("command -v setpriv >/dev/null && id nobody >/dev/null 2>&1 && getent group nogroup >/dev/null") != 0)
        GTEST_SKIP() << "needs setpriv, the user nobody and the group nogroup";
    const std::string dir = make_temp_dir();
    ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
    ASSERT_EQ(shell("umask 022 && cp -r " + default_data_dir() + " " + dir + "/data && chmod 600 " + dir +
                    "/data/lumo-mx.s3m && cp " + LUMO_BIN_DIR + "/lumo " + dir + "/lumo"),
              0);
    const int status = shell("cd " + dir + " && setpriv --reuid=nobody --regid=nogroup --clear-groups ./lumo --no-config --data " +
                             dir + "/data --headless --fast >" + dir + "/out.txt 2>" + dir + "/err.txt");
    EXPECT_EQ(status, 255);
    std::string err;
    if (FILE* f = std::fopen((dir + "/err.txt").c_str(), "r")) {
        char buffer[1024];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) err.append(buffer, n);
        std::fclose(f);
    }
    EXPECT_EQ(err, "MIDAS Error: Unable to open file lumo-mx.s3m in the data folder " + dir +
                       "/data (Permission denied)\n");
}

}  // namespace
