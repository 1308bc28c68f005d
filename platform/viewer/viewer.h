// What the person watching controls, as the machine calls it: the viewer's commands (pause and
// step, the seeks, the volume, the on-screen display), the seek of --from, the screenshots of
// --shot-at and the recorder's feed of --record. (What the hosts hand over is in
// platform/machine.h, what they draw of the viewer in osd.h, F12's picture in
// window_picture.h.) None of it is seen by the show. Only the machine's own files include this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/pc/machine_state.h"

namespace vpc {

// ---- the viewer's commands (commands.cpp) ------------------------------------------------
// Takes the commands that the host posted and those of --keys that fell due; true if one of them
// moved or stopped the clock.
bool viewer_take_commands();
// The machine time of the next command of --keys (NEVER: none, or none before a seek's end).
Nanos viewer_next_due();
// A viewer command of --keys by its name ("pause", "seek+5"); false if the name is none.
bool parse_viewer_command(const std::string& name, int* command, double* argument);
// The viewer's volume and mute onto the host's output.
void viewer_apply_volume();
// Where the show stands, for the on-screen display and the title: now, and once a refresh; not
// while a seek runs (it tells where the seek ended, when it has).
void viewer_publish();
void viewer_publish_refresh(Nanos now);

// ---- the pause and step (pause.cpp) -------------------------------------------------------
void pause_toggle();
// The clock stands where it is now (the sound kit's output is the caller's to hold).
void pause_here();
// While paused: one refresh on.
void pause_step();
// The pause as the host shows it (the title, the on-screen display).
void pause_publish();
// While paused, the clock moves only through a step: sleeps until the viewer goes on, asks for a
// step (the clock then stands at the step's end, or at t if that comes first) or presses a key.
void pause_pass_until(Nanos t);

// ---- the seeks (seek.cpp) ----------------------------------------------------------------
// Starting the show at a later moment (--from), and the viewer's seeks: the machine runs the show
// on the virtual clock, showing and sounding nothing, up to that moment, then goes on as the run
// was asked to (a window in real time with sound, or the virtual clock). A seek back runs the
// show again from its start, up to the moment.

// Checks a --from value against the show's parts; false with a message in `error`.
bool parse_from(const char* text, const MachineOptions& options, std::string* error);
// Arms the seek at machine_start when --from was given; false when there is nothing to seek.
bool seek_start(const MachineOptions& options);
// While this is true nothing is shown or recorded and the clock is the virtual one.
bool seeking();
// The virtual clock never steps past this (NEVER when nothing is sought by time).
Nanos seek_limit();
// Called whenever virtual time has moved: ends the seek once its moment has come.
void seek_poll(Nanos now);

// The viewer's seeks, from where the show stands: by seconds, to the part before or after, to
// the start; while paused, one refresh back. A seek while paused stays paused at the moment.
void seek_by(double seconds);
void seek_part_previous();
void seek_part_next();
void seek_to_start();
void seek_refresh_back();
// The pause asked for while a seek runs: it holds at the seek's end.
void seek_toggle_pause_at_end();
// The show time the viewer stands at (the moment of a seek under way), in seconds; negative
// before the show's clock started.
double viewer_show_time();
// The part of the show that plays now (the machine counts the screen's clears in every run).
int current_part();

// At a halt or a present: leaves the show's stack when a seek back was taken.
void restart_if_asked();
// The machine's part of machine_show_again (which then resets the show's own state): the
// devices reset, the keys before the seek back's moment to come again, the seek to its target
// armed.
void restart_show();
// At the show's end (status): with --loop, a show that ended by itself (with status 0, sent no
// Esc, no signal or lost display asked for one) is left and runs again from its start, as a seek
// back to the start takes it; otherwise this returns.
void loop_if_asked(int status);

// The show cleared the whole screen: a part of the show may begin.
void seek_note_screen_cleared(Nanos now);
// The clock is to go from `now` to the event at `next` (a refresh's start or its retrace's): the
// same event a stretch of refreshes later when the show may skip their frames, else `next`.
Nanos seek_stretch(Nanos now, Nanos next);
// The show ends (status): the screenshots that a seek passed are reported; before the sought
// moment, a usage error for --from unless the user stopped it, the show's end for the viewer's.
void seek_show_ended(int status);

// Console output of the show during the seek waits for its end.
bool seek_hold_console(const char* text);
// Screenshots must come at or after a --from given in seconds.
bool shots_after_from(const char* from, const std::vector<Shot>& shots, std::string* error);
// What the seek asks of the VGA: the display shows the screen from now on (vga.cpp).
void vga_show_on_display();

// ---- the end of the run: --to and --length (run_end.cpp) ----------------------------------
// Checks their values, and against a --from in seconds that the end is after it and that no
// screenshot comes after the end; false with a message in `error`.
bool parse_run_end(const MachineOptions& options, const std::vector<Shot>& shots, std::string* error);
// The run starts at show time `start` (0, or where the seek of --from ended): the Esc that ends
// it is put among the scripted keys. Ends the program with status 2 when --to is not after it.
void run_end_arm(Nanos start);

// ---- the screenshots of --shot-at (shots.cpp) ---------------------------------------------
bool parse_shots(const char* text, std::vector<Shot>* out, std::string* error);
// --shot-scale N: a whole number from 1 to 8; false with a message.
bool parse_shot_scale(const char* text, int* scale, std::string* error);
// Whether the screenshots can be written into `shot_dir` (null: the current folder): it is a
// folder that takes new files, and no two times give one file name.
bool check_shot_files(const char* shot_dir, const std::vector<Shot>& shots, std::string* error);
// Where a screenshot goes: in `dir` (the run's: --shot-dir, else "."), under its name.
std::string shot_path(const std::string& dir, const Shot& shot);
// At the end of the program: says on stderr which screenshots no run took (the show ended
// first, or a seek went past them and none brought them again); false if any was not written.
bool report_untaken_shots();
// A seek to show time `moment`: the screenshots from there on are to come (again, after a seek
// back); those that a seek on passes are marked passed.
void skip_shots_to(Nanos moment);
// Writes the screenshots that fall due by machine time `now`.
void write_due_shots(Nanos now);
Nanos next_shot_time();  // machine time; NEVER if none

// ---- the on-screen display's model (osd.cpp) ----------------------------------------------
// What the host draws of the viewer (osd.h), as the machine tells it on the show's thread.
void osd_set_show(const MachineOptions& options);
// Where the show stands: show time in seconds (negative: not started), the part, the states.
void osd_publish(double show_time, int part, bool paused, bool recording);
void osd_publish_volume(int volume, bool muted);
// A viewer key or a seek: the display shows (and fades out after a while).
void osd_show(bool volume_key);
void osd_toggle_hold();
void osd_toggle_help();

// ---- the recorder's feed of --record (recording.cpp) --------------------------------------
// --record-size WxH for a recording to `output` at hires factor `hires`: even numbers from 16 to
// 8192 that the video type takes (0 × 0 when not given: encoder_default_size's); false with a
// message. Either of width and height may be null.
bool parse_record_size(const char* output, const char* text, int hires, int* width, int* height, std::string* error);
// Starts the recording where the show stands (at the start, or where the seek of --from ends);
// ends the program with status 2 when it cannot.
void recording_begin();
// A recording is asked for: the sound kit mixes the music for it from the start, also before the
// recording begins at --from, so that the music is where the same run from the start has it.
bool recording_wants_sound();
bool recording_active();
// One refresh: palette indices (rows of `pitch` bytes) and their colours (RGB, eight bits a
// channel); null: a black frame.
void recording_add_frame(const uint8_t* pixels, int pitch, int width, int height, const uint8_t* palette);
// The sound of a timer tick, mixed at 48000 Hz: stereo floats, from the machine's now on.
void recording_add_audio(const float* stereo, size_t frames);
// Removes the progress line from the terminal before other output.
void recording_clear_progress();
// Finishes the file with what was recorded: true when it is written under its name; false after
// saying on stderr why not.
bool recording_finish();

}  // namespace vpc
