// The lumo program as a user runs it: options, the sequence on the virtual clock, the ways out.
#include <gtest/gtest.h>

#include <string>

#include "support/run_program.h"
#include "support/s3m_fixture.h"
#include "support/test_machine.h"

namespace {

const char* const CREDIT = "Lumo, a real-time show in 320x200 by the Lumo developers";

// A data directory with just a module: every picture and scene is missing, which the show
// survives.
std::string module_only_dir() {
    static std::string dir = [] {
        std::string d = make_temp_dir();
        write_s3m(d, "lumo-mx.s3m", S3mFixture{});
        return d;
    }();
    return dir;
}

TEST(ShowRun, OptionsAreCheckedBeforeAnythingStarts) {
    struct Case {
        const char* args;
        int status;
        const char* message;
    } cases[] = {
        {"--bogus", 2, "unknown option '--bogus'"},
        {"--sound loud", 2, "--sound takes auto or none"},
        {"--keys 3:enter", 2, "unknown key 'enter'"},
        {"--keys x:esc", 2, "malformed --keys entry"},
        {"--shot-at 1,,2", 2, "malformed --shot-at"},
        {"--data", 2, "needs a value"},
        {"--fast --unpaced", 2, "--unpaced"},
    };
    for (const Case& c : cases) {
        ProgramResult r = run_program(std::string("lumo ") + c.args);
        EXPECT_EQ(r.status, c.status) << c.args;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
        EXPECT_EQ(r.out, "") << c.args;
    }
    ProgramResult help = run_program("lumo --help");
    EXPECT_EQ(help.status, 0);
    for (const char* option : {"--data", "--headless", "--fast", "--sound", "--fullscreen", "--unpaced", "--keys",
                               "--shot-at", "--shot-dir", "--version"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    ProgramResult version = run_program("lumo --version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("lumo ", 0), 0u);
}

TEST(ShowRun, EscEndsTheShowAtAnyMomentWithTheCreditLine) {
    for (const char* at : {"0", "3", "17.5", "30"}) {
        ProgramResult r =
            run_program("lumo --headless --fast --data " + module_only_dir() + " --keys " + at + ":esc");
        SCOPED_TRACE(at);
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.out.find("\nUsing No Sound\n"), std::string::npos) << r.out;
        size_t credit = r.out.find(CREDIT);
        ASSERT_NE(credit, std::string::npos) << r.out;
        EXPECT_EQ(r.out.compare(r.out.size() - 3, 3, ".\n\n"), 0);
        EXPECT_EQ(r.err, "");
    }
}

TEST(ShowRun, TheWholeSequenceRunsToTheEndOnTheVirtualClock) {
    ProgramResult r = run_program("lumo --headless --fast --data " + module_only_dir());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(CREDIT), std::string::npos) << r.out;
    EXPECT_EQ(r.out.compare(r.out.size() - 3, 3, ".\n\n"), 0);
}

TEST(ShowRun, AMissingModuleIsTheKitsError) {
    std::string empty = make_temp_dir();
    ProgramResult r = run_program("lumo --headless --fast --data " + empty);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "MIDAS Error: Unable to open file\n");
}

}  // namespace
