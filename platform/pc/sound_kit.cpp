// The sound kit on libopenmpt.
//
// Two devices can be found on a host: its audio output, when the machine's options allow it
// (mixed in the host's audio callback, platform/host/audio.h, the timer at 100 interrupts a
// second), and the silent device (the timer at the module's update rate, 2/5 of the tempo, each
// interrupt playing one tick of the module without sound, or mixing it for the recorder's feed).
// Either way the player's position is published in atomics, so the show's thread never waits for
// the mixer.
#include "platform/sound_kit.h"

#include <libopenmpt/libopenmpt.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "platform/host/audio.h"
#include "platform/host/files.h"
#include "platform/pc/machine_state.h"
#include "platform/viewer/viewer.h"

struct KitModule {
    openmpt_module* mod = nullptr;
    std::vector<int> orders;  // pattern of each order entry; markers as 254 ("+++") and 255 ("---")
};

namespace {

constexpr int SILENT_RATE = 8000;  // the silent device renders at a low rate and throws it away
constexpr int AUDIO_RATE = 48000;
constexpr double HOST_TIMER_RATE = 100.0;  // the host device's timer

struct Kit {
    bool initialised = false;
    int device = KIT_NO_SOUND;
    KitDeviceInfo info{"No Sound", "silent mixer", 0, 0, 0};
    char card_type[128] = "";
    bool audio = false;  // the host's audio output is open

