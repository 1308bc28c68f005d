// What a user keeps from a run (a recording, screenshots) under faults: each case runs lumo as a
// process and checks its exit status, what it said and what it left on disk.
//  - RecordRefused: destinations that cannot work are refused before the show, one line, status 2.
//  - RecordAccepted: names that look like ffmpeg options or protocols are plain files.
//  - OutputFailed: a full disk and screenshots that never fell due give status 1, and leave no
//    partial or empty file.
//  - RecordInterrupted: the terminal's Ctrl+C, SIGTERM and SIGHUP end the show as Esc does and the
//    recording of what was shown is finished; a second Ctrl+C abandons it at once.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/default_data.h"
#include "support/ffprobe.h"
#include "support/run_program.h"
#include "support/test_machine.h"

namespace {

// Returns bare names, subfolders included, in a set so that two listings compare regardless of
// directory order. A folder that cannot be opened looks empty.
std::set<std::string> files_in(const std::string& dir) {
    std::set<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != "..") names.insert(n);
        }
        ::closedir(d);
    }
    return names;
}

// Formats a set of names for failure messages, quoted so that odd names stay readable.
std::string listing(const std::set<std::string>& names) {
    std::string s;
    for (const std::string& n : names) s += " '" + n + "'";
    return s.empty() ? " (nothing)" : s;
}

// Gives -1 when the path cannot be examined, so a check for a size above 0 fails for a missing
// file as well as for an empty one.
off_t size_of(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// The search resumes after the inserted text, so a replacement that itself contains the pattern is
// not expanded again. The pattern must not be empty, as an empty one matches at each position and
// the loop would not end.
std::string replace_all(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) text.replace(at, from.size(), to);
    return text;
}

// Just one of the two numbers is filled in: a normal exit sets status and leaves signal 0, and
// death by a signal sets signal and leaves status -1.
struct Outcome {
    int status = -1;  // exit status, or -1 when ended by a signal
    int signal = 0;
    std::string out, err;
};

// A signal sent to lumo's process group, as the terminal sends Ctrl+C to the foreground job:
// `after` seconds after the show's status line appeared.
struct TerminalSignal {
    int signal;
    double after;
};

// Runs lumo with these arguments in `cwd`, in a process group of its own, standard input from
// /dev/null; `file_limit` > 0 caps the size of any file it writes (a full disk).
Outcome run_lumo(const std::vector<std::string>& args, const std::string& cwd, long file_limit = 0,
                 const std::vector<TerminalSignal>& signals = {}) {
    // The logs live in a folder of their own, so they never appear in the listing of the folder
    // under test. The serial number gives each run its own pair of files.
    static std::string logs = make_temp_dir();
    static int serial = 0;
    std::string out_path = logs + "/out" + std::to_string(serial) + ".txt";
    std::string err_path = logs + "/err" + std::to_string(serial++) + ".txt";
    std::string program = std::string(LUMO_BIN_DIR) + "/lumo";
    // Parent and child both call setpgid, because either may run first after the fork; the group
    // then exists before the parent signals it through the negative pid.
    pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);
        int in = ::open("/dev/null", O_RDONLY);
        int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        // _exit leaves without flushing stdio buffers or running exit handlers copied from the
        // test process. No case expects 127, so a failed start shows up as a wrong status.
        if (::chdir(cwd.c_str()) != 0) ::_exit(127);
        rlimit no_core{0, 0};  // SIGQUIT dumps no core into the folder under test
        ::setrlimit(RLIMIT_CORE, &no_core);
        // Resource limits survive execv and pass on to processes lumo starts, so the cap covers an
        // encoder run as a child too. It also applies to the two log files.
        if (file_limit > 0) {
            rlimit limit{static_cast<rlim_t>(file_limit), static_cast<rlim_t>(file_limit)};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        // The pointers refer to strings owned by program and args, which stay alive until execv
        // replaces the process; execv needs the null at the end.
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::setpgid(pid, pid);
    if (!signals.empty()) {
        // The show has started when its status line is out.
        auto begin = std::chrono::steady_clock::now();
        // Polls the log every 10 ms for at most 60 s. After that the signals are sent anyway, so a
        // show that never starts cannot hang this loop.
        while (slurp(out_path).find("Using ") == std::string::npos &&
               std::chrono::steady_clock::now() - begin < std::chrono::seconds(60))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        auto started = std::chrono::steady_clock::now();
        for (const TerminalSignal& s : signals) {
            // Times count from the status line and not from the previous signal: 1.0 and 1.02 are
            // sent 20 ms apart.
            std::this_thread::sleep_until(started + std::chrono::duration<double>(s.after));
            ::kill(-pid, s.signal);
        }
    }
    int raw = 0;
    // A signal arriving in the test process can interrupt waitpid, so the wait is repeated until
    // the child has been collected.
    while (::waitpid(pid, &raw, 0) < 0) {
    }
    Outcome o;
    if (WIFEXITED(raw)) o.status = WEXITSTATUS(raw);
    if (WIFSIGNALED(raw)) o.signal = WTERMSIG(raw);
    // The logs are read after the child has ended, when its own output is complete.
    o.out = slurp(out_path);
    o.err = slurp(err_path);
    return o;
}

