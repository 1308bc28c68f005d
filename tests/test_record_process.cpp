// --record as a process among others: signals while the recording is being finished, an ffmpeg
// that stalls, lumo killed outright, destinations that are not plain files, and names as long as
// a folder takes. Each case runs lumo as a process and checks its exit status, what it said, that
// it ended within a bound, and what it left on disk (every recording that must be whole is
// looked at with ffprobe).
//  - RecordEnd: a signal after the credit line, while the file is being finished.
//  - StalledEncoder: fake ffmpegs that take no input, or never finish.
//  - KilledRecorder: lumo ended by SIGKILL; ffmpeg ends with it, and the next run clears up.
//  - Destination: FIFOs, devices, sockets, read-only files and symbolic links.
//  - LongName: the temporary beside a name of any length.
//  - SignalPath: what the signal handlers call allocates nothing.
// LUMO_TEST_PROGRAM, when set, names another lumo to run (to see these cases fail on an older
// build).
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/encoder.h"
#include "platform/native/temporary_files.h"
#include "support/default_data.h"
#include "support/ffprobe.h"
#include "support/run_program.h"
#include "support/test_machine.h"

extern char** environ;

// Every allocation through operator new in this test program is counted (SignalPath).
std::atomic<long> allocations{0};
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t size) {
    allocations.fetch_add(1);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

using Clock = std::chrono::steady_clock;

const std::string DATA = default_data_dir();

std::string program() {
    const char* other = std::getenv("LUMO_TEST_PROGRAM");
    return other && *other ? other : std::string(LUMO_BIN_DIR) + "/lumo";
}

std::string real_ffmpeg() {
    ProgramResult r = run_shell("command -v ffmpeg");
    std::string path = r.out;
    while (!path.empty() && path.back() == '\n') path.pop_back();
    return path;
}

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

std::string listing(const std::set<std::string>& names) {
    std::string s;
    for (const std::string& n : names) s += " '" + n + "'";
    return s.empty() ? " (nothing)" : s;
}

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// A fake ffmpeg: a shell script in a folder of its own, put first on the PATH ("{real}" in
// `body`: the real ffmpeg).
std::string fake_ffmpeg(std::string body) {
    for (size_t at; (at = body.find("{real}")) != std::string::npos;) body.replace(at, 6, real_ffmpeg());
    std::string dir = make_temp_dir();
    std::string path = dir + "/ffmpeg";
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    ::chmod(path.c_str(), 0755);
    return dir;
}

// Whether process `pid` has ended (gone, or a zombie nobody has waited for yet).
bool process_ended(pid_t pid) {
    std::string stat = slurp("/proc/" + std::to_string(pid) + "/stat");
    if (stat.empty()) return true;
    size_t paren = stat.rfind(')');
    return paren == std::string::npos || paren + 2 >= stat.size() || stat[paren + 2] == 'Z' || stat[paren + 2] == 'X';
}

// The children of `pid`, from /proc.
std::vector<pid_t> children_of(pid_t pid) {
    std::vector<pid_t> found;
    for (const std::string& name : files_in("/proc")) {
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string stat = slurp("/proc/" + name + "/stat");
        size_t paren = stat.rfind(')');
        if (paren == std::string::npos) continue;
        int ppid = 0;
        char state;
        if (std::sscanf(stat.c_str() + paren + 1, " %c %d", &state, &ppid) == 2 && ppid == pid)
            found.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return found;
}

// One run of lumo: in `cwd`, in a process group of its own, standard input from /dev/null,
// `path_first` (if any) put in front of the PATH, `env` added to the environment.
struct Lumo {
    pid_t pid = -1;
    std::string out_path, err_path;
    Clock::time_point started;

    Lumo(const std::vector<std::string>& args, const std::string& cwd, const std::string& path_first = "",
         const std::vector<std::string>& env = {}) {
        static std::string logs = make_temp_dir();
        static int serial = 0;
        out_path = logs + "/out" + std::to_string(serial) + ".txt";
        err_path = logs + "/err" + std::to_string(serial++) + ".txt";
        std::string bin = program();
        std::vector<std::string> argv_text{bin, "--data", DATA};
        argv_text.insert(argv_text.end(), args.begin(), args.end());
        std::vector<std::string> env_text;
        for (char** e = environ; *e; ++e) {
            std::string entry = *e;
            if (!path_first.empty() && entry.rfind("PATH=", 0) == 0) entry = "PATH=" + path_first + ":" + entry.substr(5);
            env_text.push_back(entry);
        }
        env_text.insert(env_text.end(), env.begin(), env.end());
        std::vector<char*> argv, envp;
        for (std::string& a : argv_text) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (std::string& e : env_text) envp.push_back(e.data());
        envp.push_back(nullptr);
        started = Clock::now();
        pid = ::fork();
        if (pid == 0) {
            ::setpgid(0, 0);
            int in = ::open("/dev/null", O_RDONLY);
            int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(in, 0);
            ::dup2(out, 1);
            ::dup2(err, 2);
            if (::chdir(cwd.c_str()) != 0) ::_exit(127);
            rlimit no_core{0, 0};
            ::setrlimit(RLIMIT_CORE, &no_core);
            ::execve(bin.c_str(), argv.data(), envp.data());
            ::_exit(127);
        }
        ::setpgid(pid, pid);
    }

    std::string out() const { return slurp(out_path); }
    std::string err() const { return slurp(err_path); }

    // Waits until the standard output holds `text`; false after `limit` seconds or at its end.
    bool wait_for_output(const std::string& text, double limit = 60) const {
        while (out().find(text) == std::string::npos) {
            if (process_ended(pid) || seconds_since(started) > limit) return out().find(text) != std::string::npos;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // Sends `sig` if lumo still runs; true if it did (it had not ended before).
    bool signal(int sig) const {
        if (process_ended(pid)) return false;
        return ::kill(pid, sig) == 0;
    }

    struct Ended {
        int status = -1;  // exit status, or -1 when ended by a signal
        int signal = 0;
        bool hung = false;  // still running after the limit, then killed
        Clock::time_point at;
    };

    // Waits for its end, at most `limit` seconds from now (then it is killed and counts as hung).
    Ended wait(double limit = 120) const {
        Ended e;
        auto until = Clock::now() + std::chrono::duration<double>(limit);
        int raw = 0;
        for (;;) {
            pid_t done = ::waitpid(pid, &raw, WNOHANG);
            if (done == pid) break;
            if (Clock::now() > until) {
                e.hung = true;
                ::kill(-pid, SIGKILL);
                while (::waitpid(pid, &raw, 0) < 0) {
                }
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        e.at = Clock::now();
        if (WIFEXITED(raw)) e.status = WEXITSTATUS(raw);
        if (WIFSIGNALED(raw)) e.signal = WTERMSIG(raw);
        return e;
    }
};

double span(Clock::time_point from, Clock::time_point to) { return std::chrono::duration<double>(to - from).count(); }

// A whole recording: its picture more than `at_least` seconds long, its sound as long within a frame.
void expect_whole(const std::string& path, double at_least) {
    double video = stream_end(path, "v:0"), audio = stream_end(path, "a:0");
    EXPECT_GT(video, at_least) << path;
    EXPECT_NEAR(video, audio, 1.0 / 70) << path << ": video " << video << " s, sound " << audio << " s";
}

const char* const CREDIT = "for everyone who keeps old formats alive";

// ---- a signal while the recording is being finished --------------------------------------------

struct EndCase {
    const char* name;
    bool slow_finish;          // ffmpeg takes a second more to end (a wide window for the signals)
    std::vector<int> signals;  // sent after the credit line, 0.2 s apart
    int ended_by;              // 0: the run ends with status 0 and the file whole; else by that signal
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class RecordEnd : public testing::TestWithParam<EndCase> {};

// The credit line is out when the show has ended; the recording is finished after it. One signal
// then lets it finish; a second abandons it at once. A try counts when the first signal came
// while lumo still ran; the tries go on until three have counted (at most twelve).
TEST_P(RecordEnd, OneSignalLetsTheFileFinishASecondAbandonsIt) {
    if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    const EndCase& c = GetParam();
    std::string fake = c.slow_finish ? fake_ffmpeg("'" + real_ffmpeg() + "' \"$@\"\nstatus=$?\nsleep 1\nexit $status") : "";
    int counted = 0;
    for (int attempt = 0; attempt < 12 && counted < 3; ++attempt) {
        std::string dir = make_temp_dir();
        Lumo lumo({"--headless", "--from", "158", "--record", "x.mp4"}, dir, fake);
        ASSERT_TRUE(lumo.wait_for_output(CREDIT)) << lumo.err();
        bool landed = false;
        Clock::time_point last;
        for (size_t i = 0; i < c.signals.size(); ++i) {
            if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(200));
            bool sent = lumo.signal(c.signals[i]);
            if (i == 0) landed = sent;
            last = Clock::now();
        }
        Lumo::Ended e = lumo.wait(60);
        ASSERT_FALSE(e.hung);
        if (!landed) continue;
        ++counted;
        SCOPED_TRACE("try " + std::to_string(counted));
        if (c.ended_by == 0) {
            EXPECT_EQ(e.status, 0) << "signal " << e.signal << ": " << lumo.err();
            EXPECT_EQ(files_in(dir), std::set<std::string>{"x.mp4"}) << listing(files_in(dir));
            expect_whole(dir + "/x.mp4", 5.0);
        } else {
            EXPECT_EQ(e.signal, c.ended_by) << "status " << e.status << ": " << lumo.err();
            EXPECT_LT(span(last, e.at), 0.5) << "not at once";
            EXPECT_EQ(files_in(dir), std::set<std::string>()) << listing(files_in(dir));
        }
        if (HasFailure()) break;
    }
    EXPECT_GT(counted, 0) << "no signal came before lumo had ended";
}

const EndCase END_CASES[] = {
    {"ctrl_c", false, {SIGINT}, 0},
    {"sigterm", false, {SIGTERM}, 0},
    {"ctrl_c_in_a_slow_finish", true, {SIGINT}, 0},
    {"ctrl_c_then_sigterm_in_a_slow_finish", true, {SIGINT, SIGTERM}, SIGTERM},
};

INSTANTIATE_TEST_SUITE_P(Cases, RecordEnd, testing::ValuesIn(END_CASES),
                         [](const testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

// ---- an ffmpeg that stalls ---------------------------------------------------------------------

struct StallCase {
    const char* name;
    const char* ffmpeg;               // the fake's script ("{real}": the real ffmpeg; "{pid}": a file for its pid)
    std::vector<std::string> args;
    const char* stall_seconds;        // LUMO_RECORD_STALL_SECONDS, or null for the default
    std::vector<double> signals;      // SIGINT so many seconds after the status line
    int status, ended_by;             // the exit status (-1 when ended by the signal `ended_by`)
    const char* said;                 // in the messages, or null
    double within;                    // seconds from the last signal, or else from the credit line
    const char* output = "f.mp4";     // .mkv: made in parts, each by an ffmpeg, then joined by one
};

void PrintTo(const StallCase& c, std::ostream* os) { *os << c.name; }

class StalledEncoder : public testing::TestWithParam<StallCase> {};

TEST_P(StalledEncoder, IsNamedAndTheRunEndsWithinABound) {
    if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    const StallCase& c = GetParam();
    std::string dir = make_temp_dir();
    std::string pid_file = make_temp_dir() + "/ffmpeg.pid";
    std::string fake = fake_ffmpeg(std::string("echo $$ >'") + pid_file + "'\n" + c.ffmpeg);
    std::vector<std::string> env;
    if (c.stall_seconds) env.push_back(std::string("LUMO_RECORD_STALL_SECONDS=") + c.stall_seconds);
    std::vector<std::string> args{"--headless"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(), {"--record", c.output});
    Lumo lumo(args, dir, fake, env);
    Clock::time_point from;
    if (!c.signals.empty()) {
        ASSERT_TRUE(lumo.wait_for_output("Using ")) << lumo.err();
        Clock::time_point shown = Clock::now();
        for (double after : c.signals) {
            std::this_thread::sleep_until(shown + std::chrono::duration<double>(after));
            lumo.signal(SIGINT);
            from = Clock::now();
        }
    } else {
        // The show's end: at once for an ffmpeg that took nothing (it is stalled before the
        // credit line), else the finish begins here.
        EXPECT_TRUE(lumo.wait_for_output(CREDIT, c.within + 60)) << lumo.err();
        from = Clock::now();
    }
    Lumo::Ended e = lumo.wait(c.within + 30);
    ASSERT_FALSE(e.hung) << lumo.err();
    EXPECT_LT(span(from, e.at), c.within);
    EXPECT_LT(span(lumo.started, e.at), 30.0);
    EXPECT_EQ(e.status, c.status) << "signal " << e.signal << ": " << lumo.err();
    EXPECT_EQ(e.signal, c.ended_by);
    if (c.status >= 0) {
        EXPECT_NE(lumo.out().find(CREDIT), std::string::npos) << "no credit line: " << lumo.out();
    }
    if (c.said) {
        EXPECT_NE(lumo.err().find(c.said), std::string::npos) << lumo.err();
    }
    if (c.status == 0) {
        EXPECT_EQ(files_in(dir), std::set<std::string>{c.output}) << listing(files_in(dir));
        expect_whole(dir + "/" + c.output, 1.0);
    } else {
        EXPECT_EQ(files_in(dir), std::set<std::string>()) << listing(files_in(dir));
    }
    // The fake is not left behind.
    std::string pid_text = slurp(pid_file);
    ASSERT_FALSE(pid_text.empty()) << "the fake ffmpeg did not run";
    pid_t pid = static_cast<pid_t>(std::stol(pid_text));
    for (int i = 0; i < 200 && !process_ended(pid); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(process_ended(pid)) << "ffmpeg " << pid << " still runs";
    if (!process_ended(pid)) ::kill(pid, SIGKILL);
}

const StallCase STALL_CASES[] = {
    // It never reads: the show ends as on Esc once the bound has passed, status 1.
    {"takes_no_input", "exec sleep 1000", {"--keys", "2:esc"}, "2", {}, 1, 0, "ffmpeg stalled", 1},
    // It reads all it gets and never ends.
    {"never_finishes", "cat <&3 >/dev/null &\ncat >/dev/null\nwait\nexec sleep 1000", {"--from", "163"}, "2", {}, 1, 0,
     "ffmpeg stalled", 2 + 3},
    // With the usual bound (15 s), Ctrl+C makes it 5 s.
    {"ctrl_c_during_a_stall", "exec sleep 1000", {}, nullptr, {1.0}, 1, 0, "ffmpeg stalled", 5 + 3},
    // A second Ctrl+C abandons the recording at once.
    {"second_ctrl_c_during_a_stall", "exec sleep 1000", {}, nullptr, {1.0, 1.5}, -1, SIGINT, nullptr, 1},
    // An ffmpeg slow to start is not stalled.
    {"slow_start_is_not_a_stall", "sleep 1.5\nexec '{real}' \"$@\"", {"--from", "163"}, "3", {}, 0, 0, nullptr, 30},
    // In parts: a part's ffmpeg that takes nothing, or never finishes, and one that cannot join
    // them, each named; the parts go with the temporary.
    // (The parts hold the show's first seconds: it reaches its Esc before the bound has passed.)
    {"a_part_takes_no_input", "exec sleep 1000", {"--keys", "2:esc"}, "2", {}, 1, 0, "ffmpeg stalled", 2 + 1, "f.mkv"},
    {"a_part_never_finishes", "cat >/dev/null\nexec sleep 1000", {"--from", "163"}, "2", {}, 1, 0, "ffmpeg stalled", 2 + 3,
     "f.mkv"},
    {"a_part_fails_midway", "head -c 2000000 >/dev/null\necho 'f.mkv: a part failed' >&2\nexit 1", {"--from", "163"},
     nullptr, {}, 1, 0, "a part failed", 30, "f.mkv"},
    {"the_join_fails",
     "case \"$*\" in *concat*) echo 'f.mkv: the join failed' >&2; exit 1 ;; esac\nexec '{real}' \"$@\"",
     {"--from", "163"}, nullptr, {}, 1, 0, "the join failed", 30, "f.mkv"},
    {"slow_parts_are_not_a_stall", "sleep 1.5\nexec '{real}' \"$@\"", {"--from", "160"}, "3", {}, 0, 0, nullptr, 30,
     "f.mkv"},
};

INSTANTIATE_TEST_SUITE_P(Cases, StalledEncoder, testing::ValuesIn(STALL_CASES),
                         [](const testing::TestParamInfo<StallCase>& info) { return std::string(info.param.name); });

// ---- lumo killed outright ------------------------------------------------------------------------

struct KilledCase {
    const char* name;
    const char* ffmpeg;  // a fake's script ("{real}": the real ffmpeg), or null for the real one
    const char* output;  // .mkv: made in parts, a folder of them beside the temporary
};

void PrintTo(const KilledCase& c, std::ostream* os) { *os << c.name; }

class KilledRecorder : public testing::TestWithParam<KilledCase> {};

// SIGKILL gives lumo no chance to clear up: every ffmpeg must end with it all the same (whether
// it works or has stalled), and what it leaves is the hidden temporary (and the lossless type's
// folder of parts), which the next recording into that folder removes and names. A temporary of
// a live process, or one a process holds locked, is kept, and so is any other file.
TEST_P(KilledRecorder, FfmpegEndsWithItAndTheNextRunRemovesTheLeftover) {
    if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    const KilledCase& c = GetParam();
    const bool in_parts = std::string(c.output).ends_with(".mkv");
    // Orphans of lumo come to this process, which can then see how they ended.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    std::string dir = make_temp_dir();
    std::string fake = c.ffmpeg ? fake_ffmpeg(c.ffmpeg) : "";
    Lumo lumo({"--headless", "--record", c.output}, dir, fake);
    ASSERT_TRUE(lumo.wait_for_output("Using ")) << lumo.err();
    std::vector<pid_t> ffmpeg;
    for (int i = 0; i < 100 && ffmpeg.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(i == 0 ? 500 : 50));
        ffmpeg = children_of(lumo.pid);
    }
    ASSERT_FALSE(ffmpeg.empty()) << "no ffmpeg ran within 5 s";
    if (!in_parts) {
        ASSERT_EQ(ffmpeg.size(), 1u);
    }
    ASSERT_TRUE(lumo.signal(SIGKILL));
    Lumo::Ended e = lumo.wait(10);
    EXPECT_EQ(e.signal, SIGKILL);
    for (pid_t pid : ffmpeg) {
        int raw = 0;
        pid_t done = 0;
        for (int i = 0; i < 400 && done == 0; ++i) {
            done = ::waitpid(pid, &raw, WNOHANG);
            if (done == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_EQ(done, pid) << "ffmpeg did not end within 2 s of lumo";
        EXPECT_TRUE(WIFSIGNALED(raw) && WTERMSIG(raw) == SIGKILL) << "ffmpeg went on after lumo and ended by itself";
    }
    std::set<std::string> left = files_in(dir);
    ASSERT_EQ(left.size(), in_parts ? 2u : 1u) << listing(left);
    for (const std::string& stale : left) EXPECT_EQ(temporary_owner(stale), lumo.pid) << stale;

    // Beside it: a temporary of a live process (this one), one whose process is gone but which
    // another holds locked, and a file of the user's.
    const std::string live = ".other.mp4.lumo-" + std::to_string(::getpid()) + ".part";
    const std::string locked = ".locked.mp4.lumo-" + std::to_string(lumo.pid) + "1.part";
    const std::string mine = ".notes.lumo-part";
    for (const std::string& n : {live, locked, mine}) std::ofstream(dir + "/" + n) << "x";
    int lock = ::open((dir + "/" + locked).c_str(), O_RDONLY);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    ASSERT_NE(::kill(lumo.pid * 10 + 1, 0), 0) << "the locked file's process runs";

    Lumo next({"--headless", "--from", "163", "--record", "again.mp4"}, dir);
    Lumo::Ended n = next.wait(60);
    ::close(lock);
    EXPECT_EQ(n.status, 0) << next.err();
    std::set<std::string> said;
    std::istringstream lines(next.err());
    for (std::string line; std::getline(lines, line);) said.insert(line);
    std::set<std::string> removed;
    for (const std::string& stale : left) removed.insert("lumo: removed ./" + stale + ", left unfinished by a run that was killed");
    EXPECT_EQ(said, removed) << next.err();
    EXPECT_EQ(files_in(dir), (std::set<std::string>{"again.mp4", live, locked, mine})) << listing(files_in(dir));
    expect_whole(dir + "/again.mp4", 1.0);
}

const KilledCase KILLED_CASES[] = {
    {"while_recording", nullptr, "k.mp4"},
    {"with_a_stalled_ffmpeg", "exec sleep 1000", "k.mp4"},
    // The parts' ffmpegs taking their frames at the video's pace, so that they are there to be
    // seen (each would be gone in a fraction of a second).
    {"while_recording_in_parts", "exec '{real}' -re \"$@\"", "k.mkv"},
    {"with_a_stalled_ffmpeg_in_parts", "exec sleep 1000", "k.mkv"},
};

INSTANTIATE_TEST_SUITE_P(Cases, KilledRecorder, testing::ValuesIn(KILLED_CASES),
                         [](const testing::TestParamInfo<KilledCase>& info) { return std::string(info.param.name); });

// A run that has the number of one that was killed (a container's first process always has the
// same): the parts folder that run left under that number is its own to remove, not a reason
// to refuse the recording.
TEST(KilledRecorderPartsFolder, ALeftoverUnderTheRunsOwnNumberIsRemoved) {
    if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    std::string dir = make_temp_dir();
    ProgramResult r = run_shell("cd '" + dir + "' && exec bash -c 'mkdir .k.mkv.parts.lumo-$$.part && " +
                                "touch .k.mkv.parts.lumo-$$.part/000000.mkv .k.mkv.parts.lumo-$$.part/sound.s16 && " +
                                "exec \"$0\" --no-config --data \"$1\" --headless --from 164 --record k.mkv' '" + program() +
                                "' '" + DATA + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(files_in(dir), std::set<std::string>{"k.mkv"}) << listing(files_in(dir));
    expect_whole(dir + "/k.mkv", 1.0);
}

// ---- destinations that are not plain files --------------------------------------------------------

// {dir}: the test's folder, where the node is made.
struct Refusal {
    const char* name;
    const char* reason;
};

void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }

class DestinationRefused : public testing::TestWithParam<Refusal> {};

// Made in `dir` as `name`: the node each case is about.
void make_node(const std::string& which, const std::string& dir, const std::string& name) {
    const std::string path = dir + "/" + name;
    if (which == "fifo") {
        ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
    } else if (which == "socket") {
        int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a = {};
        a.sun_family = AF_UNIX;
        ASSERT_LT(path.size(), sizeof a.sun_path);
        std::strcpy(a.sun_path, path.c_str());
        ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        ::close(s);
    } else if (which == "link_to_a_device") {
        ASSERT_EQ(::symlink("/dev/full", path.c_str()), 0);
    } else if (which == "link_to_a_fifo") {
        ASSERT_EQ(::mkfifo((dir + "/pipe").c_str(), 0644), 0);
        ASSERT_EQ(::symlink("pipe", path.c_str()), 0);
    } else if (which == "read_only_file") {
        std::ofstream(path) << "kept";
        ::chmod(path.c_str(), 0444);
    } else if (which == "link_to_a_read_only_file") {
        std::ofstream(dir + "/kept.mp4") << "kept";
        ::chmod((dir + "/kept.mp4").c_str(), 0444);
        ASSERT_EQ(::symlink("kept.mp4", path.c_str()), 0);
    } else if (which == "link_loop") {
        ASSERT_EQ(::symlink(name.c_str(), path.c_str()), 0);
    } else if (which == "link_into_a_missing_folder") {
        ASSERT_EQ(::symlink("missing/x.mp4", path.c_str()), 0);
    }
}

// Refused before anything starts: one line naming the user's path and why, status 2, and the
// node as it was.
TEST_P(DestinationRefused, OneLineAndStatus2BeforeTheShow) {
    const Refusal& c = GetParam();
    std::string dir = make_temp_dir();
    make_node(c.name, dir, "out.mp4");
    std::set<std::string> before = files_in(dir);
    struct stat was;
    ASSERT_EQ(::lstat((dir + "/out.mp4").c_str(), &was), 0);
    Lumo lumo({"--headless", "--record", "out.mp4"}, dir);
    Lumo::Ended e = lumo.wait(30);
    EXPECT_EQ(e.status, 2);
    std::string err = lumo.err();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(err.rfind("lumo: --record 'out.mp4': ", 0), 0u) << err;
    EXPECT_NE(err.find(c.reason), std::string::npos) << err;
    EXPECT_EQ(lumo.out(), "") << "the show started";
    EXPECT_EQ(files_in(dir), before) << listing(files_in(dir));
    struct stat is;
    ASSERT_EQ(::lstat((dir + "/out.mp4").c_str(), &is), 0);
    EXPECT_EQ(is.st_mode, was.st_mode);
    EXPECT_EQ(is.st_ino, was.st_ino);
}

const Refusal REFUSALS[] = {
    {"fifo", "is a FIFO, not a regular file"},
    {"socket", "is a socket, not a regular file"},
    {"link_to_a_device", "is a symbolic link to '/dev/full', a device, not a regular file"},
    {"link_to_a_fifo", "is a symbolic link to './pipe', a FIFO, not a regular file"},
    {"read_only_file", "is a read-only file"},
    {"link_to_a_read_only_file", "is a symbolic link to './kept.mp4', a read-only file"},
    {"link_loop", "is a loop of symbolic links"},
    {"link_into_a_missing_folder", "the folder './missing' does not exist"},
};

INSTANTIATE_TEST_SUITE_P(Cases, DestinationRefused, testing::ValuesIn(REFUSALS),
                         [](const testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

class DestinationLink : public testing::TestWithParam<const char*> {};

// A symbolic link is written through: the recording takes the place of the file it names (made
// if missing), the links stay as they were, and nothing is left beside either.
TEST_P(DestinationLink, TheRecordingGoesToTheFileItNames) {
    if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    const std::string which = GetParam();
    std::string dir = make_temp_dir(), other = make_temp_dir();
    std::string target;
    std::set<std::string> kept_here{"show.mp4"}, kept_there;
    if (which == "to_a_file_elsewhere") {
        target = other + "/target.mp4";
        std::ofstream(target) << "old";
        ASSERT_EQ(::symlink(target.c_str(), (dir + "/show.mp4").c_str()), 0);
        kept_there = {"target.mp4"};
    } else if (which == "to_a_missing_file_below") {
        other = dir + "/sub";
        ::mkdir(other.c_str(), 0755);
        target = other + "/new.mp4";
        ASSERT_EQ(::symlink("sub/new.mp4", (dir + "/show.mp4").c_str()), 0);
        kept_here.insert("sub");
        kept_there = {"new.mp4"};
    } else {  // through_two_links
        target = other + "/final.mp4";
        std::ofstream(target) << "old";
        ASSERT_EQ(::symlink("final.mp4", (other + "/hop").c_str()), 0);
        ASSERT_EQ(::symlink((other + "/hop").c_str(), (dir + "/show.mp4").c_str()), 0);
        kept_there = {"final.mp4", "hop"};
    }
    Lumo lumo({"--headless", "--from", "163", "--record", "show.mp4"}, dir);
    Lumo::Ended e = lumo.wait(60);
    EXPECT_EQ(e.status, 0) << lumo.err();
    EXPECT_EQ(lumo.err(), "");
    struct stat st;
    ASSERT_EQ(::lstat((dir + "/show.mp4").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced";
    ASSERT_EQ(::lstat(target.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    expect_whole(target, 1.0);
    EXPECT_EQ(files_in(dir), kept_here) << listing(files_in(dir));
    EXPECT_EQ(files_in(other), kept_there) << listing(files_in(other));
}

INSTANTIATE_TEST_SUITE_P(Cases, DestinationLink,
                         testing::Values("to_a_file_elsewhere", "to_a_missing_file_below", "through_two_links"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// ---- names as long as the folder takes ------------------------------------------------------------

bool valid_utf8(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

// Whatever name fits the folder, its temporary does: hidden, in the same folder, naming this
// process, never cut inside a character, and two names that differ only near their end get two.
TEST(LongName, TheTemporaryFitsTheFolderForEveryName) {
    std::string dir = make_temp_dir();
    const long longest = ::pathconf(dir.c_str(), _PC_NAME_MAX);
    ASSERT_GT(longest, 20);
    for (const std::string unit : {"a", "é", "日"}) {
        for (size_t length = 6; length <= static_cast<size_t>(longest); ++length) {
            std::string base;
            while (base.size() + unit.size() + 4 <= length) base += unit;
            while (base.size() + 4 < length) base += "x";
            base += ".mp4";
            std::string temp = temporary_beside(dir + "/" + base);
            ASSERT_EQ(temp.rfind(dir + "/.", 0), 0u) << temp;
            std::string name = temp.substr(dir.size() + 1);
            ASSERT_LE(name.size(), static_cast<size_t>(longest)) << base;
            ASSERT_TRUE(valid_utf8(name)) << name;
            ASSERT_EQ(temporary_owner(name), ::getpid()) << name;
            if (name.size() < static_cast<size_t>(longest) - 20) {
                EXPECT_EQ(name.find(base), 1u) << name;
            }
            std::string twin = base;
            twin[twin.size() - 5] = twin[twin.size() - 5] == 'x' ? 'y' : 'x';
            ASSERT_NE(temporary_beside(dir + "/" + twin), temp) << base;
        }
    }
    for (const char* other : {"x.mp4", ".x.mp4.part", ".x.mp4.lumo-.part", ".x.mp4.lumo-12a.part", "x.mp4.lumo-12.part",
                              ".lumo-12.part", ".x.lumo-1234567890.part"})
        EXPECT_EQ(temporary_owner(other), 0) << other;
    EXPECT_EQ(temporary_owner(".x.mp4.lumo-42.part"), 42);
}

// A recording under the longest names: written whole under exactly that name, nothing beside it.
TEST(LongName, TheLongestNamesAreRecorded) {
    if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    std::string dir = make_temp_dir();
    const size_t longest = static_cast<size_t>(::pathconf(dir.c_str(), _PC_NAME_MAX));
    for (size_t length : {size_t{240}, longest}) {
        std::string name = std::string(length - 4, 'n') + ".mp4";
        std::string here = make_temp_dir();
        Lumo lumo({"--headless", "--from", "164", "--record", name}, here);
        Lumo::Ended e = lumo.wait(60);
        EXPECT_EQ(e.status, 0) << length << ": " << lumo.err();
        EXPECT_EQ(files_in(here), std::set<std::string>{name}) << length;
        expect_whole(here + "/" + name, 0.5);
    }
}

// ---- the signal handlers' path ----------------------------------------------------------------------

// What the handlers of Ctrl+C and Ctrl+\ call allocates nothing, even in a process that has not
// recorded anything yet (where the recorder's state has never been touched).
TEST(SignalPath, AbandoningAllocatesNothingEvenBeforeTheFirstRecording) {
    pid_t pid = ::fork();
    if (pid == 0) {
        long before = allocations.load();
        encoder_abandon();
        ::_exit(allocations.load() == before ? 0 : 1);
    }
    int raw = 0;
    ASSERT_EQ(::waitpid(pid, &raw, 0), pid);
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 0) << "encoder_abandon allocated";
}

}  // namespace
