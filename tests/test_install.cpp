// Installing Lumo: `cmake --install` into a prefix, and the Debian package built by CPack,
// installed with dpkg and removed again.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/png_reader.h"
#include "support/run_program.h"
#include "support/test_machine.h"

namespace fs = std::filesystem;

namespace {

using Shell = ProgramResult;
Shell sh(const std::string& command) { return run_shell(command); }

bool have(const char* program) { return sh(std::string("command -v ") + program).status == 0; }

// Every file and link under `root`, by its path relative to `root`, with its mode.
std::map<std::string, unsigned> tree(const std::string& root) {
    std::map<std::string, unsigned> files;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (e.is_directory() && !e.is_symlink()) continue;
        struct stat st;
        ::lstat(e.path().c_str(), &st);
        files[fs::relative(e.path(), root).string()] = st.st_mode & 07777;
    }
    return files;
}

// What an install writes, relative to its prefix.
std::set<std::string> expected_tree() {
    std::set<std::string> files = {
        "bin/lumo", "bin/lumo-inspect", "bin/lumo-assets",
        "share/doc/lumo/README.md",
        "share/man/man1/lumo.1.gz", "share/man/man1/lumo-inspect.1.gz", "share/man/man1/lumo-assets.1.gz",
    };
    if (fs::exists(LUMO_SOURCE_DIR "/docs/robustness.md")) files.insert("share/doc/lumo/robustness.md");
    for (const auto& [path, mode] : tree(LUMO_DATA_DIR))
        if (path != ".stamp") files.insert("share/lumo/data/" + path);
    return files;
}

std::set<std::string> keys(const std::map<std::string, unsigned>& files) {
    std::set<std::string> out;
    for (const auto& [path, mode] : files) out.insert(path);
    return out;
}

std::string install_into_temp_prefix() {
    const std::string prefix = make_temp_dir() + "/prefix";
    const Shell r = sh(std::string(LUMO_CMAKE " --install " LUMO_BUILD_DIR " --prefix ") + prefix);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    return prefix;
}

// The share of a picture's pixels that are not black.
double lit_fraction(const RgbImage& image) {
    size_t lit = 0;
    for (size_t i = 0; i + 2 < image.rgb.size(); i += 3)
        if (image.rgb[i] | image.rgb[i + 1] | image.rgb[i + 2]) ++lit;
    return image.rgb.empty() ? 0.0 : 3.0 * lit / image.rgb.size();
}

TEST(Install, WritesTheProgramsTheDataSetTheDocumentsAndTheManualPagesOnly) {
    const std::string prefix = install_into_temp_prefix();
    const auto files = tree(prefix);
    EXPECT_EQ(keys(files), expected_tree());
    for (const auto& [path, mode] : files) {
        const bool program = path.rfind("bin/", 0) == 0;
        EXPECT_EQ(mode, program ? 0755u : 0644u) << path;
        if (path.rfind("share/lumo/data/", 0) == 0) {
            EXPECT_EQ(slurp(prefix + "/" + path), slurp(std::string(LUMO_DATA_DIR "/") + path.substr(16))) << path;
        }
        if (path.size() > 3 && path.substr(path.size() - 3) == ".gz") {
            EXPECT_EQ(sh("gzip -t " + prefix + "/" + path).status, 0) << path;
        }
    }
    for (const auto& e : fs::recursive_directory_iterator(prefix)) {
        if (e.is_directory()) {
            EXPECT_EQ(fs::status(e).permissions(), fs::perms(0755)) << e.path();
        }
    }
    fs::remove_all(fs::path(prefix).parent_path());
}

