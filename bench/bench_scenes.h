// What the benchmarks that draw or sort a default scene share: the machine, started once, and
// a scene of the default data set loaded as the show loads it.
#pragma once

#include <cstdio>
#include <string>

#include "animation/scene_player.h"
#include "animation/transforms.h"
#include "assets/scene_model.h"
#include "assets/scene_prepare.h"
#include "assets/scene_reader.h"
#include "assets/textures.h"
#include "platform/machine.h"
#include "platform/pc.h"
#include "render/face_renderer.h"
#include "render/frame_buffers.h"
#include "show/clock.h"
#include "show/timeline.h"
#include "support/default_data.h"

// The machine once; then, for every benchmark that draws a scene, the state a frame reads.
inline void start_machine() {
    static bool started = false;
    if (!started) {
        started = true;
        static MachineOptions options;
        options.data_dir = default_data_dir().c_str();
        options.headless = true;
        options.fast = true;
        options.host_audio = false;
        machine_start(options);
        build_sine_tables();
        init_buffers();
    }
    ticks_per_second = 100;
    set_hires_factor(1);  // a benchmark of the finer raster sets its own
    raster_target = back_buffer;
    proj_cx = SCREEN_CX;
    proj_cy = SCREEN_CY;
}

// Scene `number` (1 or 2) of the default data set with its pages, as the show loads it; false
// when the data set is not there.
inline bool load_default_scene(int number) {
    start_machine();
    const ShowScene& scene = show_scenes[number - 1];
    if (FILE* f = dos_fopen(scene.file, "rb"))
        std::fclose(f);
    else
        return false;
    load_scene_pages(number);
    scene_number = static_cast<uint8_t>(number);
    load_scene(scene.file);
    prepare_scene();
    near_plane = scene.near_plane;
    depth_scale = scene.depth_scale;
    return true;
}

// The view of one frame of the loaded scene's animation (0 <= at <= 1), once the scene is set up.
inline void view_frame(float at) {
    scene_frame = static_cast<float>(first_frame) + frame_span * at;
    update_animation();
    transform_scene();
}
