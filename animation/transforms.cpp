#include "animation/transforms.h"

float sin_table[SINE_TABLE_SIZE];
float cos_table[SINE_TABLE_SIZE];
float view_matrix[3][3];
Vec3 face_normals[MAX_FACES];
float face_facing[MAX_FACES];
Vec3 view_vertices[MAX_VERTICES];
float depth_scale = 1.0f / 156.0f;

// Not built yet.
void build_sine_tables() {}
void compute_face_normals() {}
float safe_sqrt(float x) { return x > 0.0f ? x : 2.0f; }
void build_view_matrix() {}
void transform_scene() {}
void scale_view_depth() {}