// The installed program, run from a folder that holds no show, plays the installed data set,
// says so on stderr, and shows what the build tree's program shows on its own data set.
TEST(Install, TheInstalledShowPlaysFromAnyFolder) {
    const std::string prefix = install_into_temp_prefix();
    const std::string elsewhere = make_temp_dir(), installed_shots = make_temp_dir(), build_shots = make_temp_dir();
    const std::string run = " --headless --fast --shot-at 3 --keys 3.25:esc --shot-dir ";

    const Shell installed = sh("cd " + elsewhere + " && " + prefix + "/bin/lumo" + run + installed_shots);
    ASSERT_EQ(installed.status, 0) << installed.err;
    EXPECT_EQ(installed.err, "lumo: playing " + prefix + "/share/lumo/data (no lumo-mx.s3m in the current directory)\n");
    EXPECT_NE(installed.out.find("Lumo, a real-time show"), std::string::npos) << installed.out;

    const Shell built = sh(std::string(LUMO_BIN_DIR "/lumo --data " LUMO_DATA_DIR) + run + build_shots);
    ASSERT_EQ(built.status, 0) << built.err;
    EXPECT_EQ(built.err, "");

    const std::string shot = "/shot-0003.00.png";
    RgbImage image;
    ASSERT_TRUE(read_png_rgb(installed_shots + shot, &image));
    EXPECT_EQ(image.width, 320);
    EXPECT_EQ(image.height, 200);
    EXPECT_GT(lit_fraction(image), 0.2) << "the first title card is up at 3 s";
    EXPECT_EQ(slurp(installed_shots + shot), slurp(build_shots + shot));

    // In a folder that holds the show, that folder plays, and nothing more is said.
    const Shell here = sh(std::string("cd " LUMO_DATA_DIR " && ") + prefix + "/bin/lumo --headless --fast --keys 0.5:esc");
    EXPECT_EQ(here.status, 0) << here.err;
    EXPECT_EQ(here.err, "");
    fs::remove_all(fs::path(prefix).parent_path());
}

// The build tree's program has no installed data set beside it: from an empty folder it names
// both places it looked and ends with status 1.
TEST(Install, AMissingDataSetNamesBothPlaces) {
    const std::string empty = make_temp_dir();
    const Shell r = sh("cd " + empty + " && " LUMO_BIN_DIR "/lumo --headless --fast");
    EXPECT_EQ(r.status, 1);
    const std::string installed = fs::path(LUMO_BIN_DIR "/../share/lumo/data").lexically_normal().string();
    EXPECT_EQ(r.err, "lumo: no data set: no lumo-mx.s3m in the current directory (" + empty + ") nor in " +
                         installed + "; name one with --data DIR\n");
    EXPECT_EQ(r.out, "");
}

// ---- the Debian package -------------------------------------------------------------------

std::string build_package(const std::string& out_dir) {
    const Shell r = sh("cd " LUMO_BUILD_DIR " && " LUMO_CPACK " -G DEB -B " + out_dir);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    for (const auto& e : fs::directory_iterator(out_dir))
        if (e.path().extension() == ".deb") return e.path().string();
    ADD_FAILURE() << "no .deb in " << out_dir << "\n" << r.out;
    return "";
}

std::string field(const std::string& deb, const char* name) {
    std::string value = sh("dpkg-deb -f " + deb + " " + name).out;
    while (!value.empty() && value.back() == '\n') value.pop_back();
    return value;
}

bool skip_without_package_tools() {
    return !have("dpkg-deb") || !have("dpkg-shlibdeps") || !have("file");
}

