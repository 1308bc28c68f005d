// The show's fixed sequence: start-up, two title sequences, scene 1, the logo effect, scene 2,
// the 640x480 finale, the music fade and the credit line.
#include "show/timeline.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "animation/logo_effect.h"
#include "animation/scene_player.h"
#include "animation/tracks.h"
#include "animation/transforms.h"
#include "assets/asset_notes.h"
#include "assets/gif.h"
#include "assets/scene_model.h"
#include "assets/scene_prepare.h"
#include "assets/scene_reader.h"
#include "assets/textures.h"
#include "platform/pc.h"
#include "render/depth_sort.h"
#include "render/face_renderer.h"
#include "render/frame_buffers.h"
#include "render/lens.h"
#include "render/triangle_filler.h"
#include "show/clock.h"
#include "show/fatal_exit.h"
#include "show/music.h"
#include "show/palette.h"

// Each slot holds one 320x200 picture at a byte per pixel. Both title sequences load into these
// slots, so the second overwrites the pictures of the first.
alignas(16) uint8_t title_pictures[4][64000];
alignas(16) uint8_t final_picture[307200];
VideoMode final_mode;
uint8_t* frame_buffer = nullptr;
int32_t lens_angle = 0;
int32_t lens_x = 0, lens_y = 0;
double scene_length_factor = 0.0;

const char* const credit_line =
    "Lumo, a real-time show in 320x200 by the Lumo developers, for everyone who keeps old formats alive.\n\n";

const ShowScene show_scenes[2] = {
    {{"textures\\lumo.gif", "textures\\dudes.gif", "textures\\nuv.gif", nullptr}, "objects\\pot.3ds", 52.6, 60.0f,
     1.0f / 156.0f},
    {{"textures\\scene.gif", "textures\\sky.gif", "textures\\helix.gif", "textures\\selk.gif"},
     "objects\\scene2.3ds", 52.0, 30.0f, 1.0f / 286.0f},
};

// Numbers start at 1. Scene 1 stops at the null in slot 3, while scene 2 fills all four slots and
// ends on the k < 4 test.
void load_scene_pages(int number) {
    const ShowScene& scene = show_scenes[number - 1];
    for (uint8_t k = 0; k < 4 && scene.pages[k]; ++k) load_picture_page(k, scene.pages[k]);
}

namespace {

struct TitleTiming {
    double fade_in, hold, fade_out;
};

void load_title(int k, const char* path) {
    load_picture(path, title_pictures[k], sizeof title_pictures[k], 1);
    // A sequence loads all its pictures before showing the first, so each palette is put aside
    // here for show_title.
    std::memcpy(sequence_palettes[k], picture_palette, 768);
}

// One picture of a title sequence: on the black screen, faded in, held and faded out.
void show_title(int k, const TitleTiming& t) {
    // The DAC is still black from the previous fade or from show_palette(0), so the copy is not
    // seen. The new palette goes only into display_palette, and fade_in then brings it up.
    rep_movsd(screen_memory(), title_pictures[k], SCREEN_DWORDS);
    std::memcpy(display_palette, sequence_palettes[k], 768);
    fade_in(seconds_to_ticks(t.fade_in));
    // The fades count on effect_ticks, so this separate counter is restarted to make the hold
    // begin when the fade-in has ended.
    reset_sequence_ticks();
    wait_sequence_ticks(seconds_to_ticks(t.hold));
    fade_out(seconds_to_ticks(t.fade_out));
}

void title_sequence_1() {
    load_title(0, "textures\\lumo_s1.gif");
    load_title(1, "textures\\lumo_s2.gif");
    load_title(2, "textures\\lumo_s3.gif");
    show_palette(0);
    // The counter was reset in show_main, before the pictures were loaded. Loading time therefore
    // counts towards this second, and a slow load shortens the wait or removes it.
    wait_sequence_ticks(seconds_to_ticks(1.0));
    const TitleTiming timing[3] = {{1.0, 3.0, 1.0}, {1.0, 2.0, 1.0}, {2.0, 4.0, 1.0}};
    for (int k = 0; k < 3; ++k) show_title(k, timing[k]);
    clear_screen_memory();
    // Starts the one-second wait of title_sequence_2, which does not reset the counter itself.
    reset_sequence_ticks();
}

void title_sequence_2() {
    load_title(0, "textures\\tarn.gif");
    load_title(1, "textures\\vesk.gif");
    load_title(2, "textures\\orlo.gif");
    load_title(3, "textures\\mivo.gif");
    show_palette(0);
    wait_sequence_ticks(seconds_to_ticks(1.0));
    // A card takes about 0.5 + 2.8 + 0.5 = 3.8 seconds, and the last one 3.4.
    for (int k = 0; k < 4; ++k) show_title(k, {0.5, k == 3 ? 2.4 : 2.8, 0.5});
    clear_screen_memory();
    clear_back_buffer();
}

void scene_1() {
    const ShowScene& scene = show_scenes[0];
    load_scene_pages(1);
    scene_number = 1;
    capture_palette();
    load_scene(scene.file);
    prepare_scene();
    scene_length_factor = scene.length_factor;
    near_plane = scene.near_plane;  // depth_scale keeps its first value
    play_scene_1();
    clear_screen_memory();
    clear_back_buffer();
}

void logo_effect() {
    load_picture("textures\\vel_log.gif", aux_buffer, sizeof aux_buffer, 1);
    capture_palette();
    prepare_logo_effect();
    play_logo_effect();
    clear_screen_memory();
    clear_back_buffer();
}

void scene_2() {
    const ShowScene& scene = show_scenes[1];
    load_scene_pages(2);
    capture_palette();
    scene_number = 2;
    load_scene(scene.file);
    prepare_scene();
    scene_length_factor = scene.length_factor;
    depth_scale = scene.depth_scale;
    near_plane = scene.near_plane;
    play_scene_2();
}

// The 640x480 logo with the lens window running round its ellipse, 12 seconds.
void final_part() {
    wait_for_retrace_end();
    clear_screen_memory();
    clear_back_buffer();
    show_palette(0);
    std::optional<VideoMode> mode = set_vesa_mode(640, 480, 8);
    if (!mode) {
        // The display refused the mode that the start-up check found: say so, and go on to the end.
        std::printf("Can't set the 640x480x8bpp mode: the final part is left out\n");
        std::fflush(stdout);
        return;
    }
    final_mode = *mode;
    frame_buffer = mode->frame_buffer;
    show_palette(0);
    load_picture("textures\\vel_lg.gif", final_picture, sizeof final_picture, 0);
    rep_movsd(frame_buffer, final_picture, sizeof final_picture / 4);
    std::memcpy(display_palette, picture_palette, 768);
    build_lens_tables();

    sequence_ticks = 0;
    bool full_level_pending = true;
    const int32_t two_seconds = seconds_to_ticks(2.0);
    const int32_t ten_seconds = seconds_to_ticks(10.0);
    for (;;) {
        int32_t t = sequence_ticks;
        if (t >= seconds_to_ticks(12.0)) break;
        if (t < two_seconds) {
            show_palette(t * 32 / ticks_per_second);
        } else if (full_level_pending) {
            full_level_pending = false;
            show_palette(64);
        }
        t = sequence_ticks;
        if (t > ten_seconds) {
            int32_t level = 64 - (t - ten_seconds) * 32 / ticks_per_second;
            show_palette(level < 0 ? 0 : level);
        }
        lens_angle = (lens_angle + 8) % 360;
        double theta = lens_angle * M_PI / 180.0;
        lens_x = static_cast<int32_t>((150.0 * std::cos(theta) + 320.0) - 128.0);
        lens_y = static_cast<int32_t>((100.0 * std::sin(theta) + 240.0) - 128.0);
        draw_lens_window();
        present_in_place();
    }
}

void music_fade() {
    int32_t t0 = effect_ticks;
    for (;;) {
        int32_t d = effect_ticks - t0;
        if (d > ticks_per_second) break;
        set_music_volume(music_volume - d * music_volume / ticks_per_second);
        cpu_halt();
    }
    set_music_volume(0);
}

}  // namespace