// A final newline adds no empty line: "a\n" gives one line and empty text gives none, which the
// one-line check relies on.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream s(text);
    for (std::string line; std::getline(s, line);) lines.push_back(line);
    return lines;
}

// A folder this process cannot write in, or "" (root writes anywhere a mode forbids).
std::string unwritable_folder(const std::string& dir) {
    // Root is not held back by a folder's mode, so a read-only folder would prove nothing; /sys
    // refuses new files even to root. Without it the empty result makes the caller skip.
    if (::geteuid() == 0) return ::access("/sys", F_OK) == 0 ? "/sys" : "";
    std::string ro = dir + "/read-only";
    ::mkdir(ro.c_str(), 0555);
    return ro;
}

const std::string DATA = default_data_dir();

// ---- refused at the start ------------------------------------------------------------------

struct Refusal {
    // Becomes the last part of the test's name, so it must be unique in the table and use letters,
    // digits and underscores.
    const char* name;
    std::vector<std::string> args;  // "{dir}": the test's folder, "{ro}": an unwritable one
    const char* reason;             // in the one line, beside the user's path
    const char* path;               // the path the line names
};

// GoogleTest calls this to show the parameter; without it the struct would be printed as raw
// bytes.
void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }

class RecordRefused : public testing::TestWithParam<Refusal> {};

TEST_P(RecordRefused, OneLineNamingThePathAndStatus2) {
    const Refusal& c = GetParam();
    std::string dir = make_temp_dir();
    ::mkdir((dir + "/folder").c_str(), 0755);
    std::ofstream(dir + "/plain-file") << "x";
    std::string ro = unwritable_folder(dir);
    // The unexpanded texts are searched, so that a missing unwritable folder skips just the cases
    // that mention {ro}.
    std::string joined = std::string(c.path);
    for (const std::string& a : c.args) joined += a;
    if (joined.find("{ro}") != std::string::npos && ro.empty()) GTEST_SKIP() << "no folder here is unwritable";
    auto expand = [&](const std::string& s) { return replace_all(replace_all(s, "{dir}", dir), "{ro}", ro); };
    std::vector<std::string> args{"--headless", "--data", DATA};
    for (const std::string& a : c.args) args.push_back(expand(a));
    // Taken after the folder, the plain file and any read-only folder have been made, so equality
    // later means that lumo added and removed no name.
    std::set<std::string> before = files_in(dir);
    Outcome o = run_lumo(args, dir);
    EXPECT_EQ(o.status, 2) << o.err;
    std::vector<std::string> lines = lines_of(o.err);
    // An assertion and not an expectation, because the lines below index lines[0].
    ASSERT_EQ(lines.size(), 1u) << o.err;
    EXPECT_NE(lines[0].find(expand(c.path)), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(c.reason), std::string::npos) << lines[0];
    EXPECT_EQ(o.out, "") << "the show started";
    EXPECT_EQ(files_in(dir), before) << listing(files_in(dir));
    // /sys has entries of its own, so emptiness can be asked just of the read-only folder this
    // test created.
    if (!ro.empty() && ro != "/sys") {
        EXPECT_EQ(files_in(ro), std::set<std::string>());
    }
}

