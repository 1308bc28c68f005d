// Files of the data set that the show could not read as it asked (missing, unreadable, not a
// picture, short). Each is named once on stderr, by the path the show asked for, with the reason
// and what is shown instead, however often it is loaded:
//
//   lumo: textures\nuv.gif: not a GIF or PCX picture; drawn black
#pragma once

// Off until the show turns them on: the tools and the tests read files without a word. Held,
// the lines wait for the notes to be turned on (the show's set-up holds them until its music has
// started, so that a missing module is the kit's error alone); turned off, held lines are dropped.
enum AssetNotes { ASSET_NOTES_OFF, ASSET_NOTES_HELD, ASSET_NOTES_ON };
void set_asset_notes(AssetNotes mode);
// Whether a note about this file would be made now (notes not off, the file not named yet).
bool asset_note_wanted(const char* path);

// "lumo: PATH: REASON; OUTCOME" once for each file (paths compared without regard to case).
void note_asset(const char* path, const char* reason, const char* outcome);
// The reason for a file that could not be opened or read, from its errno: "no such file", "not a
// regular file" (a FIFO or a device), or the system's own words.
const char* file_fault(int error);

// For the show run again from its start: whether files are named, and the lines held (the files named so far stay named: a file is named once in a process), as a fresh process has them.
void reset_asset_notes_state();
