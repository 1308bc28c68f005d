// A page records no video: the browser has its own means for that.
#include "platform/host/encoder.h"

bool ffmpeg_available() { return false; }
bool recorder_check_output(const char*, std::string* error) {
    *error = "--record is not available in a browser";
    return false;
}
bool recorder_start(const char*, double) { return false; }
bool recorder_active() { return false; }
void recorder_add_frame(const uint8_t*, int, int, int, const uint8_t*) {}
void recorder_add_audio(const float*, size_t) {}
bool recorder_finish() { return true; }
void recorder_clear_progress() {}
void recorder_abandon() {}
