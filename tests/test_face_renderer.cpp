// The face renderer: culling, the near-plane cases, projection and the light sprite.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "animation/transforms.h"
#include "assets/scene_model.h"
#include "render/depth_sort.h"
#include "render/face_renderer.h"
#include "render/frame_buffers.h"
#include "render/triangle_filler.h"
#include "support/triangles.h"

namespace {

// A list of n faces that draw nothing, in index order.
void empty_scene(int n) {
    total_faces = static_cast<uint16_t>(n);
    last_face = static_cast<uint16_t>(n - 1);
    for (int f = 0; f < n; ++f) {
        scene_faces[f] = {{0, 0, 0}, 0, 0};
        draw_order[f] = f;
    }
}

int drawn() {
    int n = 0;
    for (int i = 0; i < SCREEN_BYTES; ++i) n += back_buffer[i] != 0;
    return n;
}

uint8_t pixel(int x, int y) { return back_buffer[y * SCREEN_W + x]; }

class Renderer : public ::testing::Test {
protected:
    void SetUp() override {
        build_row_offsets();
        init_buffers();
        raster_target = back_buffer;
        proj_cx = SCREEN_CX;
        proj_cy = SCREEN_CY;
        near_plane = 60.0f;
        light_size = 10000;
        scene_number = 2;
        std::memset(picture_page_ptr[0], 11, SCREEN_BYTES);
        std::memset(picture_page_ptr[1], 22, SCREEN_BYTES);
        std::memset(back_buffer, 0, SCREEN_BYTES);
        std::memset(&raster_tri, 0, sizeof raster_tri);
        empty_scene(1);
    }
};

TEST_F(Renderer, FaceInFrontIsProjectedAndFilled) {
    // (x, y) / z + centre: 156 pixels of focal length folded into z already.
    set_face(0, {-620, -310, 62, 0, 0}, {620, -310, 62, 320, 0}, {0, 620, 62, 160, 200}, 1);
    render_faces();
    EXPECT_EQ(block_corners(), (BlockCorners{150, 95, 0, 0, 170, 95, 320, 0, 160, 110, 160, 200}));
    EXPECT_EQ(raster_tri.texture, picture_page_ptr[1]);
    EXPECT_EQ(pixel(160, 100), 22);
    EXPECT_EQ(pixel(149, 100), 0);
}

TEST_F(Renderer, OneCornerBehindBecomesTwoTriangles) {
    // Depths near + 1, near - 1, near + 2 are taken in the order near - 1, near + 1, near + 2.
    set_face(0, {0, 0, 61, 0, 0}, {600, 0, 59, 100, 0}, {0, 620, 62, 0, 100});
    render_faces();
    // First (B, P1, P2), then (B, A, P2): the block keeps the second.
    EXPECT_EQ(block_corners(), (BlockCorners{165, 100, 50, 0, 166, 103, 66, 33, 160, 110, 0, 100}));
    EXPECT_NE(pixel(161, 104), 0);  // only in (B, P1, P2) = (165,100) (160,100) (160,110)
    EXPECT_NE(pixel(165, 104), 0);  // only in (B, A, P2)
    EXPECT_EQ(pixel(167, 104), 0);
}

TEST_F(Renderer, TwoCornersBehindBecomeOneClippedTriangle) {
    // Depths near - 1, near + 1, near - 2 are taken in the order near - 1, near - 2, near + 1.
    set_face(0, {-300, 0, 59, 0, 0}, {300, 0, 61, 100, 0}, {0, -580, 58, 0, 100});
    render_faces();
    EXPECT_EQ(block_corners(), (BlockCorners{160, 100, 50, 0, 163, 96, 66, 33, 164, 100, 100, 0}));
    EXPECT_GT(drawn(), 0);
}

TEST_F(Renderer, CornersOnOrBehindThePlaneDrawNothing) {
    const float near = 60.0f;
    const ViewCorner cases[][3] = {
        {{-600, 0, near, 0, 0}, {600, 0, near, 100, 0}, {0, 600, near, 0, 100}},
        {{-600, 0, 10, 0, 0}, {600, 0, 59.9f, 100, 0}, {0, 600, -50, 0, 100}},
        {{-600, 0, -10, 0, 0}, {600, 0, -20, 100, 0}, {0, 600, -30, 0, 100}},
    };
    for (const auto& c : cases) {
        set_face(0, c[0], c[1], c[2]);
        render_faces();
        EXPECT_EQ(drawn(), 0);
    }
}

TEST_F(Renderer, CornersZeroAndTwoOnThePlaneDrawTheWholeFace) {
    // The edge from corner 2 to corner 0 lies in the plane: the face is drawn as it stands.
    set_face(0, {-600, 0, 60, 0, 0}, {600, 0, 61, 100, 0}, {0, 600, 60, 0, 100});
    render_faces();
    EXPECT_EQ(block_corners(), (BlockCorners{150, 100, 0, 0, 169, 100, 100, 0, 160, 110, 0, 100}));
    const int whole = drawn();
    std::memset(back_buffer, 0, SCREEN_BYTES);
    fill_textured_triangle();
    EXPECT_EQ(drawn(), whole);
}

TEST_F(Renderer, FacesCrossingThePlaneWhollyOffOneSideAreRejected) {
    struct Case {
        const char* what;
        ViewCorner a, b, c;
    };
    const Case cases[] = {
        // One behind: both front corners left of column 0, the one behind at x <= 0.
        {"one behind, left", {-20000, 0, 61, 0, 0}, {-1, 0, 50, 0, 0}, {-20000, 100, 70, 0, 0}},
        {"one behind, right", {20000, 0, 61, 0, 0}, {0, 0, 50, 0, 0}, {20000, 100, 70, 0, 0}},
        {"one behind, above", {0, -20000, 61, 0, 0}, {100, -5, 50, 0, 0}, {50, -20000, 70, 0, 0}},
        {"one behind, below", {0, 20000, 61, 0, 0}, {100, 5, 50, 0, 0}, {50, 20000, 70, 0, 0}},
        // Two behind: the front corner off to one side, both behind on the same side.
        {"two behind, left", {-5, 0, 50, 0, 0}, {-20000, 0, 70, 0, 0}, {0, 100, 40, 0, 0}},
        {"two behind, right", {5, 0, 50, 0, 0}, {20000, 0, 70, 0, 0}, {0, 100, 40, 0, 0}},
        {"two behind, above", {0, -5, 50, 0, 0}, {0, -20000, 70, 0, 0}, {100, 0, 40, 0, 0}},
        {"two behind, below", {0, 5, 50, 0, 0}, {0, 20000, 70, 0, 0}, {100, 0, 40, 0, 0}},
    };
    for (const Case& c : cases) {
        std::memset(&raster_tri, 0, sizeof raster_tri);
        set_face(0, c.a, c.b, c.c);
        render_faces();
        EXPECT_EQ(block_corners(), BlockCorners{}) << c.what << ": nothing handed to the filler";
    }
    // The same face as the first, with the corner behind at x > 0, is not rejected.
    set_face(0, {-20000, 0, 61, 0, 0}, {1, 0, 50, 0, 0}, {-20000, 100, 70, 0, 0});
    render_faces();
    EXPECT_NE(block_corners(), BlockCorners{});
}

TEST_F(Renderer, Culling) {
    struct Case {
        uint8_t scene;
        int face;
        float facing;
        bool drawn;
    };
    const Case cases[] = {
        {1, 0, -1.0f, true},     {1, 629, -1.0f, true},   {1, 630, -0.3f, false}, {1, 630, -0.29f, true},
        {1, 700, -0.5f, false},  {2, 0, -1.0f, false},    {2, 0, -0.3f, false},   {2, 5, -0.2999f, true},
        {2, 629, 0.5f, true},
    };
    for (const Case& c : cases) {
        empty_scene(c.face + 1);
        scene_number = c.scene;
        std::memset(back_buffer, 0, SCREEN_BYTES);
        set_face(c.face, {-620, -310, 62, 0, 0}, {620, -310, 62, 320, 0}, {0, 620, 62, 160, 200}, 0, c.facing);
        render_faces();
        EXPECT_EQ(drawn() > 0, c.drawn) << "scene " << int(c.scene) << ", face " << c.face << ", facing " << c.facing;
    }
}

TEST_F(Renderer, FacesOfSceneOneBelow630AreDrawnFacingAway) {
    empty_scene(630);
    scene_number = 1;
    for (int f = 0; f < 630; ++f)
        set_face(f, {-620, -310, 62, 0, 0}, {620, -310, 62, 320, 0}, {0, 620, 62, 160, 200}, 0, -1.0f);
    render_faces();
    EXPECT_EQ(pixel(160, 100), 11);
}

TEST_F(Renderer, WalksTheSortedListFromItsFarEnd) {
    empty_scene(2);
    set_face(0, {-620, -310, 62, 0, 0}, {620, -310, 62, 320, 0}, {0, 620, 62, 160, 200}, 0);
    set_face(1, {-620, -310, 62, 0, 0}, {620, -310, 62, 320, 0}, {0, 620, 62, 160, 200}, 1);
    draw_order[0] = 0;
    draw_order[1] = 1;
    render_faces();
    EXPECT_EQ(pixel(160, 100), 11);  // face 0, at the near end, is drawn last
    draw_order[0] = 1;
    draw_order[1] = 0;
    render_faces();
    EXPECT_EQ(pixel(160, 100), 22);
}

TEST_F(Renderer, OtherKindsDrawNothing) {
    set_face(0, {-620, -310, 62, 0, 0}, {620, -310, 62, 320, 0}, {0, 620, 62, 160, 200});
    scene_faces[0].kind = 4;
    render_faces();
    EXPECT_EQ(drawn(), 0);
}

class Lights : public Renderer {
protected:
    void SetUp() override {
        Renderer::SetUp();
        std::memset(flare_texture, 5, sizeof flare_texture);
        view_vertices[0] = {0.0f, 0.0f, 1000.0f};
        scene_faces[0] = {{0, 0, 0}, FACE_LIGHT, 0};
        face_facing[0] = -1.0f;  // never read for a light
    }
    static void drawn_box(int& left, int& top, int& right, int& bottom) {
        left = top = 1000;
        right = bottom = -1;
        for (int y = 0; y < SCREEN_H; ++y)
            for (int x = 0; x < SCREEN_W; ++x)
                if (back_buffer[y * SCREEN_W + x]) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
    }
};

TEST_F(Lights, LightStraightAheadCoversItsSquare) {
    render_faces();
    int left, top, right, bottom;
    drawn_box(left, top, right, bottom);
    EXPECT_EQ(left, 150);
    EXPECT_EQ(top, 90);
    EXPECT_EQ(right, 169);
    EXPECT_EQ(bottom, 109);
    EXPECT_EQ(drawn(), 400);
}

TEST_F(Lights, LightSizeAndPosition) {
    light_size = 10000 + 2 * 800;
    view_vertices[0] = {-50000.0f, 25000.0f, 500.0f};
    render_faces();
    int left, top, right, bottom;
    drawn_box(left, top, right, bottom);
    // (x -/+ s) / z + 160 = 36.8 .. 83.2, (y -/+ s) / z + 100 = 126.8 .. 173.2
    EXPECT_EQ(left, 36);
    EXPECT_EQ(right, 82);
    EXPECT_EQ(top, 126);
    EXPECT_EQ(bottom, 172);
}

TEST_F(Lights, BehindTheViewerOrAtDepthZeroNothingBetweenViewerAndPlaneDrawn) {
    const float depths[] = {0.0f, -0.0f, -100.0f};
    for (float z : depths) {
        view_vertices[0].z = z;
        render_faces();
        EXPECT_EQ(drawn(), 0) << "depth " << z;
    }
    view_vertices[0].z = 30.0f;  // in front of the viewer, behind the near plane
    render_faces();
    EXPECT_EQ(drawn(), SCREEN_BYTES);
    std::memset(back_buffer, 0, SCREEN_BYTES);
    view_vertices[0].z = 1e-30f;  // projects far beyond any 32-bit coordinate
    render_faces();
    EXPECT_EQ(drawn(), 0);
}

}  // namespace
