// Frame-exact video capture (--record): on the virtual clock every display refresh becomes one
// video frame (70 per second) and the music is mixed in step with the same clock, so picture and
// sound match to the refresh.
//
// One ffmpeg run makes the file: the frames go to it through a pipe on its standard input, the
// sound (16-bit stereo at 48 kHz) through a second pipe on its descriptor 3. Each pipe has a
// writer thread of its own, so ffmpeg reading one input never holds up the other; the show's
// thread only copies the picture into a free slot and the sound into a buffer. ffmpeg runs in a
// process group of its own, so the terminal's Ctrl+C reaches only lumo, which ends the show and
// then closes the pipes: ffmpeg finishes the file with what was shown. It writes under a
// temporary name in the destination's folder; that file takes the user's name only when ffmpeg
// succeeded, and is removed on every other path.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/machine_internal.h"

extern char** environ;

namespace {

constexpr int MAX_W = 640, MAX_H = 480;  // the largest picture the CRT scans out
constexpr int FRAME_RATE = 70;
constexpr int AUDIO_RATE = 48000;
constexpr int SLOTS = 16;  // frames between the show and the video writer
constexpr size_t MAX_LOG = 4096;

// One refresh as the CRT scanned it: palette indices and the DAC (w = 0: a black frame).
struct Slot {
    std::vector<uint8_t> pixels;
    uint8_t dac[768];
    int w = 0, h = 0;
};

// The video types that can be asked for, by file name extension.
struct VideoType {
    const char* extension;
    const char* muxer;
    int width, height;  // of the frames in the file; the player shows them at 4:3
    std::vector<const char*> codecs;
};

const VideoType VIDEO_TYPES[] = {
    {"mp4", "mp4", 640, 480, {"-c:v", "libx264", "-preset", "veryfast", "-crf", "16", "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "192k"}},
    // Lossless: the 320×200 picture pixel for pixel (the player stretches it to 4:3; the 640×480
    // finale is halved), the sound as mixed.
    {"mkv", "matroska", 320, 200, {"-c:v", "libx264rgb", "-preset", "veryslow", "-qp", "0", "-c:a", "flac"}},
    // VP9's real-time mode at 8 Mbit/s: the other modes take several times as long for this picture.
    {"webm", "webm", 640, 480, {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-b:v", "8M", "-row-mt", "1",
                                "-tile-columns", "2", "-threads", "8", "-c:a", "libopus", "-b:a", "160k"}},
};

struct Recorder {
    bool active = false;
    const VideoType* type = nullptr;
    std::string output, temp;
    char temp_path[4096] = {};   // the same, for the signal handler
    std::atomic<pid_t> encoder{-1};
    int video_fd = -1, audio_fd = -1, log_fd = -1;
    std::thread video_writer, audio_writer, log_reader;

    std::mutex mutex;
    std::condition_variable filled, freed;
    Slot slots[SLOTS];
    size_t first = 0, count = 0;  // the slots waiting for the video writer
    bool closing = false;
    std::vector<int16_t> audio_queue;  // waiting for the audio writer
    std::string log;                   // what ffmpeg said (its last lines)
    int write_error = 0;               // errno of the first failed write to ffmpeg

    // The show's thread only.
    uint64_t frames = 0;
    double origin = -1;           // machine time of the first frame (-1: none yet)
    uint64_t audio_in = 0;        // sample frames received, with the silence before the music
    uint64_t audio_out = 0;       // sample frames passed on to the writer
    std::vector<int16_t> held;    // received, not yet due (ahead of the last frame)
    std::vector<int16_t> samples; // conversion scratch
    std::chrono::steady_clock::time_point started, last_progress;
    bool progress_shown = false;
    double show_length = 0;       // seconds, for the estimate of the time left (0: unknown)
};

Recorder& R() {
    static Recorder* r = new Recorder;  // never destroyed: the signal handler may read it until _exit
    return *r;
}

std::string extension_of(const std::string& path) {
    size_t dot = path.rfind('.');
    size_t slash = path.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot == slash + 1) return "";
    std::string ext = path.substr(dot + 1);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

const VideoType* type_of(const std::string& path) {
    std::string ext = extension_of(path);
    for (const VideoType& t : VIDEO_TYPES)
        if (ext == t.extension) return &t;
    return nullptr;
}

// The folder of `path` ("." for a bare name).
std::string folder_of(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Moves a descriptor above the ones a child is given (0 to 3), close-on-exec.
int high_fd(int fd) {
    if (fd > 3) return fd;
    int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
    ::close(fd);
    return moved;
}

bool make_pipe(int fds[2]) {
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    fds[0] = high_fd(fds[0]);
    fds[1] = high_fd(fds[1]);
    return fds[0] >= 0 && fds[1] >= 0;
}

void write_all(int fd, const void* data, size_t size) {
    Recorder& r = R();
    const uint8_t* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        {
            std::lock_guard<std::mutex> lock(r.mutex);
            if (r.write_error) return;
        }
        ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            std::lock_guard<std::mutex> lock(r.mutex);
            if (!r.write_error) r.write_error = n < 0 ? errno : EPIPE;
            return;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
}

// The picture at the video's size, as a 4:3 CRT shows it (320×200 stretched to 640×480, or the
// 640×480 finale halved for a 320×200 file): each output row is a source row looked up through
// the palette once; the rows below it that show the same source row copy it.
struct Scaler {
    int out_w = 0, out_h = 0;
    int for_w = -1, for_h = -1;
    std::vector<uint16_t> columns;  // source column of each output column
    std::vector<uint16_t> rows;     // source row of each output row
};

void convert_frame(const Slot& s, Scaler& k, uint8_t* out) {
    const size_t row_bytes = static_cast<size_t>(k.out_w) * 3;
    if (s.w == 0) {
        std::memset(out, 0, row_bytes * k.out_h);
        return;
    }
    if (k.for_w != s.w || k.for_h != s.h) {
        k.columns.resize(k.out_w);
        k.rows.resize(k.out_h);
        for (int x = 0; x < k.out_w; ++x) k.columns[x] = static_cast<uint16_t>(x * s.w / k.out_w);
        for (int y = 0; y < k.out_h; ++y) k.rows[y] = static_cast<uint16_t>(y * s.h / k.out_h);
        k.for_w = s.w;
        k.for_h = s.h;
    }
    uint8_t lut[256][3];
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c) {
            uint8_t v = s.dac[i * 3 + c] & 63;
            lut[i][c] = static_cast<uint8_t>((v << 2) | (v >> 4));
        }
    int previous = -1;
    for (int y = 0; y < k.out_h; ++y) {
        int sy = k.rows[y];
        uint8_t* row = out + y * row_bytes;
        if (sy == previous) {
            std::memcpy(row, row - row_bytes, row_bytes);
            continue;
        }
        previous = sy;
        const uint8_t* src = s.pixels.data() + static_cast<size_t>(sy) * s.w;
        if (s.w == k.out_w) {
            for (int x = 0; x < s.w; ++x, row += 3) std::memcpy(row, lut[src[x]], 3);
        } else if (s.w * 2 == k.out_w) {
            for (int x = 0; x < s.w; ++x, row += 6) {
                std::memcpy(row, lut[src[x]], 3);
                std::memcpy(row + 3, lut[src[x]], 3);
            }
        } else {
            for (int x = 0; x < k.out_w; ++x, row += 3) std::memcpy(row, lut[src[k.columns[x]]], 3);
        }
    }
}

void video_loop() {
    Recorder& r = R();
    Scaler scaler;
    scaler.out_w = r.type->width;
    scaler.out_h = r.type->height;
    std::vector<uint8_t> rgb(static_cast<size_t>(scaler.out_w) * scaler.out_h * 3);
    for (;;) {
        Slot* s;
        {
            std::unique_lock<std::mutex> lock(r.mutex);
            r.filled.wait(lock, [&] { return r.count > 0 || r.closing; });
            if (r.count == 0) break;
            s = &r.slots[r.first];
        }
        convert_frame(*s, scaler, rgb.data());
        {
            std::lock_guard<std::mutex> lock(r.mutex);
            r.first = (r.first + 1) % SLOTS;
            r.count--;
        }
        r.freed.notify_one();
        write_all(r.video_fd, rgb.data(), rgb.size());
    }
    ::close(r.video_fd);
}

void audio_loop() {
    Recorder& r = R();
    std::vector<int16_t> block;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(r.mutex);
            r.filled.wait(lock, [&] { return !r.audio_queue.empty() || r.closing; });
            if (r.audio_queue.empty()) break;
            block.swap(r.audio_queue);
        }
        write_all(r.audio_fd, block.data(), block.size() * sizeof(int16_t));
        block.clear();
    }
    ::close(r.audio_fd);
}

void log_loop() {
    Recorder& r = R();
    char buf[1024];
    for (;;) {
        ssize_t n = ::read(r.log_fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        std::lock_guard<std::mutex> lock(r.mutex);
        r.log.append(buf, static_cast<size_t>(n));
        if (r.log.size() > MAX_LOG) r.log.erase(0, r.log.size() - MAX_LOG);
    }
    ::close(r.log_fd);
}

// Runs ffmpeg (no shell in between) in a process group of its own, with the video pipe as its
// standard input, the sound pipe as descriptor 3 and a pipe for its messages as standard error.
pid_t spawn_ffmpeg(const std::vector<std::string>& args, int video_in, int audio_in, int log_out) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>("ffmpeg"));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, video_in, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, log_out, 2);
    posix_spawn_file_actions_adddup2(&actions, audio_in, 3);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults, none;
    sigemptyset(&defaults);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) sigaddset(&defaults, sig);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, "ffmpeg", &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    return rc == 0 ? pid : -1;
}

