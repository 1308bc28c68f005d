// The sound kit as the show calls it (platform/pc/sound_kit.cpp): module playback on libopenmpt,
// owning the timer interrupt as a DOS sound system does. It finds a device (the host's audio
// output, when the run allows one, or the silent one, which is always there), offers its set-up
// on a terminal, loads a module and plays it, and reports where the player is. Every call
// returns 0 or an error code for kit_error_message.
#pragma once

#include <cstdint>

struct KitModule;

constexpr int KIT_DEVICE_COUNT = 6;
constexpr int KIT_HARDWARE_MIXER = 0;  // mixes in hardware; never found on a host
constexpr int KIT_HOST_AUDIO = 4;      // the host's audio output, mixed in software
constexpr int KIT_NO_SOUND = 5;        // always found

struct KitDeviceInfo {
    const char* name;
    const char* card_type;
    unsigned port;
    int irq, dma;
};

struct KitPlayerInfo {
    int position;  // order position
    int pattern;
    int row;
    int tempo;
    int speed;
};

enum KitError {
    KIT_OK = 0,
    KIT_ERR_NO_DEVICE = 1,
    KIT_ERR_FILE_OPEN = 2,
    KIT_ERR_FILE_READ = 3,
    KIT_ERR_BAD_MODULE = 4,
    KIT_ERR_NOT_INITIALISED = 5,
    KIT_ERR_NO_MODULE = 6,
    KIT_ERR_BAD_FORMAT = 7,
    KIT_ERR_DEVICE_INIT = 8,
};

void kit_set_defaults();
int kit_detect_device(int* device);
// The interactive configuration in the terminal: returns 1 with a chosen device, 0 when the
// user cancelled it (or standard input is not a terminal).
int kit_configure(int* device);
int kit_init(int device);
int kit_device();
const KitDeviceInfo& kit_device_info();
// Format letters: 'X'/'x' XM, 'S'/'s' S3M, 'M'/'m' MOD.
int kit_load_module(const char* path, char format_letter, KitModule** module);
int kit_play_module(KitModule* module);
int kit_set_master_volume(int volume);  // 0..64
int kit_get_info(KitPlayerInfo* info);
// Plays on from row 0 of that order entry; marker entries are skipped in the direction of the
// move.
int kit_set_position(int position);
int kit_song_length(KitModule* module, int* length);
int kit_stop_module(KitModule* module);
int kit_free_module(KitModule* module);
int kit_close();
const char* kit_error_message(int code);
// Closes the kit, writes "MIDAS Error: " and the message to stderr, ends with status 255. A
// failed module load adds the file, the data folder it was looked up in and the reason.
[[noreturn]] void kit_error(int code);