    std::mutex mutex;  // the module, between the mixer and the kit's calls
    KitModule* playing = nullptr;
    std::atomic<int> volume{64};
    std::atomic<int> pending_position{-1};
    std::atomic<int> position{0}, pattern{0}, row{0}, tempo{125}, speed{6};
    std::atomic<bool> ended{false};
    std::atomic<bool> output_held{false};
    double tick_carry = 0;
    std::vector<float> scratch;
    std::string error_file;  // what the last failed load names, for the error report
    std::vector<KitModule*> loaded;  // not yet freed
    int device_before = -1;  // the device of the run before a reset, found again without asking
};

Kit& K() {
    static Kit* k = new Kit;
    return *k;
}

const KitDeviceInfo DEVICES[KIT_DEVICE_COUNT] = {
    {"Gravis Ultrasound", "", 0, 0, 0},
    {"Gravis UltraSound Mixing", "", 0, 0, 0},
    {"Pro Audio Spectrum series", "", 0, 0, 0},
    {"Windows Sound System", "", 0, 0, 0},
    {"Host audio output", "", 0, 0, 0},
    {"No Sound", "silent mixer", 0, 0, 0},
};

bool is_marker(int pattern) { return pattern >= 254; }

// Called with the mutex held: applies a position request and publishes where the player is.
void apply_pending(Kit& k) {
    int p = k.pending_position.exchange(-1);
    if (p >= 0 && k.playing) {
        openmpt_module_set_position_order_row(k.playing->mod, p, 0);
        k.ended = false;
    }
}

void publish(Kit& k) {
    openmpt_module* mod = k.playing->mod;
    k.position = openmpt_module_get_current_order(mod);
    k.pattern = openmpt_module_get_current_pattern(mod);
    k.row = openmpt_module_get_current_row(mod);
    k.speed = openmpt_module_get_current_speed(mod);
    int t = static_cast<int>(std::lround(static_cast<double>(openmpt_module_get_current_tempo(mod))));
    k.tempo = t > 0 ? t : 125;
}

// Mixes up to `frames` stereo frames at the master volume (the mutex held); returns how many the
// module still had.
size_t mix_stereo(Kit& k, float* out, size_t frames) {
    size_t done = 0;
    while (!k.ended && done < frames) {
        size_t n = openmpt_module_read_interleaved_float_stereo(k.playing->mod, AUDIO_RATE, frames - done, out + 2 * done);
        if (n == 0) k.ended = true;
        done += n;
    }
    float gain = static_cast<float>(k.volume.load()) / 64.0f;
    for (size_t i = 0; i < done * 2; ++i) {
        float v = out[i] * gain;
        out[i] = v > 1.0f ? 1.0f : (v < -1.0f ? -1.0f : v);
    }
    return done;
}

// The silent device's timer handler: one tick of the module per interrupt, then the tick rate
// follows the tempo.
void silent_timer() {
    Kit& k = K();
    {
        std::lock_guard<std::mutex> lock(k.mutex);
        if (k.playing && !k.ended) {
            apply_pending(k);
            double rate = k.tempo * 2.0 / 5.0;
            // In a run that records a video the tick is mixed for it, in step with the virtual
            // clock (also before the recording starts at --from, so that the music is where the
            // same run from the start has it).
            bool record = vpc::recording_wants_sound();
            int sample_rate = record ? AUDIO_RATE : SILENT_RATE;
            double frames = sample_rate / rate + k.tick_carry;
            size_t n = static_cast<size_t>(frames);
            k.tick_carry = frames - static_cast<double>(n);
            if (k.scratch.size() < 2 * n) k.scratch.resize(2 * n);
            if (record) {
                size_t got = n > 0 ? mix_stereo(k, k.scratch.data(), n) : 0;
                if (got < n) std::memset(k.scratch.data() + 2 * got, 0, (n - got) * 2 * sizeof(float));
                if (vpc::recording_active()) vpc::recording_add_audio(k.scratch.data(), n);
            } else if (n > 0 && openmpt_module_read_float_mono(k.playing->mod, SILENT_RATE, n, k.scratch.data()) == 0) {
                k.ended = true;
            }
            int old_tempo = k.tempo;
            publish(k);
            if (k.tempo != old_tempo) machine_set_timer_rate(k.tempo * 2.0 / 5.0);
        }
    }
    outportb(0x20, 0x20);
}

// The host device's timer handler: the mixer runs in the audio callback, the timer only ticks.
// While the output is held each tick moves the music on by its length, without a sound.
void audio_timer() {
    Kit& k = K();
    if (k.output_held.load()) {
        std::lock_guard<std::mutex> lock(k.mutex);
        if (k.playing && !k.ended) {
            apply_pending(k);
            double frames = SILENT_RATE / HOST_TIMER_RATE + k.tick_carry;
            size_t n = static_cast<size_t>(frames);
            k.tick_carry = frames - static_cast<double>(n);
            if (k.scratch.size() < n) k.scratch.resize(n);
            if (n > 0 && openmpt_module_read_float_mono(k.playing->mod, SILENT_RATE, n, k.scratch.data()) == 0)
                k.ended = true;
            publish(k);
        }
    }
    outportb(0x20, 0x20);
}

bool open_host_audio(Kit& k) {
    if (!machine_options().host_audio) return false;
    const char* device = machine_options().audio_device;
    k.audio = host_audio_open(device, k.card_type, sizeof k.card_type);
    static bool told = false;
    if (!k.audio && device && !told) {
        // Named once: the show then plays without its sound, as on a host without an output.
        told = true;
        const std::string line = std::string("lumo: the audio output '") + device +
                                 "' cannot be opened (lumo --list-audio-devices names them)\n";
        console_error(line.c_str());
    }
    return k.audio;
}

void load_orders(KitModule* m) {
    int n = openmpt_module_get_num_orders(m->mod);
    for (int i = 0; i < n; ++i) {
        int p = openmpt_module_get_order_pattern(m->mod, i);
        m->orders.push_back(p == 0xFFFE ? 254 : (p >= 0xFFFF || p < 0 ? 255 : p));
    }
}

void log_nothing(const char*, void*) {}

// The largest file an S3M module can be. After the 96-byte header come the order list and the
// instrument and pattern parapointers (at most 65535 + 2 × 2 × 65535 bytes); instruments and
// patterns begin at 16-bit paragraph pointers (below 65535 × 16 = 1048560, a pattern's packed
// data at most 65535 bytes after its length word). Sample data begins at a 24-bit paragraph
// pointer, at most (2^24 - 1) × 16 = 268435440, and its 32-bit length counts frames, of which the
// player takes at most 2^28 from a sample (a longer one is cut there), each at most 4 bytes (16
// bits, stereo): 1073741824 bytes. No byte past 268435440 + 1073741824 = 1342177264 belongs to
// an S3M that the kit plays.
constexpr uint64_t S3M_MAX_BYTES = 0xFFFFFFull * 16 + (1ull << 28) * 4;

// The largest file of the format that the letter names (the S3M bound; the other formats are
// bounded by the file's size and the memory only).
uint64_t module_bound(const char* ext) { return std::strcmp(ext, "s3m") == 0 ? S3M_MAX_BYTES : UINT64_MAX; }

// Reads the whole module into `bytes`. A file larger than `bound` is refused before anything is
// read (KIT_ERR_BAD_MODULE), also when its size cannot be known beforehand and it grows past the
// bound while it is read; a read that fails or finds no memory is KIT_ERR_FILE_READ with its
// reason in *error.
int read_module(FILE* f, uint64_t bound, std::vector<uint8_t>& bytes, int* error) {
    *error = 0;
    const uint64_t size = host_file_size(f);
    if (size > bound) return KIT_ERR_BAD_MODULE;
    try {
        bytes.reserve(static_cast<size_t>(size));
        uint8_t buffer[65536];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
            if (bytes.size() + n > bound) return KIT_ERR_BAD_MODULE;
            bytes.insert(bytes.end(), buffer, buffer + n);
        }
    } catch (const std::bad_alloc&) {
        *error = ENOMEM;
        return KIT_ERR_FILE_READ;
    }
    if (std::ferror(f)) {
        *error = errno ? errno : EIO;
        return KIT_ERR_FILE_READ;
    }
    return KIT_OK;
}

