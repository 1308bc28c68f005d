// Which data set lumo plays when no --data is given: the current directory when it holds the
// show's module, otherwise the one installed beside the program.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "platform/host/data_dir.h"
#include "support/test_machine.h"

namespace {

// Writes one byte, so the file exists and is not empty. A failed ASSERT_TRUE returns from this
// helper only; the calling test records the failure and goes on.
void touch(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f) << path;
    std::fputs("x", f);
    std::fclose(f);
}

// Works like mkdir -p: each prefix of the path is created in turn, parents first. For "/a/b" the
// search starts at 1 to skip the root slash, so it makes "/a", then "/a/b". The result of mkdir is
// ignored because the upper folders usually exist already.
void make_dirs(const std::string& path) {
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        ::mkdir(path.substr(0, slash).c_str(), 0755);
        // At npos, substr has just given the whole path, so the last folder is made before the
        // loop ends.
        if (slash == std::string::npos) break;
    }
}

TEST(DataDir, TheCurrentDirectoryOrTheInstalledSetOrAMessageNamingBoth) {
    enum Holds { NOTHING, MODULE, MODULE_UPPER_CASE, FOLDER_OF_THAT_NAME };
    struct Case {
        const char* what;
        Holds cwd, installed;
        const char* program;    // relative to the prefix; "" for an unknown program path
        const char* expect;     // "." the current directory, "installed", or "" none
    } cases[] = {
        {"the module in the current directory", MODULE, NOTHING, "bin/lumo", "."},
        {"the module in another case", MODULE_UPPER_CASE, NOTHING, "bin/lumo", "."},
        {"the current directory wins over the installed set", MODULE, MODULE, "bin/lumo", "."},
        {"the installed set", NOTHING, MODULE, "bin/lumo", "installed"},
        {"the installed set, its module in another case", NOTHING, MODULE_UPPER_CASE, "bin/lumo", "installed"},
        {"a program path with dot-dot", NOTHING, MODULE, "bin/../bin/lumo", "installed"},
        {"a folder is not the module", FOLDER_OF_THAT_NAME, MODULE, "bin/lumo", "installed"},
        {"neither place", NOTHING, NOTHING, "bin/lumo", ""},
        {"an installed folder without the module", NOTHING, FOLDER_OF_THAT_NAME, "bin/lumo", ""},
        {"the program's path unknown", NOTHING, MODULE, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // New folders for each case, so a module left by one case can't be found by the next.
        const std::string cwd = make_temp_dir(), prefix = make_temp_dir();
        const std::string installed = prefix + "/share/lumo/data";
        make_dirs(installed);
        make_dirs(prefix + "/bin");
        for (auto [dir, holds] : {std::pair{cwd, c.cwd}, std::pair{installed, c.installed}}) {
            if (holds == MODULE) touch(dir + "/lumo-mx.s3m");
            if (holds == MODULE_UPPER_CASE) touch(dir + "/LUMO-MX.S3M");
            // The name matches exactly, so only a check of the file's type can turn it down.
            if (holds == FOLDER_OF_THAT_NAME) ::mkdir((dir + "/lumo-mx.s3m").c_str(), 0755);
        }
        // No program is created there, only its bin folder. An unknown path must stay empty,
        // without the prefix.
        const std::string program = *c.program ? prefix + "/" + c.program : "";
        // The test's own working directory never changes; cwd is handed over as text.
        const DataDirChoice choice = choose_data_dir(cwd, program, "lumo-mx.s3m");

        if (std::string(c.expect) == ".") {
            EXPECT_EQ(choice.dir, ".");
            EXPECT_EQ(choice.message, "");  // as the show always ran: nothing more is said
        } else if (std::string(c.expect) == "installed") {
            // An exact match, so "bin/../bin/lumo" must give a path with no dot-dot left in it.
            EXPECT_EQ(choice.dir, installed);
            EXPECT_EQ(choice.message,
                      "lumo: playing " + installed + " (no lumo-mx.s3m in the current directory)");
        } else {
            EXPECT_EQ(choice.dir, "");
            EXPECT_NE(choice.message.find("lumo: no data set"), std::string::npos) << choice.message;
            EXPECT_NE(choice.message.find("(" + cwd + ")"), std::string::npos) << choice.message;
            // Without a program path there is no installed folder that the message could name.
            if (*c.program) {
                EXPECT_NE(choice.message.find(installed), std::string::npos) << choice.message;
            }
            EXPECT_NE(choice.message.find("--data DIR"), std::string::npos) << choice.message;
            EXPECT_EQ(choice.message.find('\n'), std::string::npos) << "one line";
        }
    }
}

}  // namespace
