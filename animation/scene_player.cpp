// The frame loops of the two 3D scenes.
//
// Each frame fades the palette, maps the scene clock onto the file's frame range, reads the
// music position, takes the keys, then animates, sorts and draws the scene into the back
// buffer and presents it. The second scene also writes one line of greetings, chosen by the
// music's order position and row.
#include "animation/scene_player.h"

#include <cstring>

#include "animation/greetings.h"
#include "animation/tracks.h"
#include "animation/transforms.h"
#include "assets/scene_model.h"
#include "platform/pc.h"
#include "render/depth_sort.h"
#include "render/face_renderer.h"
#include "render/frame_buffers.h"
#include "render/triangle_filler.h"
#include "show/clock.h"
#include "show/music.h"
#include "show/palette.h"
#include "show/timeline.h"

float scene_length = 0.0f;
uint8_t fade_done = 0;

namespace {

// Fade-in at the top of a frame: levels 0..63 over the first two seconds, then 64 once.
void fade_in_step(int32_t fade_ticks) {
    const int32_t t = effect_ticks;
    if (t < fade_ticks) {
        show_palette(t * 64 / fade_ticks);
    } else if (!fade_done) {
        show_palette(64);
        fade_done = 1;
    }
}

void set_scene_frame() {
    const float ticks = static_cast<float>(effect_ticks);
    scene_frame =
        (static_cast<float>(first_frame) + frame_span) - (scene_length - ticks) * frame_span / scene_length;
}

// Keypad plus and minus: the music volume, one step per frame while held.
void volume_keys() {
    if (key_held(KEY_PAD_PLUS) && music_volume < 63) {
        music_volume += 1;
        set_music_volume(music_volume);
    }
    if (key_held(KEY_PAD_MINUS) && music_volume > 0) {
        music_volume -= 1;
        set_music_volume(music_volume);
    }
}

// The first scene's own keys: song position, pause and light size.
void scene_1_keys() {
    if (key_held(KEY_RIGHT)) {
        int32_t p = song_position + 1;
        if (static_cast<uint32_t>(p) > static_cast<uint32_t>(song_length() - 2)) p = 0;
        song_position = p;
        set_song_position(p);
        key_clear(KEY_RIGHT);
    }
    if (key_held(KEY_LEFT) && song_position > 0) {
        song_position -= 1;
        set_song_position(song_position);
        key_clear(KEY_LEFT);
    }
    if (key_held(KEY_P)) {
        // Pause: the scene clock stands still until P comes again; the music plays on.
        key_clear(KEY_P);
        const int32_t paused_at = effect_ticks;
        while (!key_held(KEY_P)) cpu_halt();
        key_clear(KEY_P);
        effect_ticks = paused_at;
    }
    if (key_held(KEY_O)) {
        key_clear(KEY_O);
        light_size += 800;
    }
    if (key_held(KEY_I) && light_size > 5000) {
        key_clear(KEY_I);
        light_size -= 800;
    }
}

}  // namespace

void set_up_scene() {
    load_flare_texture();
    start_tracks();
    compute_face_normals();
    scene_length = static_cast<float>(ticks_per_second) * static_cast<float>(scene_length_factor);
    effect_ticks = 0;
    fade_done = 0;
}

void render_scene_frame() {
    update_animation();
    transform_scene();
    compute_depth_keys();
    scale_view_depth();
    clear_back_buffer();
    render_faces();
}

void play_scene_1() {
    set_up_scene();
    const int32_t fade_ticks = 2 * ticks_per_second;
    while (static_cast<float>(effect_ticks) < scene_length && !key_held(KEY_SPACE)) {
        fade_in_step(fade_ticks);
        set_scene_frame();
        poll_music();
        volume_keys();
        scene_1_keys();
        render_scene_frame();
        present_back_buffer();
        // Fade-out over the last two seconds, on the tick count read after the frame.
        const float e = static_cast<float>(effect_ticks);
        if (e > scene_length - static_cast<float>(fade_ticks)) {
            int32_t level = static_cast<int32_t>((scene_length - e) * 64.0 / fade_ticks);
            show_palette(level < 0 ? 0 : level);
        }
    }
    key_clear(KEY_SPACE);
}

void play_scene_2() {
    set_up_scene();
    const int32_t fade_ticks = 2 * ticks_per_second;
    const int32_t end_ticks = SCENE_2_SECONDS * ticks_per_second;
    while (static_cast<float>(effect_ticks) < scene_length && !key_held(KEY_SPACE) &&
           effect_ticks < end_ticks) {
        fade_in_step(fade_ticks);
        set_scene_frame();
        poll_music();
        volume_keys();
        render_scene_frame();
        if (song_position > 31) draw_text_line(88, (song_position - 32) * 8 + song_row / 8, 3, 1);
        present_back_buffer();
        const int32_t t = effect_ticks;
        if (t > 44 * ticks_per_second) {
            int32_t level = (end_ticks - t) * 64 / fade_ticks;
            show_palette(level < 0 ? 0 : level);
        }
    }
    key_clear(KEY_SPACE);
}

void reset_scene_player_state() {
    scene_length = 0.0f;
    fade_done = 0;
}
