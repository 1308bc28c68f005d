// The encoder of --record through ffmpeg: one ffmpeg run makes the file (the lossless type's:
// see below). The frames go to it
// through a pipe on its standard input, the sound (16-bit stereo at 48 kHz) through a second pipe
// on its descriptor 3. Each pipe has a writer thread of its own, so ffmpeg reading one input never
// holds up the other; the show's thread only copies the picture into a free slot and the sound
// into a buffer. ffmpeg runs in a process group of its own, so the terminal's Ctrl+C reaches only
// lumo, which ends the show and then closes the pipes: ffmpeg finishes the file with what was
// shown. It dies with lumo (the kernel kills it when lumo's show thread, which started it, is
// gone). It writes under a temporary name in the destination's folder; that file takes the user's
// name only when ffmpeg succeeded, and is removed on every other path. A temporary that a killed
// run left there is removed by the next recording into that folder.
//
// The lossless type is made in parts, because its codec (ZMBV) codes on one thread at a few
// times real time: every PART_FRAMES frames begin a part, which an ffmpeg of its own codes into
// a file of the parts folder (a temporary beside the destination), several at once; the sound
// goes into that folder as it comes. At the end one more ffmpeg joins the parts, as they are,
// with the sound, into the file. Each part begins with a key frame.
//
// An ffmpeg that neither takes input nor writes its file for STALL_SECONDS while it has work
// (input waiting, or its input ended and it has not exited) is stalled: it is killed, the show
// ends as on Esc and the run fails by name. After a signal the user is waiting, and the bound is
// shorter (SIGNAL_STALL_SECONDS).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iterator>
#include <list>
#include <memory>
#include <mutex>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/clock_input.h"
#include "platform/host/encoder.h"
#include "platform/host/files.h"
#include "platform/native/temporary_files.h"
#include "platform/viewer/picture_scale.h"

extern char** environ;

namespace {

constexpr int MAX_W = 4096, MAX_H = 4096;  // the largest picture taken (a larger one is black)
constexpr int FRAME_RATE = ENCODER_FRAME_RATE;
constexpr int AUDIO_RATE = ENCODER_AUDIO_RATE;
constexpr int SLOTS = 16;  // frames between the show and the video writer
constexpr size_t MAX_LOG = 4096;
// How long ffmpeg may take no input and write nothing while it has work before it counts as
// stalled: far beyond what a slow encoder on a loaded machine takes. LUMO_RECORD_STALL_SECONDS
// sets it (a hook for the tests).
constexpr double STALL_SECONDS = 15;
constexpr double SIGNAL_STALL_SECONDS = 5;  // the same once a signal has come
constexpr int WATCH_MS = 100;               // how often a waiting writer looks
// The lossless type's parts: frames a part (2.5 s), how many are coded at once at most, and the
// frames held for them at most (the show waits beyond that).
constexpr int PART_FRAMES = 175;
constexpr int MAX_PART_JOBS = 6;
constexpr size_t PART_QUEUE_BYTES = size_t{64} << 20;
// A larger lossless frame (--hires 4, or a larger --record-size) is not made in parts: ZMBV takes
// four times as long for it, and the frames that several parts hold at once would be four times
// as many bytes. It is coded in one ffmpeg run, each frame a PNG of its palette indices, on
// several threads (LOSSLESS_LARGE_CODECS).
constexpr int PARTS_MAX_PIXELS = 640 * 480;
const std::vector<const char*> LOSSLESS_LARGE_CODECS = {"-c:v", "png", "-pred", "none", "-threads", "8", "-c:a", "flac"};

using Clock = std::chrono::steady_clock;

// One refresh as the CRT scanned it: palette indices and their colours (w = 0: a black frame).
struct Slot {
    std::vector<uint8_t> pixels;  // grows to the largest picture it has held
    uint8_t palette[768];         // RGB, eight bits a channel
    int w = 0, h = 0;
};

// The video types that can be asked for, by file name extension. The frames go to ffmpeg at the
// size the display showed them, each with its size (a PPM image), and ffmpeg scales them into
// the video's frame (filter_for); the lossless type's go as palette indices, already repeated
// into its frame, each with its palette (convert_indices).
struct VideoType {
    const char* extension;
    const char* muxer;
    // Lossless: the pixels exactly, each repeated a whole number of times across and every row at
    // least once (the smallest 4:3 frame that holds every picture size whole), as palette indices
    // with each frame's palette, so that a fade is exact too.
    bool lossless;
    int width, height;  // the frame size when none is asked for (0: the lossless size)
    std::vector<const char*> codecs;
};

const VideoType VIDEO_TYPES[] = {
    // The index at the front (+faststart): the file plays from its start as it downloads.
    {"mp4", "mp4", false, 1280, 960,
     {"-c:v", "libx264", "-preset", "veryfast", "-crf", "16", "-c:a", "aac", "-b:a", "192k", "-movflags", "+faststart"}},
    // Lossless: ZMBV, which takes the palette indices and each frame's palette as they are and
    // codes each 16×16 block as its difference from a block of the frame before, moved by up to
    // two pixels (one of the show's 320×200); the sound in FLAC, when the parts are joined. Of
    // Debian's lossless codecs the smallest for this show (BENCHMARKS.md,
    // bench/lossless_codecs.sh); in parts, fast enough.
    {"mkv", "matroska", true, 0, 0, {"-c:v", "zmbv", "-me_range", "2", "-compression_level", "4"}},
    // VP9's real-time mode: the other modes take several times as long for this picture.
    {"webm", "webm", false, 1280, 960,
     {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-b:v", "8M", "-row-mt", "1", "-tile-columns",
      "2", "-threads", "8", "-c:a", "libopus", "-b:a", "160k"}},
};

// What the signal handlers read (encoder_abandon): lock-free atomics and a buffer, constant
// initialised, so that the handler neither allocates nor locks, even before the first recording.
struct Abandon {
    std::atomic<pid_t> ffmpeg{-1};   // ffmpeg's process and group, until it is waited for
    std::atomic<pid_t> parts[MAX_PART_JOBS] = {-1, -1, -1, -1, -1, -1};  // the parts' ffmpegs
    std::atomic<bool> temp_made{false};
    char temp_path[4096]{};           // written before temp_made is set
    std::atomic<int> parts_fd{-1};    // the parts folder, open (set after parts_path)
    std::atomic<int> parts_made{0};   // parts begun: their files are named by their number
    char parts_path[4096]{};
};
static_assert(std::atomic<pid_t>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);
constinit Abandon abandon;

// Kills every ffmpeg and its process group while it has not been waited for (async-signal-safe).
void kill_ffmpeg() {
    const pid_t pid = abandon.ffmpeg.load();
    if (pid > 0) ::kill(-pid, SIGKILL);
    for (const std::atomic<pid_t>& part : abandon.parts) {
        const pid_t p = part.load();
        if (p > 0) ::kill(-p, SIGKILL);
    }
}

// The name of a file of the parts folder: part `index`'s video ("mkv") or messages ("log").
// Async-signal-safe.
void part_name(char (&name)[24], int index, const char* kind) {
    char digits[12];
    int n = 0;
    for (unsigned v = static_cast<unsigned>(index); n < 6 || v > 0; v /= 10) digits[n++] = static_cast<char>('0' + v % 10);
    int at = 0;
    while (n > 0) name[at++] = digits[--n];
    name[at++] = '.';
    for (const char* k = kind; *k && at < 23; ++k) name[at++] = *k;
    name[at] = 0;
}

constexpr const char* PARTS_LIST = "parts.txt";
constexpr const char* PARTS_SOUND = "sound.s16";

// Removes the parts folder's files (the first `made` parts' and the rest) and the folder.
// Async-signal-safe.
void remove_parts_files(int fd, int made, const char* path) {
    char name[24];
    for (int i = 0; i < made; ++i)
        for (const char* kind : {"mkv", "log"}) {
            part_name(name, i, kind);
            ::unlinkat(fd, name, 0);
        }
    ::unlinkat(fd, PARTS_LIST, 0);
    ::unlinkat(fd, PARTS_SOUND, 0);
    ::rmdir(path);
}

// The watch on one ffmpeg: when it last took input or its file grew.
struct Watch {
    std::atomic<int64_t> last_progress{0};  // Clock ticks
    std::atomic<int64_t> file_size{0};
    int file_fd = -1;  // the file it writes
};

// A part of the lossless video: its frames, held until its ffmpeg takes them.
struct Part {
    int index = 0;
    std::deque<std::unique_ptr<Slot>> frames;
    bool complete = false;  // no more come (its PART_FRAMES are in, or the recording ends)
    bool taken = false;     // an ffmpeg codes it
};

struct Encoder {
    const VideoType* type = nullptr;
    int index_w = 0, index_h = 0;  // the lossless type's frame of palette indices (its 4:3 area)
    std::string output;  // the user's name
    std::string target;  // where the file goes: the output, or the file its symbolic link names
    std::string temp;
    pid_t ffmpeg = -1;
    int video_fd = -1, audio_fd = -1, log_fd = -1;
    int temp_fd = -1;  // the temporary, locked while this run may still finish it
    std::thread video_writer, audio_writer, log_reader;

