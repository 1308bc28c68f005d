// What the parts of the virtual PC tell each other; the show never includes this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

#include "platform/pc.h"

// The sound kit's own timer handler, so that the machine can tell it from the show's.
void machine_set_kit_timer_handler(InterruptHandler handler);

// The sound kit's output on the host's audio device is held (the seek of --from, the viewer's
// pause) or goes on; while held, the timer's ticks move the music on without a sound.
void kit_hold_output(bool held);

// F12: the picture the window shows (RGB at the show's own size) as lumo-YYYYMMDD-HHMMSS-mmm.png
// in the current directory, whole or not at all; prints its name, or says on stderr why not.
void take_snapshot(const uint8_t* rgb, int width, int height);
bool save_snapshot(const uint8_t* rgb, int width, int height, std::string* name, std::string* error);
std::string snapshot_name(const struct timespec& wall_clock);
// A file the user asked for could not be written: the program then does not end with status 0.
void note_lost_file();
bool machine_lost_a_file();

// The viewer's pause (Pause or F9 in the window): the machine's clock stands still, and with it
// the show, its timer, the music and the picture; `.` steps one refresh. The show sees no key.
void machine_toggle_pause();
void machine_step_refresh();
// Whether the machine stands still, and the show time at which it does.
bool machine_paused(double* show_time);

// The host display (an SDL2 window on its own thread), when there is one.
enum class DisplayOpen {
    OPENED,
    NO_DISPLAY,  // SDL finds no display of the host (or only drivers that show nothing)
    FAILED,      // the video driver the user named in SDL_VIDEODRIVER cannot be opened
};
DisplayOpen display_start(bool fullscreen);
void display_stop();
void display_wake();  // something other than a picture changed (the title)
void display_set_mode(int width, int height);  // 0 × 0: text mode, no window
void display_post_frame(const uint8_t* rgb, int width, int height);
bool display_running();

// The host's audio output (SDL2 natively, Web Audio in a browser): it pulls 48000 Hz stereo
// floats from kit_render_stereo. Open gives a line that names it for the kit's status line.
bool host_audio_open(char* description, size_t size);
void host_audio_pause(bool paused);
void host_audio_close();

// The video BIOS tells the CRT what to scan out (null surface: text mode, no picture).
void machine_set_video_mode(int mode, const uint8_t* surface, int width, int height, int pitch);
uint8_t* machine_dac_entries();

// Video capture (--record), on the virtual clock: one frame per refresh, the music in step.
bool ffmpeg_available();
// Whether a recording can be written to `output` (its type, its folder); else why not.
bool recorder_check_output(const char* output, std::string* error);
// Starts ffmpeg; `show_length` (seconds, 0 if unknown) is for the estimate of the time left.
bool recorder_start(const char* output, double show_length);
bool recorder_active();
// One refresh: palette indices (rows of `pitch` bytes) through the DAC; null: a black frame.
void recorder_add_frame(const uint8_t* pixels, int pitch, int width, int height, const uint8_t* dac);
void recorder_add_audio(const float* stereo, size_t frames);  // 48000 Hz, from the machine's now on
// Finishes the file with what was recorded: true when it is written under its name; false after
// saying on stderr why not.
bool recorder_finish();
// Removes the progress line from the terminal before other output.
void recorder_clear_progress();
// From a signal handler, when the user will not wait: ends ffmpeg, removes the temporary file.
void recorder_abandon();

// Host files. Whether new files can be made in `folder`; else why not ("does not exist", "is not
// a folder", "cannot be written (…)").
bool folder_writable(const std::string& folder, std::string* why);
// The name a file is written under before it is renamed to `path`: hidden, in the same folder,
// naming this process, and never longer than the folder's longest name, whatever `path` is.
std::string temporary_beside(const std::string& path);
// The process that named a file `name` (in a folder) with temporary_beside, or 0 if no process did.
int temporary_owner(const std::string& name);

// While one exists, standard error goes nowhere: the host's audio and video libraries talk there
// when they find no card or display, which is no news to the user.
struct QuietStderr {
    int saved = -1;
    QuietStderr();
    ~QuietStderr();
    void end();  // standard error back now, before the end of the scope
};