TEST(Package, CarriesItsNameVersionDependenciesAndTheInstalledFiles) {
    if (skip_without_package_tools()) GTEST_SKIP() << "dpkg-deb, dpkg-shlibdeps (dpkg-dev) or file is missing";
    const std::string deb = build_package(make_temp_dir());
    ASSERT_FALSE(deb.empty());
    const std::string arch = sh("dpkg --print-architecture").out;
    EXPECT_EQ(fs::path(deb).filename().string(), std::string("lumo_" LUMO_VERSION "-1_") + arch.substr(0, arch.size() - 1) + ".deb");
    EXPECT_EQ(field(deb, "Package"), "lumo");
    EXPECT_EQ(field(deb, "Version"), LUMO_VERSION "-1");
    EXPECT_EQ(field(deb, "Recommends"), "ffmpeg");
    EXPECT_EQ(field(deb, "Section"), "video");
    EXPECT_NE(field(deb, "Maintainer").find('@'), std::string::npos);
    // Computed from the programs: the libraries they link, with versions.
    const std::string depends = field(deb, "Depends");
    for (const char* library : {"libc6 (>=", "libstdc++6", "libsdl2-2.0-0", "libopenmpt0", "libpng16-16", "libgif7"})
        EXPECT_NE(depends.find(library), std::string::npos) << library << " in " << depends;
    const std::string description = field(deb, "Description");
    EXPECT_GT(std::count(description.begin(), description.end(), '\n'), 4) << "a summary and a long description";

    // The package holds what an install into /usr holds, owned by root.
    const Shell list = sh("dpkg-deb -c " + deb);
    ASSERT_EQ(list.status, 0);
    std::set<std::string> files;
    std::istringstream lines(list.out);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_NE(line.find(" root/root "), std::string::npos) << line;
        if (line[0] == 'd') continue;
        const size_t at = line.find("./usr/");
        ASSERT_NE(at, std::string::npos) << line;
        files.insert(line.substr(at + 6));
    }
    EXPECT_EQ(files, expected_tree());
}

// Installs the package with dpkg, plays the installed show from an empty folder, removes the
// package and checks that nothing it installed is left. Only as root, and only when no lumo
// package is installed already; runs of this test on one machine take turns.
TEST(Package, InstallsWithDpkgPlaysAndRemovesCleanly) {
    if (skip_without_package_tools()) GTEST_SKIP() << "dpkg-deb, dpkg-shlibdeps (dpkg-dev) or file is missing";
    if (::geteuid() != 0) GTEST_SKIP() << "installing a package needs root";
    const int lock = ::open("/tmp/lumo-package-test.lock", O_CREAT | O_RDWR, 0644);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    if (sh("dpkg-query -W -f='${Status}' lumo").out.find("ok installed") != std::string::npos)
        GTEST_SKIP() << "a lumo package is installed on this machine already; the test leaves it alone";

    const std::string deb = build_package(make_temp_dir());
    ASSERT_FALSE(deb.empty());
    // dpkg refuses to run while another dpkg or apt holds its lock: wait for it a while.
    auto dpkg = [](const std::string& args) {
        Shell r;
        for (int attempt = 0; attempt < 60; ++attempt) {
            r = sh("dpkg " + args);
            if (r.status == 0 || r.err.find("lock") == std::string::npos) break;
            ::sleep(2);
        }
        return r;
    };
    const Shell in = dpkg("-i " + deb);
    ASSERT_EQ(in.status, 0) << in.out << in.err;
    struct Remove {  // also when an assertion below fails
        std::function<Shell(const std::string&)> dpkg;
        bool done = false;
        ~Remove() {
            if (!done) dpkg("-r lumo");
        }
    } remove{dpkg};

    const std::string elsewhere = make_temp_dir();
    const Shell run = sh("cd " + elsewhere + " && PATH=/usr/bin:/bin lumo --headless --fast --keys 5:esc");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "lumo: playing /usr/share/lumo/data (no lumo-mx.s3m in the current directory)\n");
    EXPECT_NE(run.out.find("Lumo, a real-time show"), std::string::npos) << run.out;
    if (have("man")) {
        EXPECT_EQ(sh("man -w lumo").out, "/usr/share/man/man1/lumo.1.gz\n");
    }

    const Shell listed = sh("dpkg -L lumo");
    ASSERT_EQ(listed.status, 0);
    const Shell out = dpkg("-r lumo");
    remove.done = true;
    ASSERT_EQ(out.status, 0) << out.out << out.err;
    std::istringstream lines(listed.out);
    for (std::string path; std::getline(lines, path);) {
        if (path != "/." && !fs::is_directory(path)) {
            EXPECT_FALSE(fs::exists(fs::symlink_status(path))) << path << " is left";
        }
    }
    for (const char* dir : {"/usr/share/lumo", "/usr/share/doc/lumo"}) EXPECT_FALSE(fs::exists(dir)) << dir << " is left";
    EXPECT_EQ(sh("dpkg-query -W -f='${Status}' lumo").out.find("ok installed"), std::string::npos);
}

}  // namespace
