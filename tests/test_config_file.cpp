// lumo's config file, as a user has one: where lumo looks for it, how the command line wins over
// it, and what becomes of a line or a file that is broken. Each case runs the real program in a
// home folder of its own, without a display, on the default data set.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "support/default_data.h"
#include "support/run_program.h"
#include "support/test_machine.h"

namespace {

using namespace std::string_view_literals;

enum class FileKind { NONE, TEXT, FOLDER, FIFO, UNREADABLE };

// A run of about half a second of the show; the file or the command line may give the rest.
#define QUICK "--data @DATA --headless --fast --keys 0.5:esc"

struct Case {
    const char* what;
    const char* args;
    int status;
    const char* err;                 // stderr exactly
    std::vector<const char*> shots;  // every file in @SHOTS afterwards
    std::string_view file = "";      // the text of the config file where lumo looks for it
    FileKind kind = FileKind::TEXT;  // or no file there, or something else in its place
    const char* other = nullptr;     // the text of @OTHER, a file for --config
    // XDG_CONFIG_HOME: absolute, empty, relative (to the current folder, @HOME), or null: unset.
    const char* xdg = "@HOME/xdg";
};

// In a case's texts: @HOME its home folder, @CONF the config file lumo should read, @OTHER a
// second file, @SHOTS a folder for the screenshots, @DATA the default data set.
std::string filled(std::string text, const std::vector<std::pair<std::string, std::string>>& names) {
    for (const auto& [name, value] : names)
        for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size()))
            text.replace(at, name.size(), value);
    return text;
}

void write_file(const std::string& path, const std::string& text) {
    ASSERT_EQ(std::system(("mkdir -p " + path.substr(0, path.rfind('/'))).c_str()), 0);
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f) << path;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

std::vector<std::string> files_in(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (const dirent* e = ::readdir(d))
            if (e->d_name[0] != '.') names.push_back(e->d_name);
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

void run_case(const Case& c) {
    SCOPED_TRACE(c.what);
    const std::string home = make_temp_dir(), shots = home + "/shots";
    ASSERT_EQ(::mkdir(shots.c_str(), 0755), 0);
    std::vector<std::pair<std::string, std::string>> names = {{"@HOME", home}};
    const std::string xdg = c.xdg ? filled(c.xdg, names) : "";
    const std::string conf = (xdg.rfind('/', 0) == 0 ? xdg : home + "/.config") + "/lumo/lumo.conf";
    names.insert(names.end(), {{"@CONF", conf}, {"@OTHER", home + "/other.conf"}, {"@SHOTS", shots},
                               {"@DATA", default_data_dir()}});
    // A file where lumo must not look would name its line.
    const std::string decoy = !c.xdg || xdg.empty() ? "" : xdg[0] == '/' ? home + "/.config" : home + "/" + xdg;
    if (!decoy.empty()) write_file(decoy + "/lumo/lumo.conf", "decoy\n");
    switch (c.kind) {
        case FileKind::NONE: break;
        case FileKind::TEXT: write_file(conf, filled(std::string(c.file), names)); break;
        case FileKind::FOLDER: ASSERT_EQ(std::system(("mkdir -p " + conf).c_str()), 0); break;
        case FileKind::FIFO:
            write_file(conf, "");
            ASSERT_EQ(std::system(("rm " + conf + " && mkfifo " + conf).c_str()), 0);
            break;
        case FileKind::UNREADABLE:
            write_file(conf, "");
            ASSERT_EQ(std::system(("ln -sf /proc/self/mem " + conf).c_str()), 0);
            break;
    }
    if (c.other) write_file(home + "/other.conf", filled(c.other, names));
    const std::string env = c.xdg ? "XDG_CONFIG_HOME='" + xdg + "'" : "-u XDG_CONFIG_HOME";
    const ProgramResult r = run_shell("cd " + home + " && env -u DISPLAY -u WAYLAND_DISPLAY " + env + " HOME=" + home +
                                      " " LUMO_BIN_DIR "/lumo " + filled(c.args, names));
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.err, filled(c.err, names));
    std::vector<std::string> expected(c.shots.begin(), c.shots.end());
    EXPECT_EQ(files_in(shots), expected);
    for (const std::string& name : files_in(shots)) EXPECT_GT(slurp(shots + "/" + name).size(), 100u) << name;
    // None in the current folder, where they go without --shot-dir.
    for (const std::string& name : files_in(home)) EXPECT_NE(name.rfind("shot-", 0), 0u) << name;
}

