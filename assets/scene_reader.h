// The 3DS scene reader.
#pragma once

// Fills the scene model from the file; ends the program with status 1 when it can't be opened.
void load_scene(const char* path);