// How ffmpeg ended: "" when it succeeded.
std::string wait_for(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return std::strerror(errno);
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return "";
    if (WIFSIGNALED(status)) return std::string("ffmpeg was ended by signal ") + std::to_string(WTERMSIG(status));
    return "ffmpeg failed";
}

// The last line of ffmpeg's messages that says something, with the temporary name replaced by
// the user's.
std::string last_message(const Recorder& r) {
    std::string log = r.log;
    for (const std::string& name : {"file:" + r.temp, r.temp})
        for (size_t at; !r.temp.empty() && (at = log.find(name)) != std::string::npos;) log.replace(at, name.size(), r.output);
    while (!log.empty() && (log.back() == '\n' || log.back() == '\r' || log.back() == ' ')) log.pop_back();
    size_t nl = log.find_last_of("\r\n");
    return nl == std::string::npos ? log : log.substr(nl + 1);
}

std::string clock_text(double seconds) {
    if (seconds < 0) seconds = 0;
    long s = static_cast<long>(seconds + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return text;
}

bool progress_wanted() {
    static const bool tty = ::isatty(2) == 1;
    return tty;
}

void show_progress(Recorder& r, bool force) {
    if (!progress_wanted()) return;
    auto now = std::chrono::steady_clock::now();
    if (!force && now - r.last_progress < std::chrono::milliseconds(250)) return;
    r.last_progress = now;
    double shown = static_cast<double>(r.frames) / FRAME_RATE;
    double wall = std::chrono::duration<double>(now - r.started).count();
    double speed = wall > 0 ? shown / wall : 0;
    std::string line = "\rrecording " + r.output + ": " + clock_text(shown) + " shown, " + std::to_string(r.frames) +
                       " frames";
    if (speed > 0) {
        char s[32];
        std::snprintf(s, sizeof s, ", %.1fx real time", speed);
        line += s;
        if (r.show_length > shown) line += ", about " + clock_text((r.show_length - shown) / speed) + " left";
    }
    line += "\033[K";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    r.progress_shown = true;
}

// Silence up to now on the machine's clock where no music was mixed (before it starts, after it
// stops): ffmpeg always has the sound up to the picture that the show has reached.
void pad_audio_to_now(Recorder& r) {
    uint64_t now = static_cast<uint64_t>((machine_time() - r.origin) * AUDIO_RATE + 0.5);
    if (r.audio_in < now) {
        r.held.insert(r.held.end(), 2 * (now - r.audio_in), 0);
        r.audio_in = now;
    }
}

// Passes the sound on up to the end of the last frame.
void release_audio(Recorder& r) {
    uint64_t due = r.frames * AUDIO_RATE / FRAME_RATE;
    if (due <= r.audio_out || r.held.empty()) return;
    size_t n = static_cast<size_t>(std::min<uint64_t>(due - r.audio_out, r.held.size() / 2));
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        r.audio_queue.insert(r.audio_queue.end(), r.held.begin(), r.held.begin() + 2 * n);
    }
    r.filled.notify_all();
    r.held.erase(r.held.begin(), r.held.begin() + 2 * n);
    r.audio_out += n;
}

}  // namespace

