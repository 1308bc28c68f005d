// ffprobe, the oracle for recordings.
#pragma once

#include <string>

// ffmpeg and ffprobe are both installed (the tests of --record skip without them).
bool have_ffmpeg();
// One field of a stream ("v:0", "a:0") of a media file as ffprobe prints it ("70/1", "48000"),
// "" when there is none. "nb_read_frames" is the number of frames ffprobe counted by decoding.
std::string probe_stream(const std::string& file, const std::string& stream, const std::string& entry);
// Where the last packet of a stream ends, in seconds (the containers' own length fields differ
// between formats); 0 when there is none.
double stream_end(const std::string& file, const std::string& stream);
// Frame n (from 0) of a video's first video stream as an RGB PNG; false when ffmpeg cannot.
bool decode_frame(const std::string& video, int n, const std::string& png);
