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
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <png.h>

#include "support/default_data.h"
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

const int ICON_SIZES[] = {16, 24, 32, 48, 64, 128, 256, 512};
const std::string APP_ID = LUMO_APP_ID;

std::string icon_path(int size) {
    return "share/icons/hicolor/" + std::to_string(size) + "x" + std::to_string(size) + "/apps/" + APP_ID + ".png";
}

// What an install writes, relative to its prefix; the package also has its changelog and
// lintian's overrides.
std::set<std::string> expected_tree(bool package = false) {
    std::set<std::string> files = {
        "bin/lumo", "bin/lumo-inspect", "bin/lumo-assets",
        "share/doc/lumo/README.md", "share/doc/lumo/BENCHMARKS.md",
        "share/doc/lumo/copyright",
        "share/man/man1/lumo.1.gz", "share/man/man1/lumo-inspect.1.gz", "share/man/man1/lumo-assets.1.gz",
        "share/applications/" + APP_ID + ".desktop", "share/metainfo/" + APP_ID + ".metainfo.xml",
        "share/xscreensaver/config/lumo.xml",
    };
    if (package) files.insert({"share/doc/lumo/changelog.Debian.gz", "share/lintian/overrides/lumo"});
    for (const char* doc : {"robustness.md", "architecture.md"})
        if (fs::exists(std::string(LUMO_SOURCE_DIR "/docs/") + doc)) files.insert(std::string("share/doc/lumo/") + doc);
    for (const auto& e : fs::directory_iterator(LUMO_SOURCE_DIR "/docs"))
        if (e.path().extension() == ".png") files.insert("share/doc/lumo/" + e.path().filename().string());
    for (int size : ICON_SIZES) files.insert(icon_path(size));
    for (const auto& [path, mode] : tree(default_data_dir()))
        if (path != ".stamp") files.insert("share/lumo/data/" + path);
    return files;
}

// A PNG as 8-bit RGBA, and whether the file itself has an alpha channel.
struct RgbaImage {
    int width = 0, height = 0;
    bool has_alpha = false;
    std::vector<uint8_t> rgba;
    const uint8_t* at(int x, int y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
};
bool read_png_rgba(const std::string& path, RgbaImage* image) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
    image->has_alpha = png.format & PNG_FORMAT_FLAG_ALPHA;
    png.format = PNG_FORMAT_RGBA;
    image->width = static_cast<int>(png.width);
    image->height = static_cast<int>(png.height);
    image->rgba.assign(PNG_IMAGE_SIZE(png), 0);
    if (png_image_finish_read(&png, nullptr, image->rgba.data(), 0, nullptr)) return true;
    png_image_free(&png);
    return false;
}