TEST(ConfigFile, TheCommandLineWinsOverTheFile) {
    if (!have_default_data()) GTEST_SKIP() << no_default_data();
    const Case cases[] = {
        {.what = "the file's --shot-at and --shot-dir", .args = QUICK, .status = 0, .err = "",
         .shots = {"shot-0000.25.png"}, .file = "shot-at = 0.25\n--shot-dir=@SHOTS\n"},
        // Without --headless from the file there is no display to play on (status 1).
        {.what = "the file's flags, with comments, blanks, tabs and CRLF", .args = "--data @DATA", .status = 0,
         .err = "", .shots = {"shot-0000.25.png"},
         .file = "# my settings\n\n  headless   # no window\r\nfast\nfast\n\tkeys = 0.5:esc\r\n"
                 "shot-at=0.25 # one\nshot-dir=@SHOTS\n"},
        {.what = "--data on the command line wins over the file's", .args = QUICK, .status = 0, .err = "",
         .shots = {}, .file = "data = /no/such/folder\n"},
        {.what = "a value on the command line replaces the file's", .args = "--shot-dir @SHOTS " QUICK, .status = 0,
         .err = "", .shots = {"shot-0000.25.png"}, .file = "shot-dir=/no/such/folder\nshot-at=0.25\n"},
        // Were the file's lists kept, its Esc at 0.25 would end the show before the shot at 1,
        // and its shot at 5 would never come (status 1).
        {.what = "a list on the command line replaces the file's",
         .args = "--data @DATA --headless --fast --keys 2:esc --shot-at 1", .status = 0, .err = "",
         .shots = {"shot-0001.00.png"}, .file = "keys=0.25:esc\nshot-at=5\nshot-dir=@SHOTS\n"},
        {.what = "the file's lists add up", .args = "--data @DATA --headless --fast", .status = 0, .err = "",
         .shots = {"shot-0000.25.png", "shot-0000.50.png"},
         .file = "shot-at=0.25\nshot-at=0.5\nkeys=0.75:esc\nshot-dir=@SHOTS\n"},
        {.what = "--no-config reads no file", .args = "--no-config " QUICK, .status = 0, .err = "", .shots = {},
         .file = "bogus\nrecord=/no/such/folder/a.mp4\n"},
        {.what = "--config FILE reads that file instead", .args = "--config @OTHER " QUICK, .status = 0, .err = "",
         .shots = {"shot-0000.25.png"}, .file = "bogus\n", .other = "shot-at=0.25\nshot-dir=@SHOTS\n"},
        {.what = "--config=FILE, whose broken lines are named by its name", .args = "--config=@OTHER " QUICK,
         .status = 0, .err = "lumo: @OTHER:1: --keys needs a value; line ignored\n", .shots = {"shot-0000.25.png"},
         .file = "bogus\n", .other = "keys\nshot-at=0.25\nshot-dir=@SHOTS\n"},
    };
    for (const Case& c : cases) run_case(c);
}