    std::mutex mutex;
    std::condition_variable filled, freed;
    Slot slots[SLOTS];
    size_t first = 0, count = 0;  // the slots waiting for the video writer
    bool closing = false;
    std::vector<int16_t> audio_queue;  // waiting for the audio writer
    std::string log;                   // what ffmpeg said (its last lines)
    std::atomic<int> write_error{0};   // errno of the first failed write to ffmpeg (ETIME: stalled)
    std::atomic<bool> ffmpeg_gone{false};

    double stall_seconds = STALL_SECONDS;
    Watch watch;                         // on the ffmpeg that writes the file
    std::atomic<double> stalled_for{0};  // the bound that it exceeded (seconds)

    // The lossless type's parts (in_parts): the ones not yet coded whole, in order; how many
    // frames each part has had; frames' slots to use again; the bytes of the frames held.
    bool in_parts = false;
    std::string program;                 // ffmpeg
    std::vector<std::string> part_args;  // a part's ffmpeg's, but for its file
    std::string parts_dir;
    int parts_fd = -1;                   // open and locked while the run may still finish it
    std::list<Part> parts;
    std::vector<int> part_frames;
    std::vector<std::unique_ptr<Slot>> spare;
    size_t held_bytes = 0, spare_bytes = 0;
    std::vector<std::thread> part_coders;
};

Encoder& E() {
    static Encoder* e = new Encoder;  // never destroyed: the writer threads use it until _Exit
    return *e;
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

// The pictures a recording at hires factor `hires` shows: the display's, and at N > 1 the 3D
// scenes' finer frames, N×320 by N×200. Returns how many.
int recorded_sizes(int hires, PictureSize* sizes) {
    int n = 0;
    for (const PictureSize& p : DISPLAY_PICTURE_SIZES) sizes[n++] = p;
    if (hires > 1) sizes[n++] = {hires * 320, hires * 200};
    return n;
}
constexpr int MAX_RECORDED_SIZES = std::size(DISPLAY_PICTURE_SIZES) + 1;

// The smallest frame at 4:3 that holds every picture a recording at hires factor `hires` shows
// whole: its width a whole number of times every picture's width, its height at least every
// picture's (640×480 for 320×200 and 640×480, and at hires factor 2; 1280×960 at 4).
void lossless_size(int hires, int* width, int* height) {
    PictureSize sizes[MAX_RECORDED_SIZES];
    const int count = recorded_sizes(hires, sizes);
    int w = 1, h = 0;
    for (int i = 0; i < count; ++i) {
        w = std::lcm(w, sizes[i].width);
        h = std::max(h, sizes[i].height);
    }
    int across = w;  // a multiple of every width, 4:3 with a whole height that holds every picture's
    while ((across * 3) % 4 != 0 || across * 3 / 4 < h) across += w;
    *width = across;
    *height = across * 3 / 4;
}

// The largest 4:3 area of a frame of width × height, centred, in even numbers (as the video's
// frames take them): where the picture goes.
void even_area_4_3(int width, int height, int* area_w, int* area_h) {
    const PictureFit area = picture_fit_4_3(width, height);
    *area_w = area.width & ~1;
    *area_h = area.height & ~1;
}

// The filter graph that makes the video's frames, width × height with square pixels, from each
// picture at its own size (ffmpeg builds it again when that size changes). The picture fills
// the largest 4:3 area of the frame, centred (all of a 4:3 frame), by the scaling mode:
//   sharp    each pixel repeated the largest whole number of times that fits, then bilinear;
//   integer  whole repeats at 4:3 where they fit (320×200: 5 columns by 6 rows), else square;
//   nearest  the nearest pixel.
// The video types in YUV take the picture in BT.709, as players take HD frames. (The lossless
// type's frames come repeated whole already: convert_indices.)
std::string filter_for(int width, int height, PictureScale mode) {
    int aw, ah;
    even_area_4_3(width, height, &aw, &ah);
    char text[1024];
    std::string f;
    switch (mode) {
        case PictureScale::SHARP:
            std::snprintf(text, sizeof text,
                          "scale=w='iw*max(1,floor(%d/iw))':h='ih*max(1,floor(%d/ih))':flags=neighbor,"
                          "scale=%d:%d:flags=bilinear",
                          aw, ah, aw, ah);
            f = text;
            break;
        case PictureScale::INTEGER: {
            // The shape of a pixel at 4:3 in lowest terms (p wide, q tall), k times over where that
            // fits, else the largest square repeat; never larger than the area.
            const char* shape = "st(0,gcd(4*ih,3*iw));st(1,4*ih/ld(0));st(2,3*iw/ld(0));"
                                "st(3,min(floor(%d/(ld(1)*iw)),floor(%d/(ld(2)*ih))));"
                                "st(4,max(1,min(floor(%d/iw),floor(%d/ih))));";
            char prefix[256];
            std::snprintf(prefix, sizeof prefix, shape, aw, ah, aw, ah);
            std::snprintf(text, sizeof text,
                          "scale=w='%smin(%d,if(gte(ld(3),1),ld(1)*ld(3),ld(4))*iw)':"
                          "h='%smin(%d,if(gte(ld(3),1),ld(2)*ld(3),ld(4))*ih)':flags=neighbor",
                          prefix, aw, prefix, ah);
            f = text;
            break;
        }
        case PictureScale::NEAREST:
            std::snprintf(text, sizeof text, "scale=%d:%d:flags=neighbor", aw, ah);
            f = text;
            break;
    }
    if (mode == PictureScale::INTEGER || aw != width || ah != height) {
        std::snprintf(text, sizeof text, ",pad=%d:%d:(ow-iw)/2:(oh-ih)/2", width, height);
        f += text;
    }
    f += ",setsar=1";
    f += ",scale=out_color_matrix=bt709:out_range=tv,format=yuv420p";
    return f;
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

int64_t ticks_now() { return Clock::now().time_since_epoch().count(); }

// An ffmpeg did something: it took input, or its input ended.
void note_progress(Watch& w) { w.last_progress.store(ticks_now()); }

// Whether the ffmpeg that `w` watches, which has work, has taken no input and written nothing
// for longer than the bound (the shorter one once a signal has come). Any thread may ask.
bool ffmpeg_stalled(Encoder& e, Watch& w) {
    struct stat st;
    if (w.file_fd >= 0 && ::fstat(w.file_fd, &st) == 0 && w.file_size.exchange(st.st_size) != st.st_size)
        note_progress(w);
    double bound = e.stall_seconds;
    if (vpc::host_signals_received() > 0) bound = std::min(bound, SIGNAL_STALL_SECONDS);
    const double idle = std::chrono::duration<double>(Clock::duration(ticks_now() - w.last_progress.load())).count();
    if (idle <= bound) return false;
    e.stalled_for.store(bound);
    return true;
}

// The recording cannot be made any more (an ffmpeg failed, or it stalled and is killed now):
// the writers drop what they have (the parts' ffmpegs are ended), the show's thread no longer
// waits for them, and the show ends as on Esc.
void fail_recording(Encoder& e, int error) {
    int none = 0;
    if (!e.write_error.compare_exchange_strong(none, error)) return;
    if (error == ETIME || e.in_parts) kill_ffmpeg();
    {
        std::lock_guard<std::mutex> lock(e.mutex);  // no waiter misses the news
    }
    e.freed.notify_all();
    e.filled.notify_all();
    vpc::host_request_escape();
}

// Writes to an ffmpeg through a pipe that does not block: a write that makes no progress is
// watched (by `w`), so that a stalled ffmpeg cannot hold the writer for good. Returns the error
// that this write failed the recording with (0: none; it may have ended for another's).
int write_all(int fd, const void* data, size_t size, Watch& w) {
    Encoder& e = E();
    const uint8_t* p = static_cast<const uint8_t*>(data);
    while (size > 0 && e.write_error.load() == 0) {
        ssize_t n = ::write(fd, p, size);
        if (n > 0) {
            note_progress(w);
            p += n;
            size -= static_cast<size_t>(n);
        } else if (n < 0 && errno == EAGAIN) {
            pollfd out{fd, POLLOUT, 0};
            ::poll(&out, 1, WATCH_MS);
            if (ffmpeg_stalled(e, w)) {
                fail_recording(e, ETIME);
                return ETIME;
            }
        } else if (!(n < 0 && errno == EINTR)) {
            const int error = n < 0 ? errno : EPIPE;
            fail_recording(e, error);
            return error;
        }
    }
    return 0;
}

// One refresh as ffmpeg takes it: a PPM image (its size in its header, then RGB rows), each
// palette index looked up in the DAC once. A black frame has the size of the picture before it.
void convert_frame(const Slot& s, int* last_w, int* last_h, std::vector<uint8_t>* out) {
    if (s.w > 0) {
        *last_w = s.w;
        *last_h = s.h;
    }
    const int w = *last_w, h = *last_h;
    char header[32];
    const int header_size = std::snprintf(header, sizeof header, "P6\n%d %d\n255\n", w, h);
    out->resize(header_size + static_cast<size_t>(w) * h * 3);
    std::memcpy(out->data(), header, header_size);
    uint8_t* rgb = out->data() + header_size;
    if (s.w == 0) {
        std::memset(rgb, 0, static_cast<size_t>(w) * h * 3);
        return;
    }
    const uint8_t* src = s.pixels.data();
    for (size_t i = 0, n = static_cast<size_t>(w) * h; i < n; ++i, rgb += 3) std::memcpy(rgb, s.palette + src[i] * 3, 3);
}

// One refresh as ffmpeg takes it for the lossless type: the frame of w × h palette indices,
// each pixel of the picture repeated whole across and each row the nearest rows down (the
// centre of each frame row, as ffmpeg's own nearest scaler takes them), then the palette (256
// entries of 0xAARRGGBB in this machine's byte order, as ffmpeg holds a palette). A black frame
// is index 0 of a black palette.
void convert_indices(const Slot& s, int w, int h, std::vector<uint8_t>* out) {
    out->resize(static_cast<size_t>(w) * h + 1024);
    uint8_t* dst = out->data();
    uint8_t* palette = dst + static_cast<size_t>(w) * h;
    if (s.w == 0) {
        std::memset(dst, 0, static_cast<size_t>(w) * h);
        const uint32_t black = 0xff000000u;
        for (int i = 0; i < 256; ++i) std::memcpy(palette + i * 4, &black, 4);
        return;
    }
    const int across = w % s.w == 0 ? w / s.w : 0;  // each pixel's columns, where that is whole
    int from = -1;
    for (int y = 0; y < h; ++y, dst += w) {
        const int row = static_cast<int>((2 * static_cast<int64_t>(y) + 1) * s.h / (2 * h));
        if (row == from) {
            std::memcpy(dst, dst - w, w);
            continue;
        }
        from = row;
        const uint8_t* src = s.pixels.data() + static_cast<size_t>(row) * s.w;
        if (across == 1) {
            std::memcpy(dst, src, w);
        } else if (across == 2) {
            for (int x = 0; x < s.w; ++x) dst[2 * x] = dst[2 * x + 1] = src[x];
        } else if (across > 0) {
            for (int x = 0; x < s.w; ++x) std::memset(dst + x * across, src[x], across);
        } else {
            for (int x = 0; x < w; ++x) dst[x] = src[(2 * static_cast<int64_t>(x) + 1) * s.w / (2 * w)];
        }
    }
    for (int i = 0; i < 256; ++i) {
        uint32_t argb = 0xff000000u;
        for (int c = 0; c < 3; ++c) argb |= static_cast<uint32_t>(s.palette[i * 3 + c]) << (16 - 8 * c);
        std::memcpy(palette + i * 4, &argb, 4);
    }
}

void video_loop() {
    Encoder& e = E();
    std::vector<uint8_t> frame;
    int last_w = 320, last_h = 200;
    for (;;) {
        Slot* s;
        {
            std::unique_lock<std::mutex> lock(e.mutex);
            e.filled.wait(lock, [&] { return e.count > 0 || e.closing; });
            if (e.count == 0) break;
            s = &e.slots[e.first];
        }
        if (e.write_error.load() == 0) {
            if (e.type->lossless)
                convert_indices(*s, e.index_w, e.index_h, &frame);
            else
                convert_frame(*s, &last_w, &last_h, &frame);
        }
        {
            std::lock_guard<std::mutex> lock(e.mutex);
            e.first = (e.first + 1) % SLOTS;
            e.count--;
        }
        e.freed.notify_one();
        write_all(e.video_fd, frame.data(), frame.size(), e.watch);
    }
    ::close(e.video_fd);
}

void audio_loop() {
    Encoder& e = E();
    std::vector<int16_t> block;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(e.mutex);
            e.filled.wait(lock, [&] { return !e.audio_queue.empty() || e.closing; });
            if (e.audio_queue.empty()) break;
            block.swap(e.audio_queue);
        }
        write_all(e.audio_fd, block.data(), block.size() * sizeof(int16_t), e.watch);
        block.clear();
    }
    ::close(e.audio_fd);
}

// What ffmpeg says, until it has ended (whoever else may hold its standard error).
void log_loop() {
    Encoder& e = E();
    char buf[1024];
    for (;;) {
        ssize_t n = ::read(e.log_fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            if (e.ffmpeg_gone.load()) break;  // it said all it had before it ended
            pollfd in{e.log_fd, POLLIN, 0};
            ::poll(&in, 1, WATCH_MS);
            continue;
        }
        if (n <= 0) break;
        std::lock_guard<std::mutex> lock(e.mutex);
        e.log.append(buf, static_cast<size_t>(n));
        if (e.log.size() > MAX_LOG) e.log.erase(0, e.log.size() - MAX_LOG);
    }
    ::close(e.log_fd);
}

// The signals that ffmpeg takes as any program does, whatever lumo does with them.
constexpr int CHILD_DEFAULT_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

// Runs `program` (no shell in between) in a process group of its own, with the video pipe as
// its standard input, the sound pipe as descriptor 3 (either -1: /dev/null) and a pipe or file
// for its messages as standard error, killed by the kernel when this thread ends. Every
// descriptor of lumo's own is close-on-exec. -1 and errno when it could not be run.
pid_t spawn_ffmpeg(const std::string& program, const std::vector<std::string>& args, int video_in, int audio_in,
                   int log_out) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>("ffmpeg"));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int null_fd = high_fd(::open("/dev/null", O_RDWR | O_CLOEXEC));
    int exec_error[2];
    if (null_fd < 0 || !make_pipe(exec_error)) {
        if (null_fd >= 0) ::close(null_fd);
        return -1;
    }
    // No signal handler of lumo's runs in the child before it has its own dispositions.
    sigset_t all, before;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &before);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only async-signal-safe calls from here to exec: another thread may have held a lock.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(127);  // lumo is gone already
        ::setpgid(0, 0);
        // A signal sent to lumo's group before this child left it is lumo's: ignoring it
        // discards it here, before the child takes the default actions.
        struct sigaction ign = {}, dfl = {};
        ign.sa_handler = SIG_IGN;
        dfl.sa_handler = SIG_DFL;
        sigemptyset(&ign.sa_mask);
        sigemptyset(&dfl.sa_mask);
        for (int sig : CHILD_DEFAULT_SIGNALS) ::sigaction(sig, &ign, nullptr);
        for (int sig : CHILD_DEFAULT_SIGNALS) ::sigaction(sig, &dfl, nullptr);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        if (::dup2(video_in >= 0 ? video_in : null_fd, 0) < 0 || ::dup2(null_fd, 1) < 0 || ::dup2(log_out, 2) < 0 ||
            ::dup2(audio_in >= 0 ? audio_in : null_fd, 3) < 0) {
            int e = errno;
            (void)!::write(exec_error[1], &e, sizeof e);
            ::_exit(127);
        }
        ::execve(program.c_str(), argv.data(), environ);
        int e = errno;
        (void)!::write(exec_error[1], &e, sizeof e);
        ::_exit(127);
    }
    const int fork_error = errno;
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    ::close(null_fd);
    ::close(exec_error[1]);
    int error = pid < 0 ? fork_error : 0;
    if (pid > 0) {
        ::setpgid(pid, pid);  // the group exists before anyone signals it
        ssize_t n;
        while ((n = ::read(exec_error[0], &error, sizeof error)) < 0 && errno == EINTR) {
        }
        if (n <= 0) error = 0;  // exec closed the pipe: ffmpeg runs
    }
    ::close(exec_error[0]);
    if (pid > 0 && error != 0) {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    errno = error;
    return error == 0 ? pid : -1;
}