// The value of `key` in the [Desktop Entry] group of a desktop entry ("" when it has none).
std::string desktop_key(const std::string& entry, const std::string& key) {
    std::istringstream lines(entry);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
    return "";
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
            EXPECT_EQ(slurp(prefix + "/" + path), slurp(default_data_dir() + "/" + path.substr(16))) << path;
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

// The README and the documents installed beside it link only to what is installed with them.
TEST(Install, TheInstalledDocumentsLinkToFilesBesideThem) {
    const std::string prefix = install_into_temp_prefix();
    const std::string doc = prefix + "/share/doc/lumo";
    const std::regex link(R"(\]\(([^)#]+)\))");
    int links = 0;
    for (const auto& e : fs::directory_iterator(doc)) {
        if (e.path().extension() != ".md") continue;
        const std::string text = slurp(e.path());
        for (auto it = std::sregex_iterator(text.begin(), text.end(), link); it != std::sregex_iterator(); ++it) {
            const std::string target = (*it)[1];
            if (target.find("://") != std::string::npos) continue;
            ++links;
            EXPECT_TRUE(fs::is_regular_file(doc + "/" + target)) << e.path().filename() << " links to " << target;
        }
    }
    EXPECT_GE(links, 8) << "the README's pictures and documents";
    EXPECT_EQ(slurp(doc + "/README.md").find("](docs/"), std::string::npos);
    fs::remove_all(fs::path(prefix).parent_path());
}

// The desktop entry, the icons and the metainfo pass their validators; the icons are drawn by
// the build from the logo in every size of the hicolor theme, a disc on a transparent square.
TEST(Install, TheDesktopEntryIconsAndMetainfoAreValid) {
    const std::string prefix = install_into_temp_prefix();
    const std::string entry = prefix + "/share/applications/" + APP_ID + ".desktop";
    const std::string metainfo = prefix + "/share/metainfo/" + APP_ID + ".metainfo.xml";
    if (have("desktop-file-validate")) {
        const Shell r = sh("desktop-file-validate " + entry);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(r.out + r.err, "");
    } else {
        ADD_FAILURE() << "desktop-file-validate (desktop-file-utils) is missing";
    }
    if (have("appstreamcli")) {
        const Shell r = sh("appstreamcli validate --no-net --no-color " + metainfo);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(r.out.find("W:"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("E:"), std::string::npos) << r.out;
    } else {
        ADD_FAILURE() << "appstreamcli (appstream) is missing";
    }
    const std::string text = slurp(entry), meta = slurp(metainfo);
    EXPECT_EQ(desktop_key(text, "Icon"), APP_ID);
    EXPECT_EQ(desktop_key(text, "Terminal"), "false");
    EXPECT_NE(meta.find("<id>" + APP_ID + "</id>"), std::string::npos);
    EXPECT_NE(meta.find("<launchable type=\"desktop-id\">" + APP_ID + ".desktop</launchable>"), std::string::npos);
    EXPECT_NE(meta.find("<release version=\"" LUMO_VERSION "\""), std::string::npos) << "the newest release";
    // The screenshots are the README's pictures.
    const std::regex image(R"(<image>[^<]*/docs/([^<]+)</image>)");
    int screenshots = 0;
    for (auto it = std::sregex_iterator(meta.begin(), meta.end(), image); it != std::sregex_iterator(); ++it, ++screenshots)
        EXPECT_TRUE(fs::exists(std::string(LUMO_SOURCE_DIR "/docs/") + (*it)[1].str())) << (*it)[1];
    EXPECT_GE(screenshots, 3);

    for (int size : ICON_SIZES) {
        SCOPED_TRACE(size);
        const std::string path = prefix + "/" + icon_path(size);
        EXPECT_EQ(slurp(path), slurp(std::string(LUMO_BUILD_DIR "/icons/hicolor/") + icon_path(size).substr(20)));
        RgbaImage icon;
        ASSERT_TRUE(read_png_rgba(path, &icon));
        EXPECT_EQ(icon.width, size);
        EXPECT_EQ(icon.height, size);
        EXPECT_TRUE(icon.has_alpha);
        for (int corner : {0, size - 1}) {
            EXPECT_EQ(icon.at(corner, corner)[3], 0) << "a transparent corner";
            EXPECT_EQ(icon.at(corner, size - 1 - corner)[3], 0) << "a transparent corner";
        }
        const uint8_t* middle = icon.at(size / 2, size / 2);
        EXPECT_EQ(middle[3], 255) << "an opaque disc";
        // The name across the middle is lit, on the logo's dark ground: the band of the
        // letters is much brighter than the ground inside the ring above them.
        auto luma = [&](double x0, double x1, double y0, double y1) {
            double sum = 0;
            int n = 0;
            for (int y = static_cast<int>(y0 * size); y < static_cast<int>(y1 * size); ++y)
                for (int x = static_cast<int>(x0 * size); x < static_cast<int>(x1 * size); ++x, ++n)
                    sum += 0.3 * icon.at(x, y)[0] + 0.59 * icon.at(x, y)[1] + 0.11 * icon.at(x, y)[2];
            return n ? sum / n : 0.0;
        };
        const double letters = luma(0.1, 0.9, 0.42, 0.58), ground = luma(0.35, 0.65, 0.22, 0.32);
        EXPECT_GT(letters, 60.0);
        EXPECT_GT(letters, 1.8 * ground);
    }
    fs::remove_all(fs::path(prefix).parent_path());
}

// XScreenSaver's settings of lumo: well-formed XML under the program's name, a screensaver of
// that name that runs it on the root window, silent unless its sound is asked for. (The
// screensaver test runs its commands.)
TEST(Install, TheScreensaverSettingsAreXScreenSaversXml) {
    const std::string prefix = install_into_temp_prefix();
    const std::string settings = prefix + "/share/xscreensaver/config/lumo.xml";
    if (have("xmllint")) {
        const Shell r = sh("xmllint --noout " + settings);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
    } else {
        ADD_FAILURE() << "xmllint (libxml2-utils) is missing";
    }
    const std::string text = slurp(settings);
    EXPECT_NE(text.find("<screensaver name=\"lumo\" _label=\"Lumo\">"), std::string::npos) << text;
    EXPECT_NE(text.find("<command arg=\"--root\"/>"), std::string::npos) << text;
    EXPECT_NE(text.find("arg-set=\"--sound auto\""), std::string::npos) << text;
    EXPECT_NE(text.find("<_description>"), std::string::npos) << text;
    fs::remove_all(fs::path(prefix).parent_path());
}

// Started from a menu, the desktop entry runs the installed program with the user's home as its
// folder and no terminal: it plays the installed data set, in a window (under Xvfb here; without
// a display it would end with status 1).
TEST(Install, TheMenuEntryPlaysTheInstalledShowInAWindow) {
    if (!have("Xvfb")) GTEST_SKIP() << "Xvfb is missing";
    const std::string prefix = install_into_temp_prefix();
    const std::string exec = desktop_key(slurp(prefix + "/share/applications/" + APP_ID + ".desktop"), "Exec");
    EXPECT_EQ(exec, prefix + "/bin/lumo") << "the installed program by its full path";
    const std::string home = make_temp_dir(), shots = make_temp_dir();
    const std::string run = " --fast --shot-at 3 --keys 3.25:esc --shot-dir " + shots;
    const Shell r = sh("bash -c '. " LUMO_SOURCE_DIR "/tests/support/xvfb.sh && xvfb_start 1024x768x24 || exit 1; cd " +
                       home + " && env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER HOME=" + home + " " + exec + run +
                       " </dev/null'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "lumo: playing " + prefix + "/share/lumo/data (no lumo-mx.s3m in the current directory)\n");
    EXPECT_NE(r.out.find("Lumo, a real-time show"), std::string::npos) << r.out;
    RgbImage image;
    ASSERT_TRUE(read_png_rgb(shots + "/shot-0003.00.png", &image));
    EXPECT_GT(lit_fraction(image), 0.2) << "the first title card is up at 3 s";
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

    const Shell built = sh(LUMO_BIN_DIR "/lumo --data " + default_data_dir() + run + build_shots);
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
    const Shell here = sh("cd " + default_data_dir() + " && " + prefix + "/bin/lumo --headless --fast --keys 0.5:esc");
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
    EXPECT_EQ(files, expected_tree(true));
}

// The package passes lintian without an error or a warning (its information tags may remain),
// carries the MIT licence in Debian's machine-readable copyright format, naming the licences of
// the libraries it links, and a changelog of its version.
TEST(Package, IsLintianCleanWithItsCopyrightAndChangelog) {
    if (skip_without_package_tools()) GTEST_SKIP() << "dpkg-deb, dpkg-shlibdeps (dpkg-dev) or file is missing";
    const std::string out = make_temp_dir();
    const std::string deb = build_package(out);
    ASSERT_FALSE(deb.empty());
    if (have("lintian")) {
        const Shell r = sh("lintian --fail-on error,warning " + deb);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        std::istringstream lines(r.out);
        for (std::string line; std::getline(lines, line);)
            EXPECT_TRUE(line.rfind("E:", 0) != 0 && line.rfind("W:", 0) != 0) << line;
    } else {
        ADD_FAILURE() << "lintian is missing";
    }
    const std::string root = out + "/root";
    ASSERT_EQ(sh("dpkg-deb -x " + deb + " " + root).status, 0);
    const std::string copyright = slurp(root + "/usr/share/doc/lumo/copyright");
    EXPECT_EQ(copyright.rfind("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n", 0), 0u);
    EXPECT_NE(copyright.find("\n\nFiles: *\nCopyright: 2026 The Lumo developers\nLicense: MIT\n"), std::string::npos)
        << copyright;
    // The licence's terms, as LICENSE has them (one space in front, "." for an empty line).
    std::string licence = slurp(LUMO_SOURCE_DIR "/LICENSE");
    ASSERT_NE(licence.find("Copyright (c) 2026 The Lumo developers\n"), std::string::npos);
    std::string terms = licence.substr(licence.find("Permission is hereby granted"));
    terms = std::regex_replace(terms, std::regex("\n\n"), "\n.\n");
    terms = std::regex_replace(terms, std::regex("\n(?!$)"), "\n ");
    terms.insert(0, 1, ' ');
    EXPECT_NE(copyright.find("\n\nLicense: MIT\n" + terms), std::string::npos) << copyright;
    for (const char* library : {"SDL2 (zlib licence)", "libopenmpt\n (BSD-3-Clause)", "libpng (libpng licence)",
                                "giflib (MIT)", "zlib (zlib licence)"}) {
        std::string flat = std::regex_replace(copyright, std::regex("\n "), " ");
        std::string name = std::regex_replace(std::string(library), std::regex("\n "), " ");
        EXPECT_NE(flat.find(name), std::string::npos) << name;
    }
    const std::string changelog = root + "/usr/share/doc/lumo/changelog.Debian.gz";
    EXPECT_EQ(sh("zcat " + changelog + " >" + out + "/changelog && dpkg-parsechangelog -l " + out +
                 "/changelog -S Version").out,
              LUMO_VERSION "-1\n");
    EXPECT_EQ(field(deb, "Version"), LUMO_VERSION "-1");
    EXPECT_EQ(field(deb, "Priority"), "optional");
    EXPECT_EQ(field(deb, "Homepage").rfind("https://", 0), 0u);
    EXPECT_EQ(desktop_key(slurp(root + "/usr/share/applications/" + APP_ID + ".desktop"), "Exec"), "/usr/bin/lumo");
    for (const char* program : {"lumo", "lumo-inspect", "lumo-assets"}) {
        const std::string file = sh(std::string("file -b ") + root + "/usr/bin/" + program).out;
        EXPECT_NE(file.find("pie executable"), std::string::npos) << file;
        EXPECT_NE(file.find(", stripped"), std::string::npos) << file;
    }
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
