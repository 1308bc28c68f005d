// The show's link to the sound kit.
#include "show/music.h"

#include <cstring>
#include <cstdio>

#include "platform/sound_kit.h"

// Plays one module through the sound kit. start_music settles the device and loads the module that
// song_length and stop_music then use, and poll_music copies the kit's position and row into
// globals.
KitModule* music_module = nullptr;
int32_t music_volume = 32;
int32_t song_position = 0;
int32_t song_row = 0;

namespace {
int chosen_device = KIT_NO_SOUND;

void check(int error) {
    if (error != KIT_OK) kit_error(error);
}
}  // namespace

void start_music(const char* file_name, char format_letter) {
    kit_set_defaults();
    int device;
    check(kit_detect_device(&device));
    // Devices 0 and 4 are taken as detected; for others kit_configure gets the number by address,
    // and a zero result brings a second detection.
    if (device != 0 && device != 4) {
        if (!kit_configure(&device)) check(kit_detect_device(&device));
    }
    check(kit_init(device));
    chosen_device = kit_device();
    const KitDeviceInfo& info = kit_device_info();
    std::printf("\nUsing %s\n%s, using port %X, IRQ %i and DMA %i\n", info.name, info.card_type, info.port, info.irq,
                info.dma);
    std::fflush(stdout);
    check(kit_load_module(file_name, format_letter, &music_module));
    check(kit_play_module(music_module));
}

// music_volume is left unchanged, so the closing fade can scale from it: 50 ticks into 100, 32 -
// 50 * 32 / 100 gives 16.
void set_music_volume(int32_t volume) { kit_set_master_volume(volume); }

void poll_music() {
    KitPlayerInfo info;
    check(kit_get_info(&info));
    song_position = info.position;
    song_row = info.row;
}

void set_song_position(int32_t position) { check(kit_set_position(position)); }

int32_t song_length() {
    int length = 0;
    check(kit_song_length(music_module, &length));
    return length;
}

void stop_music() {
    if (music_module) {
        kit_stop_module(music_module);
        check(kit_free_module(music_module));
        // Nulled so that a second call skips the stop and the free.
        music_module = nullptr;
    }
    kit_close();
}

int music_device() { return chosen_device; }

void reset_music_state() {
    music_module = nullptr;
    music_volume = 32;
    song_position = 0;
    song_row = 0;
    chosen_device = KIT_NO_SOUND;
}