// None of these cases is skipped without ffmpeg, so the reason must be the same whether or not it
// is installed. In the last case 2.001 and 2.004 both become 2.00 at two decimals, and the two
// shots would share shot-0002.00.png.
const Refusal REFUSALS[] = {
    {"unknown_extension", {"--record", "{dir}/out.xyz"}, "unknown video type", "{dir}/out.xyz"},
    {"no_extension", {"--record", "{dir}/outnoext"}, "unknown video type", "{dir}/outnoext"},
    {"avi", {"--record", "{dir}/out.avi"}, "unknown video type", "{dir}/out.avi"},
    {"a_directory", {"--record", "{dir}/folder"}, "is a directory", "{dir}/folder"},
    {"a_directory_by_its_slash", {"--record", "{dir}/new.mp4/"}, "is a directory", "{dir}/new.mp4/"},
    {"missing_folder", {"--record", "{dir}/missing/out.mp4"}, "does not exist", "{dir}/missing/out.mp4"},
    {"folder_is_a_file", {"--record", "{dir}/plain-file/out.mp4"}, "is not a folder", "{dir}/plain-file/out.mp4"},
    {"unwritable_folder", {"--record", "{ro}/out.mp4"}, "cannot be written", "{ro}/out.mp4"},
    {"shot_dir_missing", {"--fast", "--keys", "2:esc", "--shot-at", "1", "--shot-dir", "{dir}/missing"}, "does not exist", "{dir}/missing"},
    {"shot_dir_is_a_file", {"--fast", "--keys", "2:esc", "--shot-at", "1", "--shot-dir", "{dir}/plain-file"}, "is not a folder",
     "{dir}/plain-file"},
    {"shot_dir_unwritable", {"--fast", "--keys", "2:esc", "--shot-at", "1", "--shot-dir", "{ro}"}, "cannot be written", "{ro}"},
    {"two_shots_one_name", {"--fast", "--keys", "3:esc", "--shot-at", "2.001,2.004", "--shot-dir", "{dir}"}, "same file",
     "{dir}/shot-0002.00.png"},
};