// The module file of a failed load as the error report names it: the file as the show asked
// for it, the data folder that a relative name is looked up in, and the system's reason.
int file_error(Kit& k, int code, const char* path, int error) {
    const char* dir = machine_options().data_dir;
    const bool relative = path[0] != '/';
    const char* reason = error == EINVAL ? "not a regular file" : error ? std::strerror(error) : nullptr;
    char text[8192];
    std::snprintf(text, sizeof text, " %s%s%s%s%s%s", path, relative ? " in the data folder " : "",
                  relative ? (dir && *dir ? dir : ".") : "", reason ? " (" : "", reason ? reason : "", reason ? ")" : "");
    k.error_file = text;
    return code;
}

}  // namespace

void kit_set_defaults() {
    Kit& k = K();
    k.device = KIT_NO_SOUND;
    k.volume = 64;
}

int kit_detect_device(int* device) {
    Kit& k = K();
    if (k.device_before == KIT_NO_SOUND) {
        *device = KIT_NO_SOUND;
        return KIT_OK;
    }
    if (!k.audio) open_host_audio(k);
    *device = k.audio ? KIT_HOST_AUDIO : KIT_NO_SOUND;
    return KIT_OK;
}

int kit_configure(int* device) {
    if (!host_input_is_terminal() || !machine_options().host_audio) return 0;
    std::printf("\nSound set-up\n  1  %s\n  2  %s\nChoose a device (Enter or q cancels): ", DEVICES[KIT_HOST_AUDIO].name,
                DEVICES[KIT_NO_SOUND].name);
    std::fflush(stdout);
    char line[32];
    if (!std::fgets(line, sizeof line, stdin)) return 0;
    if (line[0] == '1') {
        Kit& k = K();
        if (!k.audio && !open_host_audio(k)) {
            std::printf("The host audio output cannot be opened.\n");
            return 0;
        }
        *device = KIT_HOST_AUDIO;
        return 1;
    }
    if (line[0] == '2') {
        *device = KIT_NO_SOUND;
        return 1;
    }
    return 0;
}

