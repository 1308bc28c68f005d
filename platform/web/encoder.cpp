// A page records no video: the browser has its own means for that.
#include "platform/host/encoder.h"

// Refuses recording at the output check, which needs a valid error string to write its reason
// into, and again at the start.
bool encoder_check_output(const char*, std::string* error) {
    *error = "--record is not available in a browser";
    return false;
}
bool encoder_start(const char*, int, int, PictureScale) { return false; }
bool encoder_check_size(const char*, int, int, int, std::string*) { return true; }
void encoder_default_size(const char*, int, int* width, int* height) { *width = *height = 0; }
bool encoder_add_frame(const uint8_t*, int, int, int, const uint8_t*) { return false; }
void encoder_add_audio(const int16_t*, size_t) {}
bool encoder_failed() { return false; }
// Succeeds because no frame was ever taken; the error string stays untouched.
bool encoder_finish(std::string*) { return true; }
void encoder_abandon() {}
