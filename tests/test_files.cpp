// Asset paths as the show writes them: backslashes, any case, relative to the data directory.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/pc.h"
#include "support/test_machine.h"

namespace {

std::string data_dir() {
    static std::string dir = [] {
        std::string d = make_temp_dir();
        ::mkdir((d + "/Textures").c_str(), 0755);
        ::mkdir((d + "/objects").c_str(), 0755);
        for (const char* name : {"/Textures/NUV.GIF", "/objects/pot.3ds", "/lumo-mx.s3m"}) {
            FILE* f = std::fopen((d + name).c_str(), "wb");
            std::fputs(name, f);
            std::fclose(f);
        }
        return d;
    }();
    return dir;
}

std::string read_dos(const char* path) {
    FILE* f = dos_fopen(path, "rb");
    if (!f) return "(none)";
    char buf[64] = {0};
    if (std::fread(buf, 1, sizeof buf - 1, f) == 0) buf[0] = 0;
    std::fclose(f);
    return buf;
}

TEST(Files, DosPathsFindTheirFilesWhateverTheCase) {
    start_test_machine(data_dir().c_str());
    struct Case {
        const char* dos_path;
        const char* contents;
    } cases[] = {
        {"textures\\nuv.gif", "/Textures/NUV.GIF"},
        {"TEXTURES\\Nuv.Gif", "/Textures/NUV.GIF"},
        {"objects\\pot.3ds", "/objects/pot.3ds"},
        {"OBJECTS\\POT.3DS", "/objects/pot.3ds"},
        {"lumo-mx.s3m", "/lumo-mx.s3m"},
        {"LUMO-MX.S3M", "/lumo-mx.s3m"},
        {"textures\\sky.gif", "(none)"},
        {"nowhere\\pot.3ds", "(none)"},
    };
    for (const Case& c : cases) EXPECT_EQ(read_dos(c.dos_path), c.contents) << c.dos_path;
    // A host path passes through as it is.
    EXPECT_EQ(read_dos((data_dir() + "/objects/pot.3ds").c_str()), "/objects/pot.3ds");
    EXPECT_EQ(dos_fopen(nullptr, "rb"), nullptr);
}

// Only a regular file is read: a folder or a device would read as nothing, and a FIFO without a
// writer would block the show. A link to a regular file is read through.
TEST(Files, OnlyRegularFilesOpenForReading) {
    start_test_machine(data_dir().c_str());
    const std::string d = data_dir();
    ASSERT_EQ(::mkfifo((d + "/objects/pipe.3ds").c_str(), 0644) == 0 || errno == EEXIST, true);
    ASSERT_TRUE(::symlink((d + "/objects/pot.3ds").c_str(), (d + "/objects/link.3ds").c_str()) == 0 || errno == EEXIST);
    struct Case {
        const char* path;
        int error;  // 0: it opens
    } cases[] = {
        {"objects", EISDIR},
        {"OBJECTS\\", EISDIR},
        {"objects\\pipe.3ds", EINVAL},
        {"/dev/null", EINVAL},
        {"objects\\link.3ds", 0},
    };
    for (const Case& c : cases) {
        errno = 0;
        FILE* f = dos_fopen(c.path, "rb");
        if (c.error == 0) {
            EXPECT_NE(f, nullptr) << c.path;
        } else {
            EXPECT_EQ(f, nullptr) << c.path;
            EXPECT_EQ(errno, c.error) << c.path;
        }
        if (f) std::fclose(f);
    }
    EXPECT_EQ(read_dos("objects\\link.3ds"), "/objects/pot.3ds");
}

}  // namespace