int kit_init(int device) {
    Kit& k = K();
    if (device == KIT_HOST_AUDIO && !k.audio && !open_host_audio(k)) return KIT_ERR_DEVICE_INIT;
    if (device != KIT_HOST_AUDIO && k.audio) {
        host_audio_close();
        k.audio = false;
    }
    if (device != KIT_HOST_AUDIO) device = KIT_NO_SOUND;
    k.device = device;
    k.info = DEVICES[device];
    if (device == KIT_HOST_AUDIO) k.info.card_type = k.card_type;
    InterruptHandler handler = device == KIT_HOST_AUDIO ? audio_timer : silent_timer;
    machine_set_kit_timer_handler(handler);
    dos_set_vect(8, handler);
    machine_set_timer_rate(device == KIT_HOST_AUDIO ? HOST_TIMER_RATE : 50.0);
    k.initialised = true;
    return KIT_OK;
}

int kit_device() { return K().device; }
const KitDeviceInfo& kit_device_info() { return K().info; }

int kit_load_module(const char* path, char format_letter, KitModule** module) {
    Kit& k = K();
    *module = nullptr;
    if (!k.initialised) return KIT_ERR_NOT_INITIALISED;
    const char* ext;
    switch (format_letter) {
        case 'X': case 'x': ext = "xm"; break;
        case 'S': case 's': ext = "s3m"; break;
        case 'M': case 'm': ext = "mod"; break;
        default: return KIT_ERR_BAD_FORMAT;
    }
    k.error_file.clear();
    errno = 0;
    FILE* f = dos_fopen(path, "rb");
    if (!f) return file_error(k, KIT_ERR_FILE_OPEN, path, errno);
    std::vector<uint8_t> bytes;
    int read_error;
    const int read = read_module(f, module_bound(ext), bytes, &read_error);
    std::fclose(f);
    if (read != KIT_OK) return file_error(k, read, path, read_error);
    openmpt_module* mod = openmpt_module_create_from_memory2(bytes.data(), bytes.size(), log_nothing, nullptr,
                                                             nullptr, nullptr, nullptr, nullptr, nullptr);
    if (!mod) return file_error(k, KIT_ERR_BAD_MODULE, path, 0);
    // The loader that the letter names takes only a file of its own format.
    const char* actual = openmpt_module_get_metadata(mod, "type");
    bool matches = actual && std::strcmp(actual, ext) == 0;
    openmpt_free_string(actual);
    if (!matches) {
        openmpt_module_destroy(mod);
        return file_error(k, KIT_ERR_BAD_MODULE, path, 0);
    }
    KitModule* m = new KitModule;
    m->mod = mod;
    load_orders(m);
    k.loaded.push_back(m);
    *module = m;
    return KIT_OK;
}

int kit_play_module(KitModule* module) {
    Kit& k = K();
    if (!module) return KIT_ERR_NO_MODULE;
    {
        std::lock_guard<std::mutex> lock(k.mutex);
        k.playing = module;
        k.ended = false;
        k.tick_carry = 0;
        k.pending_position = -1;
        publish(k);
    }
    if (k.device == KIT_HOST_AUDIO)
        host_audio_pause(k.output_held.load());
    else
        machine_set_timer_rate(k.tempo * 2.0 / 5.0);
    return KIT_OK;
}

void kit_hold_output(bool held) {
    Kit& k = K();
    k.output_held.store(held);
    if (k.device == KIT_HOST_AUDIO && k.audio && k.playing) host_audio_pause(held);
}

int kit_set_master_volume(int volume) {
    K().volume = volume < 0 ? 0 : (volume > 64 ? 64 : volume);
    return KIT_OK;
}

int kit_get_info(KitPlayerInfo* info) {
    Kit& k = K();
    if (!k.initialised) return KIT_ERR_NOT_INITIALISED;
    info->position = k.position;
    info->pattern = k.pattern;
    info->row = k.row;
    info->tempo = k.tempo;
    info->speed = k.speed;
    return KIT_OK;
}

int kit_set_position(int position) {
    Kit& k = K();
    KitModule* m = k.playing;
    if (!m) return KIT_ERR_NO_MODULE;
    int n = static_cast<int>(m->orders.size());
    if (n == 0) return KIT_OK;
    int pending = k.pending_position.load();
    int from = pending >= 0 ? pending : k.position.load();
    int step = position < from ? -1 : 1;
    int p = position;
    while (p >= 0 && p < n && is_marker(m->orders[p])) p += step;
    if (p < 0 || p >= n) {  // nothing playable that way: look the other way
        p = position;
        while (p >= 0 && p < n && is_marker(m->orders[p])) p -= step;
    }
    if (p < 0 || p >= n) return KIT_OK;
    k.pending_position = p;
    k.position = p;  // read back at once, as the player would report it
    k.row = 0;
    return KIT_OK;
}

