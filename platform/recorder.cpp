// Frame-exact video capture: on the virtual clock every display refresh becomes one video frame
// (70 per second) and the music is mixed in step with the same clock, so picture and sound match
// to the refresh. The frames go through a pipe to ffmpeg, the sound to a raw file beside them,
// and when the show ends a second ffmpeg run muxes both into the file that was asked for.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/machine_internal.h"

extern char** environ;

namespace {

constexpr int VIDEO_W = 640, VIDEO_H = 480;

struct Recorder {
    bool active = false;
    std::string output, video_path, audio_path;
    pid_t encoder = -1;
    FILE* video = nullptr;
    FILE* audio = nullptr;
    std::vector<uint8_t> frame = std::vector<uint8_t>(VIDEO_W * VIDEO_H * 3);
    std::vector<int16_t> samples;
    uint64_t frames = 0;
};

Recorder& R() {
    static Recorder* r = new Recorder;
    return *r;
}

std::string extension_of(const std::string& path) {
    size_t dot = path.rfind('.');
    size_t slash = path.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string ext = path.substr(dot + 1);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

// Runs ffmpeg with these arguments (no shell in between); with `input` it gets a pipe to write
// to as its standard input.
pid_t spawn_ffmpeg(const std::vector<std::string>& args, FILE** input) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>("ffmpeg"));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int fds[2] = {-1, -1};
    if (input) {
        if (::pipe(fds) != 0) return -1;
        posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
        posix_spawn_file_actions_addclose(&actions, fds[1]);
    } else {
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, "ffmpeg", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (input) {
        ::close(fds[0]);
        if (rc != 0) {
            ::close(fds[1]);
            return -1;
        }
        ::fcntl(fds[1], F_SETFD, FD_CLOEXEC);
        *input = ::fdopen(fds[1], "wb");
    }
    return rc == 0 ? pid : -1;
}

bool wait_for(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The picture at the video's size: a 320×200 frame is stretched to 4:3 as a CRT showed it.
void scale_frame(const uint8_t* rgb, int width, int height, uint8_t* out) {
    for (int y = 0; y < VIDEO_H; ++y) {
        const uint8_t* row = rgb + static_cast<size_t>(y * height / VIDEO_H) * width * 3;
        for (int x = 0; x < VIDEO_W; ++x) std::memcpy(out + (static_cast<size_t>(y) * VIDEO_W + x) * 3,
                                                      row + static_cast<size_t>(x * width / VIDEO_W) * 3, 3);
    }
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

bool recorder_start(const char* output) {
    Recorder& r = R();
    r.output = output;
    r.video_path = r.output + ".video.mkv";
    r.audio_path = r.output + ".audio.raw";
    r.audio = std::fopen(r.audio_path.c_str(), "wb");
    if (!r.audio) {
        std::fprintf(stderr, "lumo: cannot write %s\n", r.audio_path.c_str());
        return false;
    }
    char size[32], rate[16];
    std::snprintf(size, sizeof size, "%dx%d", VIDEO_W, VIDEO_H);
    std::snprintf(rate, sizeof rate, "%d", 70);
    r.encoder = spawn_ffmpeg({"-y", "-loglevel", "error", "-f", "rawvideo", "-pix_fmt", "rgb24", "-s", size, "-framerate",
                              rate, "-i", "-", "-c:v", "libx264rgb", "-preset", "ultrafast", "-qp", "0", r.video_path},
                             &r.video);
    if (r.encoder < 0 || !r.video) {
        std::fprintf(stderr, "lumo: cannot start ffmpeg for --record\n");
        std::fclose(r.audio);
        std::remove(r.audio_path.c_str());
        return false;
    }
    ::signal(SIGPIPE, SIG_IGN);
    r.active = true;
    return true;
}

bool recorder_active() { return R().active; }

void recorder_add_frame(const uint8_t* rgb, int width, int height) {
    Recorder& r = R();
    if (!r.active) return;
    if (rgb)
        scale_frame(rgb, width, height, r.frame.data());
    else
        std::memset(r.frame.data(), 0, r.frame.size());
    std::fwrite(r.frame.data(), 1, r.frame.size(), r.video);
    r.frames++;
}

void recorder_add_audio(const float* stereo, size_t frames) {
    Recorder& r = R();
    if (!r.active) return;
    r.samples.resize(frames * 2);
    for (size_t i = 0; i < frames * 2; ++i) {
        float v = stereo[i] * 32767.0f;
        r.samples[i] = static_cast<int16_t>(v > 32767.0f ? 32767 : (v < -32768.0f ? -32768 : v));
    }
    std::fwrite(r.samples.data(), sizeof(int16_t), r.samples.size(), r.audio);
}

void recorder_finish() {
    Recorder& r = R();
    if (!r.active) return;
    r.active = false;
    std::fclose(r.video);
    std::fclose(r.audio);
    bool ok = wait_for(r.encoder);
    if (ok) {
        std::string ext = extension_of(r.output);
        std::vector<std::string> args = {"-y", "-loglevel", "error", "-i", r.video_path, "-f", "s16le", "-ar",
                                         "48000", "-ac", "2", "-i", r.audio_path, "-shortest"};
        if (ext == "webm") {
            args.insert(args.end(), {"-c:v", "libvpx-vp9", "-crf", "30", "-b:v", "0", "-c:a", "libopus"});
        } else if (ext == "mkv" || ext == "avi") {
            args.insert(args.end(), {"-c:v", "copy", "-c:a", "flac"});  // lossless, as captured
        } else {
            args.insert(args.end(), {"-c:v", "libx264", "-preset", "medium", "-crf", "16", "-pix_fmt", "yuv420p",
                                     "-c:a", "aac", "-b:a", "192k"});
        }
        args.push_back(r.output);
        pid_t mux = spawn_ffmpeg(args, nullptr);
        ok = mux >= 0 && wait_for(mux);
    }
    std::remove(r.video_path.c_str());
    std::remove(r.audio_path.c_str());
    if (!ok) std::fprintf(stderr, "lumo: ffmpeg could not write %s\n", r.output.c_str());
}
