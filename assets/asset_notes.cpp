// Files of the data set that the show could not read as it asked, each named once.
#include "assets/asset_notes.h"

#include <strings.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/pc.h"

namespace {
AssetNotes notes_mode = ASSET_NOTES_OFF;
std::string held;  // the lines noted while held

// The files named so far; the show reads about twenty. Past the table's end a file is named
// every time it is loaded.
constexpr int MAX_NOTED = 64;
constexpr int NOTED_PATH = 128;
char noted[MAX_NOTED][NOTED_PATH];
int noted_count = 0;

bool named_before(const char* path) {
    for (int i = 0; i < noted_count; ++i)
        if (::strcasecmp(noted[i], path) == 0) return true;
    return false;
}
}  // namespace

bool asset_note_wanted(const char* path) { return notes_mode != ASSET_NOTES_OFF && !named_before(path); }

void set_asset_notes(AssetNotes mode) {
    notes_mode = mode;
    if (mode == ASSET_NOTES_HELD) return;
    if (mode == ASSET_NOTES_ON && !held.empty()) console_error(held.c_str());
    held.clear();
}

void note_asset(const char* path, const char* reason, const char* outcome) {
    if (!asset_note_wanted(path)) return;
    if (noted_count < MAX_NOTED && std::strlen(path) < NOTED_PATH) std::strcpy(noted[noted_count++], path);
    char line[512];
    std::snprintf(line, sizeof line, "lumo: %s: %s; %s\n", path, reason, outcome);
    if (notes_mode == ASSET_NOTES_HELD)
        held += line;
    else
        console_error(line);
}

const char* file_fault(int error) {
    if (error == ENOENT) return "no such file";
    if (error == EINVAL) return "not a regular file";
    // The system's words, begun in lower case like the rest of the line.
    static char text[128];
    std::snprintf(text, sizeof text, "%s", std::strerror(error));
    text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

void reset_asset_notes_state() {
    notes_mode = ASSET_NOTES_OFF;
    held.clear();
}