int kit_song_length(KitModule* module, int* length) {
    if (!module) return KIT_ERR_NO_MODULE;
    *length = static_cast<int>(module->orders.size());
    return KIT_OK;
}

int kit_stop_module(KitModule* module) {
    Kit& k = K();
    if (!module) return KIT_ERR_NO_MODULE;
    if (k.audio) host_audio_pause(true);
    std::lock_guard<std::mutex> lock(k.mutex);
    if (k.playing == module) k.playing = nullptr;
    return KIT_OK;
}

int kit_free_module(KitModule* module) {
    Kit& k = K();
    if (!module) return KIT_ERR_NO_MODULE;
    std::lock_guard<std::mutex> lock(k.mutex);
    if (k.playing == module) k.playing = nullptr;
    k.loaded.erase(std::remove(k.loaded.begin(), k.loaded.end(), module), k.loaded.end());
    openmpt_module_destroy(module->mod);
    delete module;
    return KIT_OK;
}

void kit_reset() {
    Kit& k = K();
    if (k.initialised) k.device_before = k.device;
    {
        std::lock_guard<std::mutex> lock(k.mutex);
        k.playing = nullptr;
        for (KitModule* m : k.loaded) {
            openmpt_module_destroy(m->mod);
            delete m;
        }
        k.loaded.clear();
    }
    if (k.audio) host_audio_pause(true);
    k.initialised = false;
    k.device = KIT_NO_SOUND;
    k.info = KitDeviceInfo{"No Sound", "silent mixer", 0, 0, 0};
    k.volume = 64;
    k.pending_position = -1;
    k.position = 0;
    k.pattern = 0;
    k.row = 0;
    k.tempo = 125;
    k.speed = 6;
    k.ended = false;
    k.tick_carry = 0;
    k.error_file.clear();
}

int kit_close() {
    Kit& k = K();
    if (!k.initialised) return KIT_OK;
    k.initialised = false;
    machine_set_timer_rate(0);
    if (k.audio) {
        host_audio_close();
        k.audio = false;
    }
    return KIT_OK;
}

const char* kit_error_message(int code) {
    switch (code) {
        case KIT_OK: return "OK";
        case KIT_ERR_NO_DEVICE: return "No sound device found";
        case KIT_ERR_FILE_OPEN: return "Unable to open file";
        case KIT_ERR_FILE_READ: return "Unable to read file";
        case KIT_ERR_BAD_MODULE: return "Invalid module file";
        case KIT_ERR_NOT_INITIALISED: return "Sound system not initialised";
        case KIT_ERR_NO_MODULE: return "No module";
        case KIT_ERR_BAD_FORMAT: return "Unknown module format";
        case KIT_ERR_DEVICE_INIT: return "Unable to initialise the sound device";
        default: return "Undefined error";
    }
}

void kit_render_stereo(float* out, size_t frames) {
    Kit& k = K();
    std::memset(out, 0, frames * 2 * sizeof(float));
    std::unique_lock<std::mutex> lock(k.mutex, std::try_to_lock);
    if (!lock.owns_lock() || !k.playing) return;
    apply_pending(k);
    mix_stereo(k, out, frames);
    publish(k);
}

void kit_error(int code) {
    Kit& k = K();
    kit_close();
    const bool names_file = code == KIT_ERR_FILE_OPEN || code == KIT_ERR_FILE_READ || code == KIT_ERR_BAD_MODULE;
    std::fprintf(stderr, "MIDAS Error: %s%s\n", kit_error_message(code), names_file ? k.error_file.c_str() : "");
    dos_exit(255);
}

// The host's outputs by name, which --audio-device chooses from.
bool machine_audio_devices(std::vector<std::string>* names) { return host_audio_devices(names); }
