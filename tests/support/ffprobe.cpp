/*
 * Runs ffprobe and ffmpeg through the shell to read a video's stream properties, find where a
 * stream ends and extract single frames. Paths are put in single quotes, so they must not contain
 * one.
 */
#include "support/ffprobe.h"

#include <cstdio>
#include <cstdlib>

namespace {
// What ffprobe prints for the file, "" when it cannot run.
std::string ffprobe(const std::string& file, const std::string& options) {
    const std::string command = "ffprobe -v error " + options + " 'file:" + file + "'";
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        ::pclose(p);
    }
    return out;
}
}  // namespace

bool have_ffmpeg() {
    return std::system("command -v ffmpeg >/dev/null 2>&1 && command -v ffprobe >/dev/null 2>&1") == 0;
}

std::string probe_stream(const std::string& file, const std::string& stream, const std::string& entry) {
    // ffprobe fills this entry only when told to read and count the frames.
    const std::string count = entry == "nb_read_frames" ? " -count_frames" : "";
    std::string out = ffprobe(file, "-select_streams " + stream + count + " -show_entries stream=" + entry +
                                        " -of default=noprint_wrappers=1:nokey=1");
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// Takes the largest end over all packets, not the last one's, because packets are stored in
// decoding order. Packets 0.08,0.04 and then 0.04,0.04 give 0.12; no readable packet gives 0.
double stream_end(const std::string& file, const std::string& stream) {
    const std::string out =
        ffprobe(file, "-select_streams " + stream + " -show_entries packet=pts_time,duration_time -of csv=p=0");
    double end = 0;
    for (size_t at = 0; at < out.size();) {
        size_t line_end = out.find('\n', at);
        if (line_end == std::string::npos) line_end = out.size();
        double pts = 0, duration = 0;
        if (std::sscanf(out.c_str() + at, "%lf,%lf", &pts, &duration) == 2 && pts + duration > end)
            end = pts + duration;
        at = line_end + 1;
    }
    return end;
}

// Frames count from 0. The backslash keeps the filter parser from taking the comma as the start of
// another filter.
bool decode_frame(const std::string& video, int n, const std::string& png) {
    const std::string command = "ffmpeg -v error -y -i 'file:" + video + "' -vf 'select=eq(n\\," + std::to_string(n) +
                                ")' -frames:v 1 -pix_fmt rgb24 'file:" + png + "'";
    return std::system(command.c_str()) == 0;
}