// How the ffmpeg `pid` ended: "" when it succeeded. Its end is watched (by `w`) as its input
// was: an ffmpeg that neither exits nor writes its file is stalled, and is killed. The process
// is known to have ended before it is waited for, and is taken from the signal handlers' list
// (`listed`) before, so that a handler never signals a number reused since.
std::string wait_for(Encoder& e, pid_t pid, Watch& w, std::atomic<pid_t>& listed) {
    for (;;) {
        siginfo_t info = {};
        if (::waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (info.si_pid == pid) break;
        if (ffmpeg_stalled(e, w)) fail_recording(e, ETIME);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    listed.store(-1);
    int status = 0;
    pid_t done;
    while ((done = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    if (done < 0) return std::strerror(errno);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return "";
    if (WIFSIGNALED(status)) return std::string("ffmpeg was ended by signal ") + std::to_string(WTERMSIG(status));
    return "ffmpeg failed";
}

// The same for the ffmpeg that writes the file.
std::string wait_for_file(Encoder& e) {
    std::string ended = wait_for(e, e.ffmpeg, e.watch, abandon.ffmpeg);
    e.ffmpeg = -1;
    e.ffmpeg_gone.store(true);
    return ended;
}

// What every ffmpeg run of lumo's begins with: no terminal, only errors said, the file
// overwritten (it is lumo's own temporary).
std::vector<std::string> ffmpeg_args() { return {"-nostdin", "-hide_banner", "-nostats", "-loglevel", "error", "-y"}; }

// The lossless type's input: frames of palette indices at the 4:3 area's size, each frame's
// palette after its pixels (convert_indices).
void add_indices_input(const Encoder& e, std::vector<std::string>* args) {
    char size[32], rate[16];
    std::snprintf(size, sizeof size, "%dx%d", e.index_w, e.index_h);
    std::snprintf(rate, sizeof rate, "%d", FRAME_RATE);
    args->insert(args->end(), {"-f", "rawvideo", "-pix_fmt", "pal8", "-video_size", size, "-framerate", rate});
}

// ---- the lossless type's parts ----

// Copies one refresh into `s` (null pixels: a black frame).
void fill_slot(Slot& s, const uint8_t* pixels, int pitch, int width, int height, const uint8_t* palette) {
    if (!pixels) {
        s.w = s.h = 0;
        return;
    }
    s.pixels.resize(std::max(s.pixels.size(), static_cast<size_t>(width) * height));
    for (int y = 0; y < height; ++y)
        std::memcpy(s.pixels.data() + static_cast<size_t>(y) * width, pixels + static_cast<size_t>(y) * pitch, width);
    std::memcpy(s.palette, palette, sizeof s.palette);
    s.w = width;
    s.h = height;
}

// The lossless type's filter: square pixels, and only a frame wider or taller than the 4:3 area
// has its bars added by ffmpeg, in RGB.
std::string lossless_filter(const Encoder& e, int width, int height) {
    std::string f = "setsar=1";
    if (e.index_w != width || e.index_h != height) {
        char pad[96];
        std::snprintf(pad, sizeof pad, "format=rgb24,pad=%d:%d:(ow-iw)/2:(oh-ih)/2,", width, height);
        f = pad + f;
    }
    return f;
}

// Opens a file of the parts folder, above the descriptors a child is given; -1 when it cannot.
int open_part_file(Encoder& e, const char* name, int flags) {
    const int fd = ::openat(e.parts_fd, name, flags | O_CLOEXEC, 0600);
    return fd < 0 ? -1 : high_fd(fd);
}

// Keeps a slot that a part's coder is done with for another frame, or frees it where the slots
// would hold more than the frames may (the finale's larger frames after the 3D scenes').
void give_back(Encoder& e, std::unique_ptr<Slot> s) {
    e.held_bytes -= s->pixels.size();
    if (e.held_bytes + e.spare_bytes + s->pixels.size() > PART_QUEUE_BYTES) return;
    e.spare_bytes += s->pixels.size();
    e.spare.push_back(std::move(s));
}

// The last line of what a part's ffmpeg said, in its file of messages.
std::string part_message(Encoder& e, const char* log_name) {
    std::string text;
    const int fd = open_part_file(e, log_name, O_RDONLY);
    if (fd >= 0) {
        char buf[1024];
        ssize_t n;
        while ((n = ::read(fd, buf, sizeof buf)) > 0) {
            text.append(buf, static_cast<size_t>(n));
            if (text.size() > MAX_LOG) text.erase(0, text.size() - MAX_LOG);
        }
        ::close(fd);
    }
    return text;
}

// Codes part `p` into its file by an ffmpeg of its own (job `job` of the signal handlers' list),
// taking its frames as the show gives them. A failure fails the recording, with what that ffmpeg
// said.
void code_part(Encoder& e, int job, Part& p, std::vector<uint8_t>* frame) {
    char name[24], log_name[24];
    part_name(name, p.index, "mkv");
    part_name(log_name, p.index, "log");
    Watch w;
    w.file_fd = open_part_file(e, name, O_RDWR | O_CREAT | O_TRUNC);
    const int log = open_part_file(e, log_name, O_WRONLY | O_CREAT | O_TRUNC);
    std::vector<std::string> args = e.part_args;
    args.push_back("file:" + e.parts_dir + "/" + name);
    int video[2] = {-1, -1};
    pid_t pid = -1;
    int error = 0;
    if (w.file_fd < 0 || log < 0 || !make_pipe(video)) {
        error = errno;
    } else {
        pid = spawn_ffmpeg(e.program, args, video[0], -1, log);
        error = errno;
        ::close(video[0]);
    }
    if (log >= 0) ::close(log);
    std::string ended;
    if (pid < 0) {
        ended = std::string("cannot start ffmpeg for --record (") + std::strerror(error) + ")";
        if (video[1] >= 0) ::close(video[1]);
    } else {
        abandon.parts[job].store(pid);
        ::fcntl(video[1], F_SETFL, ::fcntl(video[1], F_GETFL) | O_NONBLOCK);
        note_progress(w);
        int failed = 0;  // this part's own failure
        while (failed == 0) {
            std::unique_ptr<Slot> s;
            {
                std::unique_lock<std::mutex> lock(e.mutex);
                e.filled.wait(lock, [&] { return !p.frames.empty() || p.complete || e.write_error.load() != 0; });
                if (p.frames.empty() || e.write_error.load() != 0) break;
                s = std::move(p.frames.front());
                p.frames.pop_front();
            }
            convert_indices(*s, e.index_w, e.index_h, frame);
            {
                std::lock_guard<std::mutex> lock(e.mutex);
                give_back(e, std::move(s));
            }
            e.freed.notify_all();
            failed = write_all(video[1], frame->data(), frame->size(), w);
        }
        ::close(video[1]);
        note_progress(w);  // its input has ended: now it has to finish its file
        ended = wait_for(e, pid, w, abandon.parts[job]);
        // One that another part's failure ended has nothing to say.
        if (failed == 0 && e.write_error.load() != 0) ended.clear();
        if (!ended.empty()) {
            std::string said = part_message(e, log_name);
            if (!said.empty()) ended = said;
        }
    }
    ::close(w.file_fd);
    if (!ended.empty()) {
        {
            std::lock_guard<std::mutex> lock(e.mutex);
            if (e.log.empty()) e.log = ended;
        }
        fail_recording(e, EPIPE);
    }
}

// One of the coders of parts: takes the next part that no one codes, in order, until the
// recording ends.
void part_loop(int job) {
    Encoder& e = E();
    std::vector<uint8_t> frame;
    for (;;) {
        Part* p = nullptr;
        {
            std::unique_lock<std::mutex> lock(e.mutex);
            auto untaken = [&] {
                for (Part& q : e.parts)
                    if (!q.taken) return &q;
                return static_cast<Part*>(nullptr);
            };
            e.filled.wait(lock, [&] { return e.write_error.load() != 0 || e.closing || untaken(); });
            p = e.write_error.load() == 0 ? untaken() : nullptr;
            if (!p) break;
            p->taken = true;
        }
        code_part(e, job, *p, &frame);
        {
            std::lock_guard<std::mutex> lock(e.mutex);
            for (std::unique_ptr<Slot>& s : p->frames) give_back(e, std::move(s));  // a failed recording's
            e.parts.remove_if([&](const Part& q) { return &q == p; });
        }
        e.freed.notify_all();
    }
}

// Puts one refresh into the part being filled (a new one every PART_FRAMES frames), waiting
// while the parts' coders hold as many frames as they may. False when the recording has failed.
bool add_part_frame(Encoder& e, const uint8_t* pixels, int pitch, int width, int height, const uint8_t* palette) {
    std::unique_ptr<Slot> s;
    {
        std::unique_lock<std::mutex> lock(e.mutex);
        e.freed.wait(lock, [&] { return e.held_bytes < PART_QUEUE_BYTES || e.write_error.load() != 0; });
        if (e.write_error.load() != 0) return false;
        if (!e.spare.empty()) {
            s = std::move(e.spare.back());
            e.spare.pop_back();
            e.spare_bytes -= s->pixels.size();
        }
    }
    if (!s) s = std::make_unique<Slot>();
    fill_slot(*s, pixels, pitch, width, height, palette);
    {
        std::lock_guard<std::mutex> lock(e.mutex);
        if (e.parts.empty() || e.parts.back().complete) {
            e.parts.emplace_back();
            e.parts.back().index = static_cast<int>(e.part_frames.size());
            e.part_frames.push_back(0);
            abandon.parts_made.store(static_cast<int>(e.part_frames.size()));
        }
        Part& p = e.parts.back();
        e.held_bytes += s->pixels.size();
        p.frames.push_back(std::move(s));
        if (++e.part_frames[p.index] == PART_FRAMES) p.complete = true;
    }
    e.filled.notify_all();
    return true;
}

// Joins the parts, as they are coded, and the sound into the file, by one more ffmpeg: "" when
// it succeeded.
std::string join_parts(Encoder& e) {
    // Each part by its whole path, quoted, as a file: URL (a name relative to the list would be
    // resolved as part of a URL, in which a # or a ? of the folder's name would end the path).
    std::string folder = "file:";
    for (char c : e.parts_dir) folder += c == '\'' ? std::string("'\\''") : std::string(1, c);
    std::string list = "ffconcat version 1.0\n";
    char name[24], line[64];
    for (size_t i = 0; i < e.part_frames.size(); ++i) {
        part_name(name, static_cast<int>(i), "mkv");
        const int64_t micros = static_cast<int64_t>(e.part_frames[i]) * 1000000 / FRAME_RATE;
        std::snprintf(line, sizeof line, "duration %lld.%06lld\n", static_cast<long long>(micros / 1000000),
                      static_cast<long long>(micros % 1000000));
        list += "file '" + folder + "/" + name + "'\n" + line;
    }
    const int fd = open_part_file(e, PARTS_LIST, O_WRONLY | O_CREAT | O_TRUNC);
    const bool written = fd >= 0 && ::write(fd, list.data(), list.size()) == static_cast<ssize_t>(list.size());
    if (fd >= 0) ::close(fd);
    if (!written) return std::string("cannot write the parts' list (") + std::strerror(errno) + ")";
    char audio_rate[16];
    std::snprintf(audio_rate, sizeof audio_rate, "%d", AUDIO_RATE);
    std::vector<std::string> args = ffmpeg_args();
    args.insert(args.end(), {"-f", "concat", "-safe", "0", "-i", "file:" + e.parts_dir + "/" + PARTS_LIST,
                             "-f", "s16le", "-ar", audio_rate, "-ac", "2", "-i", "file:" + e.parts_dir + "/" + PARTS_SOUND,
                             "-map", "0:v", "-map", "1:a", "-c:v", "copy", "-c:a", "flac", "-f", e.type->muxer,
                             "file:" + e.temp});
    int log[2];
    pid_t pid = -1;
    if (make_pipe(log)) {
        pid = spawn_ffmpeg(e.program, args, -1, -1, log[1]);
        const int error = errno;
        ::close(log[1]);
        if (pid < 0) ::close(log[0]);
        errno = error;
    }
    if (pid < 0) return std::string("cannot start ffmpeg for --record (") + std::strerror(errno) + ")";
    e.ffmpeg = pid;
    abandon.ffmpeg.store(pid);
    e.log_fd = log[0];
    ::fcntl(e.log_fd, F_SETFL, ::fcntl(e.log_fd, F_GETFL) | O_NONBLOCK);
    e.log_reader = std::thread(log_loop);
    note_progress(e.watch);
    std::string ended = wait_for_file(e);
    e.log_reader.join();
    return ended;
}

// Starts the parts: the folder, the sound's file in it, and the coders. False after saying why.
bool start_parts(Encoder& e, int width, int height) {
    e.parts_dir = temporary_beside(e.target + ".parts");
    if (e.parts_dir.size() >= sizeof abandon.parts_path) {
        std::fprintf(stderr, "lumo: cannot record to %s\n", e.output.c_str());
        return false;
    }
    int made = ::mkdir(e.parts_dir.c_str(), 0700);
    if (made != 0 && errno == EEXIST) {
        // Named for this process, so left by a killed run that had its number (as a container's
        // first process has): removed, unless a run elsewhere holds it.
        const int old = ::open(e.parts_dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (old >= 0 && ::flock(old, LOCK_EX | LOCK_NB) == 0 && remove_parts_folder(old, e.parts_dir))
            made = ::mkdir(e.parts_dir.c_str(), 0700);
        if (old >= 0) ::close(old);
        if (made != 0) errno = EEXIST;
    }
    const int fd = made == 0 ? ::open(e.parts_dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC) : -1;
    if (fd < 0) {
        std::fprintf(stderr, "lumo: cannot write %s (%s)\n", e.output.c_str(), std::strerror(errno));
        if (made == 0) ::rmdir(e.parts_dir.c_str());
        return false;
    }
    e.parts_fd = high_fd(fd);
    ::flock(e.parts_fd, LOCK_EX | LOCK_NB);
    std::memcpy(abandon.parts_path, e.parts_dir.c_str(), e.parts_dir.size() + 1);
    abandon.parts_fd.store(e.parts_fd);
    e.audio_fd = open_part_file(e, PARTS_SOUND, O_WRONLY | O_CREAT | O_TRUNC);
    if (e.audio_fd < 0) {
        std::fprintf(stderr, "lumo: cannot write %s (%s)\n", e.output.c_str(), std::strerror(errno));
        return false;
    }
    char key[16];
    std::snprintf(key, sizeof key, "%d", PART_FRAMES);
    e.part_args = ffmpeg_args();
    add_indices_input(e, &e.part_args);
    e.part_args.insert(e.part_args.end(), {"-probesize", "32", "-analyzeduration", "0", "-i", "pipe:0", "-vf",
                                           lossless_filter(e, width, height)});
    for (const char* a : e.type->codecs) e.part_args.push_back(a);
    e.part_args.insert(e.part_args.end(), {"-keyint_min", key, "-f", e.type->muxer});
    // ZMBV codes on one thread: half the processors, each coding a part.
    const int jobs = std::clamp(static_cast<int>(std::thread::hardware_concurrency()) / 2, 1, MAX_PART_JOBS);
    e.in_parts = true;
    note_progress(e.watch);
    e.audio_writer = std::thread(audio_loop);
    for (int j = 0; j < jobs; ++j) e.part_coders.emplace_back(part_loop, j);
    return true;
}

// Removes the parts folder and what is in it.
void remove_parts(Encoder& e) {
    remove_parts_files(e.parts_fd, static_cast<int>(e.part_frames.size()), e.parts_dir.c_str());
    abandon.parts_fd.store(-1);  // a signal from here on has nothing left to remove
    ::close(e.parts_fd);
    e.parts_fd = -1;
}

// The last line of ffmpeg's messages that says something, with the temporary name replaced by
// the user's.
std::string last_message(const Encoder& e) {
    std::string log = e.log;
    for (const std::string& name : {"file:" + e.temp, e.temp})
        for (size_t at; !e.temp.empty() && (at = log.find(name)) != std::string::npos;) log.replace(at, name.size(), e.output);
    while (!log.empty() && (log.back() == '\n' || log.back() == '\r' || log.back() == ' ')) log.pop_back();
    size_t nl = log.find_last_of("\r\n");
    return nl == std::string::npos ? log : log.substr(nl + 1);
}

// Where the recording goes for the user's `path`: the file itself, or for a symbolic link the
// file it names (followed to the end, a missing file included: it is made there). False, with
// why not, when that is not a regular file that may be written.
bool resolve_destination(const std::string& path, std::string* target, std::string* why) {
    std::string p = path;
    for (int links = 0;; ++links) {
        struct stat st;
        if (::lstat(p.c_str(), &st) != 0) break;  // a new file (its folder is looked at next)
        if (S_ISLNK(st.st_mode)) {
            if (links == 40) {
                *why = "is a loop of symbolic links";
                return false;
            }
            char to[4096];
            ssize_t n = ::readlink(p.c_str(), to, sizeof to - 1);
            if (n < 0) {
                *why = std::string("is a symbolic link that cannot be read (") + std::strerror(errno) + ")";
                return false;
            }
            p = to[0] == '/' ? std::string(to, n) : folder_of(p) + "/" + std::string(to, n);
            continue;
        }
        const std::string is = links > 0 ? "is a symbolic link to '" + p + "', " : "is ";
        const char* kind = S_ISDIR(st.st_mode)    ? "a directory"
                           : S_ISFIFO(st.st_mode) ? "a FIFO, not a regular file"
                           : S_ISSOCK(st.st_mode) ? "a socket, not a regular file"
                           : !S_ISREG(st.st_mode) ? "a device, not a regular file"
                                                  : nullptr;
        if (kind) {
            *why = is + kind;
            return false;
        }
        // A file without any write permission is kept as its owner marked it, even from root.
        if ((st.st_mode & 0222) == 0 || ::faccessat(AT_FDCWD, p.c_str(), W_OK, AT_EACCESS) != 0) {
            *why = is + "a read-only file";
            return false;
        }
        break;
    }
    *target = p;
    return true;
}

// ffmpeg as the PATH finds it, or "".
std::string ffmpeg_path() {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t pos = 0;
    while (pos <= dirs.size()) {
        size_t next = dirs.find(':', pos);
        std::string dir = dirs.substr(pos, next == std::string::npos ? std::string::npos : next - pos);
        struct stat st;
        const std::string program = (dir.empty() ? std::string(".") : dir) + "/ffmpeg";  // "": here
        if (::stat(program.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(program.c_str(), X_OK) == 0)
            return program;
        if (next == std::string::npos) break;
        pos = next + 1;
    }
    return "";
}

double stall_bound() {
    const char* text = std::getenv("LUMO_RECORD_STALL_SECONDS");
    if (!text || !*text) return STALL_SECONDS;
    char* end = nullptr;
    double v = std::strtod(text, &end);
    return *end == 0 && v > 0 && v < 1e6 ? v : STALL_SECONDS;
}

}  // namespace

bool encoder_check_size(const char* output, int width, int height, int hires, std::string* error) {
    const VideoType* type = type_of(output);
    if (!type || !type->lossless) return true;
    int aw, ah;
    even_area_4_3(width, height, &aw, &ah);
    PictureSize sizes[MAX_RECORDED_SIZES];
    const int count = recorded_sizes(hires, sizes);
    for (int i = 0; i < count; ++i)
        if (aw % sizes[i].width != 0 || ah < sizes[i].height) {
            int w, h;
            lossless_size(hires, &w, &h);
            char text[256];
            std::snprintf(text, sizeof text,
                          "--record-size %dx%d cannot hold every picture whole in a lossless video: its 4:3 area "
                          "must be a whole multiple of %d wide and at least %d tall (%dx%d, %dx%d)",
                          width, height, w, h, w, h, 2 * w, 2 * h);
            *error = text;
            return false;
        }
    return true;
}

void encoder_default_size(const char* output, int hires, int* width, int* height) {
    *width = *height = 0;
    const VideoType* type = type_of(output);
    if (!type) return;
    int w, h;
    lossless_size(hires, &w, &h);
    if (type->lossless || w > type->width) {
        *width = w;
        *height = h;
    } else {
        *width = type->width;
        *height = type->height;
    }
}

bool encoder_check_output(const char* output, std::string* error) {
    std::string path = output;
    std::string quoted = "--record '" + path + "'";
    struct stat st;
    std::string why, target;
    if (ffmpeg_path().empty()) {
        *error = "--record needs ffmpeg (Debian package ffmpeg)";
    } else if (path.empty()) {
        *error = "--record needs a file name";
    } else if (path.back() == '/' || (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) {
        *error = quoted + ": is a directory";
    } else if (!type_of(path)) {
        *error = quoted + ": unknown video type (the name must end in .mp4, .mkv or .webm)";
    } else if (!resolve_destination(path, &target, &why)) {
        *error = quoted + ": " + why;
    } else if (!folder_writable(folder_of(target), &why)) {
        *error = quoted + ": the folder '" + folder_of(target) + "' " + why;
    } else {
        return true;
    }
    return false;
}

bool encoder_start(const char* output, int width, int height, PictureScale mode) {
    Encoder& e = E();
    e.output = output;
    e.type = type_of(e.output);
    std::string why;
    const std::string program = ffmpeg_path();
    if (!e.type || !resolve_destination(e.output, &e.target, &why) || program.empty()) {
        std::fprintf(stderr, "lumo: cannot record to %s%s%s\n", e.output.c_str(), why.empty() ? "" : ": ", why.c_str());
        return false;
    }
    e.temp = temporary_beside(e.target);
    e.stall_seconds = stall_bound();
    if (e.temp.size() >= sizeof abandon.temp_path) {
        std::fprintf(stderr, "lumo: cannot record to %s\n", e.output.c_str());
        return false;
    }
    remove_stale_temporaries(folder_of(e.target));
    std::memcpy(abandon.temp_path, e.temp.c_str(), e.temp.size() + 1);
    // The mode a new file gets; locked while this run lives, so that no other run takes it for
    // the leftover of a killed one.
    int fd = ::open(e.temp.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        std::fprintf(stderr, "lumo: cannot write %s (%s)\n", e.output.c_str(), std::strerror(errno));
        return false;
    }
    abandon.temp_made.store(true);
    e.temp_fd = high_fd(fd);
    e.watch.file_fd = e.temp_fd;
    ::flock(e.temp_fd, LOCK_EX | LOCK_NB);
    e.program = program;
    // A write to an ffmpeg that has gone fails (EPIPE) and is named; it does not end lumo.
    ::signal(SIGPIPE, SIG_IGN);
    e.index_w = e.index_h = 0;
    if (e.type->lossless) {
        // Palette indices at the 4:3 area's size, each frame's palette after its pixels.
        even_area_4_3(width, height, &e.index_w, &e.index_h);
        if (e.index_w * e.index_h <= PARTS_MAX_PIXELS) {
            if (start_parts(e, width, height)) return true;
            if (e.parts_fd >= 0) remove_parts(e);
            abandon.temp_made.store(false);
            ::unlink(e.temp.c_str());
            return false;
        }
    }

    char rate[16], audio_rate[16];
    std::snprintf(rate, sizeof rate, "%d", FRAME_RATE);
    std::snprintf(audio_rate, sizeof audio_rate, "%d", AUDIO_RATE);
    std::vector<std::string> args = ffmpeg_args();
    if (e.type->lossless)
        add_indices_input(e, &args);
    else
        args.insert(args.end(), {"-f", "ppm_pipe", "-framerate", rate});
    args.insert(args.end(), {"-thread_queue_size", "64", "-probesize", "32", "-analyzeduration", "0", "-i", "pipe:0",
                             "-f", "s16le", "-ar", audio_rate, "-ac", "2",
                             "-thread_queue_size", "64", "-probesize", "32", "-analyzeduration", "0", "-i", "pipe:3",
                             "-map", "0:v", "-map", "1:a"});
    if (e.type->lossless) {
        args.insert(args.end(), {"-vf", lossless_filter(e, width, height)});
        for (const char* a : LOSSLESS_LARGE_CODECS) args.push_back(a);
    } else {
        args.insert(args.end(), {"-vf", filter_for(width, height, mode)});
        for (const char* a : e.type->codecs) args.push_back(a);
        args.insert(args.end(), {"-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709",
                                 "-color_range", "tv"});
    }
    args.insert(args.end(), {"-f", e.type->muxer, "file:" + e.temp});

    int video[2], audio[2], log[2];
    pid_t pid = -1;
    if (make_pipe(video) && make_pipe(audio) && make_pipe(log)) {
        pid = spawn_ffmpeg(program, args, video[0], audio[0], log[1]);
        ::close(video[0]);
        ::close(audio[0]);
        ::close(log[1]);
    }
    if (pid < 0) {
        std::fprintf(stderr, "lumo: cannot start ffmpeg for --record (%s)\n", std::strerror(errno));
        abandon.temp_made.store(false);
        ::unlink(e.temp.c_str());
        return false;
    }
    e.ffmpeg = pid;
    abandon.ffmpeg.store(pid);
    e.video_fd = video[1];
    e.audio_fd = audio[1];
    e.log_fd = log[0];
    // The writers watch a pipe that does not take more; ffmpeg's ends stay as they were.
    for (int fd : {e.video_fd, e.audio_fd, e.log_fd}) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    note_progress(e.watch);
    e.video_writer = std::thread(video_loop);
    e.audio_writer = std::thread(audio_loop);
    e.log_reader = std::thread(log_loop);
    return true;
}

bool encoder_add_frame(const uint8_t* pixels, int pitch, int width, int height, const uint8_t* palette) {
    Encoder& e = E();
    if (width > MAX_W || height > MAX_H || width <= 0 || height <= 0) pixels = nullptr;
    if (e.write_error.load() != 0) return false;  // the show is being ended
    if (e.in_parts) return add_part_frame(e, pixels, pitch, width, height, palette);
    {
        std::unique_lock<std::mutex> lock(e.mutex);
        // The writer frees a slot as soon as ffmpeg takes a frame; one that takes nothing is
        // found stalled here as well.
        while (e.count == SLOTS && e.write_error.load() == 0) {
            if (e.freed.wait_for(lock, std::chrono::milliseconds(WATCH_MS)) == std::cv_status::timeout &&
                e.count == SLOTS) {
                lock.unlock();
                if (ffmpeg_stalled(e, e.watch)) fail_recording(e, ETIME);
                lock.lock();
            }
        }
        if (e.write_error.load() != 0) return false;
        Slot& s = e.slots[(e.first + e.count) % SLOTS];
        lock.unlock();
        // Only this thread fills slots, and the writer does not touch one until it is counted.
        fill_slot(s, pixels, pitch, width, height, palette);
        lock.lock();
        e.count++;
    }
    e.filled.notify_all();
    return true;
}

void encoder_add_audio(const int16_t* samples, size_t frames) {
    Encoder& e = E();
    {
        std::lock_guard<std::mutex> lock(e.mutex);
        e.audio_queue.insert(e.audio_queue.end(), samples, samples + 2 * frames);
    }
    e.filled.notify_all();
}

bool encoder_failed() { return E().write_error.load() != 0; }

bool encoder_finish(std::string* why) {
    Encoder& e = E();
    {
        std::lock_guard<std::mutex> lock(e.mutex);
        e.closing = true;
        if (!e.parts.empty()) e.parts.back().complete = true;
    }
    e.filled.notify_all();
    std::string ended;
    if (e.in_parts) {
        for (std::thread& t : e.part_coders) t.join();
        e.part_coders.clear();
        e.audio_writer.join();
        if (e.write_error.load() == 0) ended = join_parts(e);
        remove_parts(e);
    } else {
        e.video_writer.join();
        e.audio_writer.join();
        note_progress(e.watch);  // its input has ended: now it has to finish the file
        ended = wait_for_file(e);
        e.log_reader.join();
    }
    const int error = e.write_error.load();
    bool ok = ended.empty() && error == 0;
    if (ok && ::rename(e.temp.c_str(), e.target.c_str()) != 0) {
        ended = std::strerror(errno);
        ok = false;
    }
    if (!ok) ::unlink(e.temp.c_str());
    abandon.temp_made.store(false);  // renamed or removed: nothing is left for a signal to remove
    if (!ok) {
        if (error == ETIME) {
            char text[96];
            std::snprintf(text, sizeof text, "ffmpeg stalled: it took no input and wrote nothing for %g s",
                          e.stalled_for.load());
            *why = text;
        } else {
            *why = last_message(e);
            if (why->empty()) *why = !ended.empty() ? ended : std::strerror(error);
        }
    }
    ::close(e.temp_fd);
    e.temp_fd = -1;
    return ok;
}

// From a signal handler: async-signal-safe calls on constant-initialised state only.
void encoder_abandon() {
    kill_ffmpeg();
    if (abandon.temp_made.load()) ::unlink(abandon.temp_path);
    const int parts = abandon.parts_fd.load();
    if (parts < 0) return;
    // The show may begin a part meanwhile, and a coder make its file: until no more came.
    for (int made = -1; made != abandon.parts_made.load();) {
        made = abandon.parts_made.load();
        remove_parts_files(parts, made, abandon.parts_path);
    }
}