bool ffmpeg_available() {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t pos = 0;
    while (pos <= dirs.size()) {
        size_t next = dirs.find(':', pos);
        std::string dir = dirs.substr(pos, next == std::string::npos ? std::string::npos : next - pos);
        if (!dir.empty() && ::access((dir + "/ffmpeg").c_str(), X_OK) == 0) return true;
        if (next == std::string::npos) break;
        pos = next + 1;
    }
    return false;
}

bool recorder_check_output(const char* output, std::string* error) {
    std::string path = output;
    std::string quoted = "--record '" + path + "'";
    struct stat st;
    std::string why;
    if (path.empty()) {
        *error = "--record needs a file name";
    } else if (path.back() == '/' || (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) {
        *error = quoted + ": is a directory";
    } else if (!type_of(path)) {
        *error = quoted + ": unknown video type (the name must end in .mp4, .mkv or .webm)";
    } else if (!folder_writable(folder_of(path), &why)) {
        *error = quoted + ": the folder '" + folder_of(path) + "' " + why;
    } else {
        return true;
    }
    return false;
}

bool recorder_start(const char* output, double show_length) {
    Recorder& r = R();
    r.output = output;
    r.type = type_of(r.output);
    r.temp = temporary_beside(r.output);
    r.show_length = show_length;
    if (!r.type || r.temp.size() >= sizeof r.temp_path) {
        std::fprintf(stderr, "lumo: cannot record to %s\n", r.output.c_str());
        return false;
    }
    std::memcpy(r.temp_path, r.temp.c_str(), r.temp.size() + 1);
    int fd = ::open(r.temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);  // the mode a new file gets
    if (fd < 0) {
        std::fprintf(stderr, "lumo: cannot write %s (%s)\n", r.output.c_str(), std::strerror(errno));
        return false;
    }
    ::close(fd);

    char size[32], rate[16], audio_rate[16];
    std::snprintf(size, sizeof size, "%dx%d", r.type->width, r.type->height);
    std::snprintf(rate, sizeof rate, "%d", FRAME_RATE);
    std::snprintf(audio_rate, sizeof audio_rate, "%d", AUDIO_RATE);
    std::vector<std::string> args = {"-nostdin", "-hide_banner", "-nostats", "-loglevel", "error", "-y",
                                     "-f", "rawvideo", "-pix_fmt", "rgb24", "-s", size, "-framerate", rate,
                                     "-thread_queue_size", "64", "-probesize", "32", "-analyzeduration", "0", "-i", "pipe:0",
                                     "-f", "s16le", "-ar", audio_rate, "-ac", "2",
                                     "-thread_queue_size", "64", "-probesize", "32", "-analyzeduration", "0", "-i", "pipe:3",
                                     "-map", "0:v", "-map", "1:a"};
    for (const char* a : r.type->codecs) args.push_back(a);
    args.insert(args.end(), {"-aspect", "4:3"});
    args.insert(args.end(), {"-f", r.type->muxer, "file:" + r.temp});

    int video[2], audio[2], log[2];
    if (!make_pipe(video)) return false;
    if (!make_pipe(audio)) return false;
    if (!make_pipe(log)) return false;
    pid_t pid = spawn_ffmpeg(args, video[0], audio[0], log[1]);
    ::close(video[0]);
    ::close(audio[0]);
    ::close(log[1]);
    if (pid < 0) {
        std::fprintf(stderr, "lumo: cannot start ffmpeg for --record\n");
        ::close(video[1]);
        ::close(audio[1]);
        ::close(log[0]);
        ::unlink(r.temp.c_str());
        return false;
    }
    r.encoder.store(pid);
    r.video_fd = video[1];
    r.audio_fd = audio[1];
    r.log_fd = log[0];
    ::signal(SIGPIPE, SIG_IGN);
    for (Slot& s : r.slots) s.pixels.resize(static_cast<size_t>(MAX_W) * MAX_H);
    r.samples.reserve(4096);
    r.held.reserve(8192);
    r.video_writer = std::thread(video_loop);
    r.audio_writer = std::thread(audio_loop);
    r.log_reader = std::thread(log_loop);
    r.started = r.last_progress = std::chrono::steady_clock::now();
    r.active = true;
    return true;
}

bool recorder_active() { return R().active; }

void recorder_add_frame(const uint8_t* pixels, int pitch, int width, int height, const uint8_t* dac) {
    Recorder& r = R();
    if (!r.active) return;
    if (width > MAX_W || height > MAX_H || width <= 0 || height <= 0) pixels = nullptr;
    {
        std::unique_lock<std::mutex> lock(r.mutex);
        r.freed.wait(lock, [&] { return r.count < SLOTS; });
        Slot& s = r.slots[(r.first + r.count) % SLOTS];
        lock.unlock();
        // Only this thread fills slots, and the writer does not touch one until it is counted.
        if (pixels) {
            for (int y = 0; y < height; ++y)
                std::memcpy(s.pixels.data() + static_cast<size_t>(y) * width, pixels + static_cast<size_t>(y) * pitch, width);
            std::memcpy(s.dac, dac, sizeof s.dac);
            s.w = width;
            s.h = height;
        } else {
            s.w = s.h = 0;
        }
        lock.lock();
        r.count++;
    }
    r.filled.notify_all();
    // The video begins with this frame (a recording after --from begins where the show was sought).
    if (r.frames++ == 0) r.origin = machine_time();
    pad_audio_to_now(r);
    release_audio(r);
    if (machine_show_time() >= 0) show_progress(r, false);
}

void recorder_add_audio(const float* stereo, size_t frames) {
    Recorder& r = R();
    if (!r.active) return;
    if (r.frames == 0) return;  // the sound before the first frame is not in the video
    pad_audio_to_now(r);        // the sound of this tick begins now
    r.samples.resize(frames * 2);
    for (size_t i = 0; i < frames * 2; ++i) {
        float v = stereo[i] * 32767.0f;
        r.samples[i] = static_cast<int16_t>(v > 32767.0f ? 32767 : (v < -32768.0f ? -32768 : v));
    }
    r.held.insert(r.held.end(), r.samples.begin(), r.samples.end());
    r.audio_in += frames;
    release_audio(r);
}

void recorder_clear_progress() {
    Recorder& r = R();
    if (!r.progress_shown) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    r.progress_shown = false;
}

bool recorder_finish() {
    Recorder& r = R();
    if (!r.active) return true;
    r.active = false;
    // The sound ends with the last frame: silence where the music stopped earlier.
    uint64_t due = r.frames * AUDIO_RATE / FRAME_RATE;
    if (r.audio_out + r.held.size() / 2 < due) r.held.resize(2 * (due - r.audio_out), 0);
    release_audio(r);
    if (progress_wanted()) {
        std::fprintf(stderr, "\rfinishing %s: %s, %llu frames\033[K", r.output.c_str(),
                     clock_text(static_cast<double>(r.frames) / FRAME_RATE).c_str(),
                     static_cast<unsigned long long>(r.frames));
        std::fflush(stderr);
        r.progress_shown = true;
    }
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        r.closing = true;
    }
    r.filled.notify_all();
    r.video_writer.join();
    r.audio_writer.join();
    std::string ended = wait_for(r.encoder.load());
    r.encoder.store(-1);
    r.log_reader.join();
    recorder_clear_progress();
    bool ok = ended.empty() && r.write_error == 0;
    if (ok && ::rename(r.temp.c_str(), r.output.c_str()) != 0) {
        ended = std::strerror(errno);
        ok = false;
    }
    if (ok) r.temp_path[0] = 0;
    if (!ok) {
        ::unlink(r.temp.c_str());
        std::string why = last_message(r);
        if (why.empty()) why = !ended.empty() ? ended : std::strerror(r.write_error);
        std::fprintf(stderr, "lumo: could not write the recording %s: %s\n", r.output.c_str(), why.c_str());
    }
    return ok;
}

void recorder_abandon() {
    Recorder& r = R();
    pid_t pid = r.encoder.load();
    if (pid > 0) ::kill(-pid, SIGKILL);
    if (r.temp_path[0]) ::unlink(r.temp_path);
}