// A broken line is named with the file and its number and left out, and the run goes on; a value
// that the run's checks refuse ends it as on the command line (status 2), naming the line.
TEST(ConfigFile, ABrokenLineIsNamedAndLeftOut) {
    if (!have_default_data()) GTEST_SKIP() << no_default_data();
    const Case cases[] = {
        {.what = "every kind of broken line", .args = QUICK, .status = 0,
         .err = "lumo: @CONF:2: unknown option 'foo'; line ignored\n"
                "lumo: @CONF:3: --fast takes no value; line ignored\n"
                "lumo: @CONF:4: --data needs a value; line ignored\n"
                "lumo: @CONF:5: --sound takes auto or none, not 'loud'; line ignored\n"
                "lumo: @CONF:6: --shot-dir is given again (first on line 1); line ignored\n"
                "lumo: @CONF:7: --help is for the command line only; line ignored\n"
                "lumo: @CONF:8: --version is for the command line only; line ignored\n"
                "lumo: @CONF:9: --config is for the command line only; line ignored\n"
                "lumo: @CONF:10: --no-config is for the command line only; line ignored\n"
                "lumo: @CONF:11: unknown option '-h'; line ignored\n"
                "lumo: @CONF:12: unknown option 'shot dir'; line ignored\n"
                "lumo: @CONF:13: a NUL byte in the line; line ignored\n",
         .shots = {"shot-0000.25.png"},
         .file = "shot-dir = @SHOTS\nfoo\nfast=yes\ndata =\nsound = loud\nshot-dir = /no/such/folder\nhelp\n"
                 "--version\nconfig = /etc/passwd\nno-config\n-h\nshot dir = /tmp\nshot-dir=/tmp\0junk\nshot-at=0.25"sv},
        {.what = "a key script the machine refuses", .args = "--data @DATA --headless --fast", .status = 2,
         .err = "lumo: @CONF:2: unknown key 'enter' in --keys (see lumo --help)\n", .shots = {},
         .file = "# keys\nkeys = 3:enter\n"},
        {.what = "a hires factor of none of the three", .args = QUICK, .status = 0,
         .err = "lumo: @CONF:1: --hires takes 1, 2 or 4, not '3'; line ignored\n", .shots = {"shot-0000.25.png"},
         .file = "hires = 3\nshot-at = 0.25\nshot-dir = @SHOTS\n"},
        {.what = "a --data folder that is not there", .args = "--headless --fast --keys 0.5:esc", .status = 2,
         .err = "lumo: @CONF:1: --data /no/such/folder: no such folder\n", .shots = {},
         .file = "data=/no/such/folder\n"},
        {.what = "the file's --fast against the command line's --unpaced",
         .args = "--unpaced --data @DATA --headless --keys 0.5:esc", .status = 2,
         .err = "lumo: @CONF:1: --unpaced has no meaning on the virtual clock of --fast (see lumo --help)\n",
         .shots = {}, .file = "fast\n"},
        // The file's --shot-at is fine; the command line's folder is what is wrong.
        {.what = "a wrong value on the command line is not the file's", .args = "--shot-dir /no/such/folder " QUICK,
         .status = 2, .err = "lumo: --shot-dir '/no/such/folder': does not exist (see lumo --help)\n", .shots = {},
         .file = "shot-at=1\n"},
    };
    for (const Case& c : cases) run_case(c);
}

TEST(ConfigFile, WhereTheFileIsAndWhenItCannotBeRead) {
    if (!have_default_data()) GTEST_SKIP() << no_default_data();
    const char* const shot_here = "shot-at=0.25\nshot-dir=@SHOTS\n";
    std::vector<Case> cases = {
        {.what = "in XDG_CONFIG_HOME", .args = QUICK, .status = 0, .err = "", .shots = {"shot-0000.25.png"},
         .file = shot_here},
        {.what = "in ~/.config without XDG_CONFIG_HOME", .args = QUICK, .status = 0, .err = "",
         .shots = {"shot-0000.25.png"}, .file = shot_here, .xdg = nullptr},
        {.what = "in ~/.config when XDG_CONFIG_HOME is empty", .args = QUICK, .status = 0, .err = "",
         .shots = {"shot-0000.25.png"}, .file = shot_here, .xdg = ""},
        {.what = "in ~/.config when XDG_CONFIG_HOME is relative", .args = QUICK, .status = 0, .err = "",
         .shots = {"shot-0000.25.png"}, .file = shot_here, .xdg = "xdg"},
        {.what = "no file", .args = QUICK, .status = 0, .err = "", .shots = {}, .kind = FileKind::NONE},
        {.what = "a folder in its place", .args = QUICK, .status = 0,
         .err = "lumo: @CONF: is a directory; file ignored\n", .shots = {}, .kind = FileKind::FOLDER},
        {.what = "a FIFO in its place, not waited on", .args = QUICK, .status = 0,
         .err = "lumo: @CONF: not a regular file; file ignored\n", .shots = {}, .kind = FileKind::FIFO},
        {.what = "--config FILE that is not there", .args = "--config @HOME/none.conf " QUICK, .status = 2,
         .err = "lumo: --config @HOME/none.conf: no such file\n", .shots = {}, .kind = FileKind::NONE},
        {.what = "--config FILE that is a folder", .args = "--config @SHOTS " QUICK, .status = 2,
         .err = "lumo: --config @SHOTS: is a directory\n", .shots = {}, .kind = FileKind::NONE},
    };
    // A file that opens and can't be read: /proc/self/mem fails from its start.
    const bool io_error = reading_fails_with_eio("/proc/self/mem");
    if (io_error)
        cases.push_back({.what = "a file that can't be read", .args = QUICK, .status = 0,
                         .err = "lumo: @CONF: input/output error; file ignored\n", .shots = {},
                         .kind = FileKind::UNREADABLE});
    for (const Case& c : cases) run_case(c);
    if (!io_error) GTEST_SKIP() << "reading /proc/self/mem does not fail here: the read error was not tried";
}

}  // namespace
