// Camera and object transforms: the view basis, view-space vertices, face facing, depth scale.
#pragma once

#include "assets/scene_model.h"

constexpr int SINE_TABLE_SIZE = 3601;
extern float sin_table[SINE_TABLE_SIZE];  // entry i: sin(i * 0.17453292)
extern float cos_table[SINE_TABLE_SIZE];

// Rows X, Y, Z of the view basis; a view coordinate is a row dotted with (point - eye).
extern float view_matrix[3][3];

extern Vec3 face_normals[MAX_FACES];    // world-space unit normals, once per scene
extern float face_facing[MAX_FACES];    // F . normal, every frame, mesh faces only
extern Vec3 view_vertices[MAX_VERTICES];  // view-space positions, every frame

extern float depth_scale;  // 1/156 until the show sets the second scene's value

void build_sine_tables();
void compute_face_normals();
// The square root of x when x > 0, otherwise (NaN included) 2.0.
float safe_sqrt(float x);
void build_view_matrix();
// Builds the view matrix, then writes face_facing and view_vertices.
void transform_scene();
// view_vertices[v].z *= depth_scale for every vertex.
void scale_view_depth();

// For the show run again from its start: the tables and the view, as a fresh process has them.
void reset_transforms_state();