INSTANTIATE_TEST_SUITE_P(Cases, RecordRefused, testing::ValuesIn(REFUSALS),
                         [](const testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// ---- names that ffmpeg would read otherwise --------------------------------------------------

class RecordAccepted : public testing::TestWithParam<const char*> {};

TEST_P(RecordAccepted, WrittenUnderExactlyThatName) {
    if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    std::string dir = make_temp_dir();
    std::string name = GetParam();
    Outcome o = run_lumo({"--headless", "--data", DATA, "--keys", "1:esc", "--record", name}, dir);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "") << "no progress line when stderr is not a terminal";
    EXPECT_EQ(files_in(dir), std::set<std::string>{name});
    EXPECT_EQ(probe_stream(dir + "/" + name, "v:0", "r_frame_rate"), "70/1");
}

// (A lossless .mkv is made in parts and joined by a list of their URLs: a # or a ? of its name,
// is still only a name.)
const char* const ACCEPTED_NAMES[] = {"option_like", "pipe_protocol", "file_protocol", "url_characters"};
INSTANTIATE_TEST_SUITE_P(Names, RecordAccepted, testing::Values("-x.mp4", "pipe:x.mkv", "file:y.mp4", "take#2?.mkv"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string(ACCEPTED_NAMES[info.index]);
                         });

// ---- failures on the way: status 1, nothing partial left ---------------------------------------

struct Failure {
    const char* name;
    std::vector<std::string> args;
    // In bytes for each file; 0 sets no limit.
    long file_limit;
    std::vector<const char*> said;     // each in the messages ("{dir}" expanded)
    // Compared for equality, so an unexpected extra file fails the case just as a missing one
    // does.
    std::set<std::string> left;        // exactly these files stay in {dir}
    bool needs_ffmpeg;
};

void PrintTo(const Failure& c, std::ostream* os) { *os << c.name; }

class OutputFailed : public testing::TestWithParam<Failure> {};

TEST_P(OutputFailed, ReportedByNameWithStatus1AfterTheCreditLine) {
    const Failure& c = GetParam();
    if (c.needs_ffmpeg && !have_ffmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    std::string dir = make_temp_dir();
    std::vector<std::string> args{"--headless", "--data", DATA};
    for (const std::string& a : c.args) args.push_back(replace_all(a, "{dir}", dir));
    Outcome o = run_lumo(args, dir, c.file_limit);
    EXPECT_EQ(o.status, 1) << o.err;
    // The credit line is expected on standard output even though the run fails, which shows that
    // the program reached its normal ending.
    EXPECT_NE(o.out.find("by the Lumo developers"), std::string::npos) << "no credit line: " << o.out;
    for (const char* s : c.said) EXPECT_NE(o.err.find(replace_all(s, "{dir}", dir)), std::string::npos) << o.err;
    EXPECT_EQ(files_in(dir), c.left) << listing(files_in(dir));
    for (const std::string& f : files_in(dir)) EXPECT_GT(size_of(dir + "/" + f), 0) << f;
}

const Failure FAILURES[] = {
    {"record_disk_full", {"--keys", "3:esc", "--record", "{dir}/out.mp4"}, 200000,
     {"could not write the recording {dir}/out.mp4"}, {}, true},
    // In parts: the sound's file and the parts' files fill the disk; the parts' folder goes too.
    {"record_disk_full_in_parts", {"--keys", "3:esc", "--record", "{dir}/out.mkv"}, 200000,
     {"could not write the recording {dir}/out.mkv"}, {}, true},
    {"shot_disk_full", {"--fast", "--keys", "4:esc", "--shot-at", "3", "--shot-dir", "{dir}"}, 20000,
     {"cannot write {dir}/shot-0003.00.png"}, {}, false},
    {"shot_after_esc", {"--fast", "--keys", "2:esc", "--shot-at", "1,5", "--shot-dir", "{dir}"}, 0,
     {"{dir}/shot-0005.00.png", "not taken"}, {"shot-0001.00.png"}, false},
    {"shot_after_the_end", {"--fast", "--shot-at", "999", "--shot-dir", "{dir}"}, 0,
     {"{dir}/shot-0999.00.png", "not taken"}, {}, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, OutputFailed, testing::ValuesIn(FAILURES),
                         [](const testing::TestParamInfo<Failure>& info) { return std::string(info.param.name); });

// ---- signals while recording -------------------------------------------------------------------

struct Interruption {
    const char* name;
    const char* file;
    std::vector<TerminalSignal> signals;
};

void PrintTo(const Interruption& c, std::ostream* os) { *os << c.name; }

class RecordInterrupted : public testing::TestWithParam<Interruption> {};

TEST_P(RecordInterrupted, WhatWasShownIsAFinishedFile) {
    if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    const Interruption& c = GetParam();
    std::string dir = make_temp_dir();
    // No --keys is given, so nothing but the signal can end the show early.
    Outcome o = run_lumo({"--headless", "--data", DATA, "--record", c.file}, dir, 0, c.signals);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.out.find("by the Lumo developers"), std::string::npos) << "no credit line: " << o.out;
    EXPECT_EQ(files_in(dir), std::set<std::string>{c.file});
    std::string path = dir + "/" + c.file;
    double video = stream_end(path, "v:0"), audio = stream_end(path, "a:0");
    EXPECT_GT(video, 0.5) << "little was recorded";
    EXPECT_LT(video, 160.0) << "the show was not interrupted";
    // One frame lasts 1/70 s, about 14 ms; sound and picture may end at most that far apart.
    EXPECT_NEAR(video, audio, 1.0 / 70) << "video " << video << " s, sound " << audio << " s";
}

// Each signal is paired with a different container, so the three rows also cover finishing an mp4,
// an mkv and a webm file.
const Interruption INTERRUPTIONS[] = {
    {"ctrl_c", "out.mp4", {{SIGINT, 1.5}}},
    {"sigterm", "out.mkv", {{SIGTERM, 1.5}}},
    {"sighup", "out.webm", {{SIGHUP, 1.5}}},
};

INSTANTIATE_TEST_SUITE_P(Cases, RecordInterrupted, testing::ValuesIn(INTERRUPTIONS),
                         [](const testing::TestParamInfo<Interruption>& info) { return std::string(info.param.name); });

struct Abandonment {
    const char* name;
    std::vector<TerminalSignal> signals;
    // The signal the process must die from; where two are sent it is the second, since the first
    // asks for an orderly end.
    int ended_by;
};

void PrintTo(const Abandonment& c, std::ostream* os) { *os << c.name; }

class RecordAbandoned : public testing::TestWithParam<Abandonment> {};

TEST_P(RecordAbandoned, EndsAtOnceByTheSignalAndLeavesNothing) {
    if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    const Abandonment& c = GetParam();
    std::string dir = make_temp_dir();
    Outcome o = run_lumo({"--headless", "--data", DATA, "--record", "out.mp4"}, dir, 0, c.signals);
    // A normal exit leaves signal at 0, so a run that finished its recording after all fails here,
    // with the status in the message.
    EXPECT_EQ(o.signal, c.ended_by) << "status " << o.status << ": " << o.err;
    EXPECT_EQ(files_in(dir), std::set<std::string>()) << listing(files_in(dir));
}

// The second signal follows 20 ms after the first, which leaves little time to finish the file in
// between. SIGQUIT needs no second one.
const Abandonment ABANDONMENTS[] = {
    {"second_ctrl_c", {{SIGINT, 1.0}, {SIGINT, 1.02}}, SIGINT},
    {"ctrl_c_then_sigterm", {{SIGINT, 1.0}, {SIGTERM, 1.02}}, SIGTERM},
    {"ctrl_backslash", {{SIGQUIT, 1.0}}, SIGQUIT},
};

INSTANTIATE_TEST_SUITE_P(Cases, RecordAbandoned, testing::ValuesIn(ABANDONMENTS),
                         [](const testing::TestParamInfo<Abandonment>& info) { return std::string(info.param.name); });

// On a terminal one line tells how the recording goes; it is gone before the credit line. The line
// comes every quarter of a second: the show runs long enough for a few of them, however fast the
// machine records (some 11 times real time here).
TEST(RecordProgress, OneLineOnATerminalClearedBeforeTheCreditLine) {
    if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    if (std::system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "script (util-linux) is not installed";
    std::string dir = make_temp_dir();
    std::string log = dir + "/terminal.txt";
    std::string cmd = "cd " + dir + " && script -qec '" + std::string(LUMO_BIN_DIR) + "/lumo --headless --data " + DATA +
                      " --keys 8:esc --record out.mp4' /dev/null </dev/null >" + log + " 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << slurp(log);
    std::string text = slurp(log);
    size_t progress = text.find("\rrecording out.mp4: ");
    ASSERT_NE(progress, std::string::npos) << text;
    EXPECT_NE(text.find(" frames, ", progress), std::string::npos) << text;
    EXPECT_NE(text.find("x real time", progress), std::string::npos) << text;
    size_t credit = text.find("Lumo, a real-time show");
    ASSERT_NE(credit, std::string::npos) << text;
    // Carriage return and erase to the end of the line, right before the credit line.
    EXPECT_EQ(text.substr(credit - 4, 4), "\r\033[K") << text;
    EXPECT_EQ(files_in(dir), (std::set<std::string>{"out.mp4", "terminal.txt"}));
}

}  // namespace