void start_show() {
    // The tick rate comes from the sound device, so start_music must have run before this. Every
    // seconds_to_ticks call afterwards depends on it.
    set_ticks_per_second();
    install_timer_handler();
    install_keyboard_handler();
    build_sine_tables();
    build_row_offsets();
    set_mode_13h();
    init_buffers();
    rep_stosd(back_buffer, 0, SCREEN_DWORDS);
    rep_stosd(aux_buffer, 0, SCREEN_DWORDS);
    raster_target = back_buffer;
    proj_cx = SCREEN_CX;
    proj_cy = SCREEN_CY;
}

// The one tear-down, in its one order: the show's end reaches it from show_main, Esc from the
// keyboard interrupt (emergency_exit) and a fatal condition from where it is met (fatal_exit).
void end_show() {
    set_text_mode();
    remove_keyboard_handler();
    remove_timer_handler();
    stop_music();
}

void fatal_exit(int status, const char* format, ...) {
    // The show's window and music go first, so the message lands on the console as it was.
    end_show();
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fflush(stdout);
    dos_exit(status);
}

void reset_show_state() {
    std::memset(title_pictures, 0, sizeof title_pictures);
    std::memset(final_picture, 0, sizeof final_picture);
    std::memset(&final_mode, 0, sizeof final_mode);
    frame_buffer = nullptr;
    lens_angle = 0;
    lens_x = lens_y = 0;
    scene_length_factor = 0.0;
    reset_clock_state();
    reset_music_state();
    reset_palette_state();
    reset_video_modes_state();
    reset_asset_notes_state();
    reset_gif_state();
    reset_scene_model_state();
    reset_scene_reader_state();
    reset_textures_state();
    reset_logo_effect_state();
    reset_scene_player_state();
    reset_tracks_state();
    reset_transforms_state();
    reset_depth_sort_state();
    reset_face_renderer_state();
    reset_frame_buffers_state();
    reset_lens_state();
    reset_triangle_filler_state();
}

void show_main() {
    require_vesa();
    if (find_vesa_mode(640, 480, 8, vesa_info) == 0) {
        std::printf("Cant find 640x480x8bpp\n");
        dos_exit(0);
    }
    // A file of the data set that can't be read as asked is named once on stderr; a missing
    // module is the kit's error alone (a mistyped --data), so the names wait for the music.
    set_asset_notes(ASSET_NOTES_HELD);
    load_font();
    load_shade_table();
    start_music("lumo-mx.s3m", 's');
    set_asset_notes(ASSET_NOTES_ON);
    set_music_volume(music_volume);
    reset_sequence_ticks();
    start_show();

    title_sequence_1();
    title_sequence_2();
    scene_1();
    logo_effect();
    scene_2();
    final_part();
    music_fade();
    end_show();
    console_write(credit_line);
    dos_exit(0);
}
