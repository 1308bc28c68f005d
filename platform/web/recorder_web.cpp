// A page records no video: the browser has its own means for that.
#include "platform/machine_internal.h"

bool ffmpeg_available() { return false; }
bool recorder_start(const char*) { return false; }
bool recorder_active() { return false; }
void recorder_add_frame(const uint8_t*, int, int) {}
void recorder_add_audio(const float*, size_t) {}
void recorder_finish() {}
