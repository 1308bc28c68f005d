// The 3DS scene reader: walks a 3D Studio chunk tree and fills the scene model.
//
// Every table takes entries until it is full; what does not fit (objects, vertices, faces,
// mapping entries, lights, keys, nodes, the tail of a long name) is dropped and the reader
// goes on with the rest of the file. A counted list (vertices, faces, mapping coordinates) takes
// no more entries than its chunk holds, whatever its count says.
#pragma once

#include <cstdint>
#include <cstdio>

#include "assets/scene_model.h"

// A handler is called with the file positioned directly behind its chunk's header.
using ChunkHandler = void (*)(FILE* file, long end);

struct ChunkDef {
    uint16_t id;
    const char* name;
    ChunkHandler handler;  // none: the chunk is a container and the walk descends into it
};

constexpr int CHUNK_TABLE_SIZE = 51;
extern const ChunkDef chunk_table[CHUNK_TABLE_SIZE];

// Containers nested deeper than this are not read (a real file nests about six levels).
constexpr int MAX_CHUNK_DEPTH = 64;

constexpr int NAME_BUFFER_SIZE = 50;
extern char name_buffer[NAME_BUFFER_SIZE];  // the last string read by read_name
extern uint16_t current_node;               // node number of the keyframer node being read

// Fills the scene model from the file; ends the program with status 1 when it can't be opened.
void load_scene(const char* path);
// Reads the chunks from the current file position up to file position end.
void walk_chunks(FILE* file, long end);
// Row of chunk_table with that id, or -1.
int find_chunk(uint16_t id);
// Reads one NUL-ended string into name_buffer (its first 49 bytes; the rest is read past).
void read_name(FILE* file);
// Reads the optional spline fields of one key; false on a short read.
bool read_key_spline(FILE* file, uint16_t flags);
void init_key(TrackKey& key, uint16_t frame, const Vec3& value);
void compute_object_centres();

// For the show run again from its start: the reader, as a fresh process has them.
void reset_scene_reader_state();
