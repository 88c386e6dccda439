#include "platform/ui/shadow_picture.h"

#include <gtest/gtest.h>

#include <sstream>

namespace platform::ui {
namespace {

// The alpha bytes of a picture, one text row per picture row, for readable failures.
std::string alphas(const ShadowPicture& pic) {
    std::ostringstream out;
    for (int y = 0; y < pic.height; ++y) {
        for (int x = 0; x < pic.width; ++x) {
            out << (x ? " " : "") << (pic.at(x, y) >> 24);
        }
        out << "\n";
    }
    return out.str();
}

ShadowParams small() {
    ShadowParams p;
    p.darkness = 134;
    p.sharpness = 1;
    p.size = 0;
    p.offsetX = 1;
    p.offsetY = 1;
    return p;
}

// Hand-computed with the steps of the algorithm: kernel radius 1 (centre 134, edges
// (1 - 1/2) x 134 = 67, corners beyond the radius 0), one erosion pass, then the cut-out of
// the window moved by the offset.
TEST(ShadowPicture, RectangularWindow) {
    const ShadowPicture pic = ComputeShadowPicture(4, 4, RectangleSpans(4, 4), small());
    ASSERT_EQ(pic.width, 4);
    ASSERT_EQ(pic.height, 4);
    EXPECT_EQ(alphas(pic),
              "0 0 0 0\n"
              "0 0 0 67\n"
              "0 0 0 67\n"
              "0 67 67 0\n");
}

TEST(ShadowPicture, RegionedWindowErodesAlongItsShape) {
    // The top row holds only columns 1 and 2 (a notched corner): the erosion empties row 1
    // too, and the shadow's right edge starts a row lower than for the rectangle.
    std::vector<RowSpan> spans = RectangleSpans(4, 4);
    spans[0] = {1, 3};
    EXPECT_EQ(alphas(ComputeShadowPicture(4, 4, spans, small())),
              "0 0 0 0\n"
              "0 0 0 0\n"
              "0 0 0 67\n"
              "0 67 67 0\n");
}

TEST(ShadowPicture, GrownShadowFillsItsCoreAndCutsOutTheWindow) {
    // size 1 = sharpness 1: no erosion, a 4 x 4 picture for a 2 x 2 window, the core colour
    // (134) below the window, and the window's own place (offset 1 - size 1 = 0) transparent.
    ShadowParams p = small();
    p.size = 1;
    const ShadowPicture pic = ComputeShadowPicture(2, 2, RectangleSpans(2, 2), p);
    EXPECT_EQ(alphas(pic),
              "0 0 67 0\n"
              "0 0 134 67\n"
              "67 134 134 67\n"
              "0 67 67 0\n");
}

TEST(ShadowPicture, ColourIsPremultipliedWithIntegerDivision) {
    ShadowParams p = small();
    p.red = 255;
    p.green = 128;
    p.blue = 0;
    const ShadowPicture pic = ComputeShadowPicture(4, 4, RectangleSpans(4, 4), p);
    EXPECT_EQ(pic.at(3, 1), 0x43432100u) << "alpha 67, red 255*67/255, green 128*67/255 = 33";
    EXPECT_EQ(pic.at(0, 0), 0u);
}

TEST(ShadowPicture, KernelValues) {
    struct Case {
        int sharpness;
        int size;
        int dx;
        int dy;
        uint32_t alpha;
    };
    const Case cases[] = {
        // the product's shadow: sharpness 5, size 0 -> radius 5, no solid centre
        {5, 0, 0, 0, 134},
        {5, 0, 1, 0, 111},  // (1 - 1/6) x 134 = 111.67
        {5, 0, 3, 3, 39},   // r = 4.243: (1 - 4.243/6) x 134 = 39.25
        {5, 0, 3, -4, 22},  // r = 5, on the radius: 22.33
        {5, 0, 5, 1, 0},    // r = 5.10, beyond it
        // size 2 > sharpness 1: radius 2 with a solid centre of radius 1
        {1, 2, 0, 0, 134},
        {1, 2, 1, 0, 134},  // r = 1 = solid radius: (1 - 0/2) x 134
        {1, 2, 1, 1, 106},  // r = 1.414: (1 - 0.414/2) x 134 = 106.25
        {1, 2, 0, -2, 67},  // r = 2: (1 - 1/2) x 134
        {1, 2, 2, 1, 0},    // r = 2.236, beyond the radius
    };
    for (const auto& c : cases) {
        ShadowParams p;
        p.sharpness = c.sharpness;
        p.size = c.size;
        const ShadowKernel k = ComputeShadowKernel(p);
        EXPECT_EQ(k.radius, std::max(c.sharpness, c.size));
        EXPECT_EQ(k.at(c.dx, c.dy) >> 24, c.alpha) << c.sharpness << "/" << c.size << " at " << c.dx << "," << c.dy;
    }
}

TEST(ShadowPicture, ProductShadowLeavesTheWindowClearAndStaysWithinItsDarkness) {
    const ShadowParams p;  // black, darkness 134, sharpness 5, offset (5, 5), size 0
    const ShadowPicture pic = ComputeShadowPicture(40, 30, RectangleSpans(40, 30), p);
    ASSERT_EQ(pic.width, 40);
    ASSERT_EQ(pic.height, 30);
    uint32_t darkest = 0;
    for (int y = 0; y < pic.height; ++y) {
        for (int x = 0; x < pic.width; ++x) {
            darkest = std::max(darkest, pic.at(x, y) >> 24);
            // The picture sits at the window's place + (5, 5): the window covers [0,35) x [0,25).
            if (x < 35 && y < 25) {
                ASSERT_EQ(pic.at(x, y), 0u) << x << "," << y;
            }
        }
    }
    // The core (134) lies under the window; the first pixel beyond its edge is the kernel one
    // pixel from its centre: (1 - 1/6) x 134.
    EXPECT_EQ(darkest, 111u);
    EXPECT_GT(pic.at(37, 27) >> 24, 0u) << "shadow below and right of the window";
}

TEST(ShadowPicture, OutOfRangeInputGivesNoPicture) {
    struct Case {
        const char* label;
        int w;
        int h;
        size_t spans;
        ShadowParams p;
    };
    ShadowParams dark;
    dark.darkness = 256;
    ShadowParams blurry;
    blurry.sharpness = 21;
    ShadowParams shrunk;
    shrunk.size = -3;
    const Case cases[] = {
        {"no width", 0, 4, 4, {}},
        {"spans do not match the height", 4, 4, 3, {}},
        {"darkness above 255", 4, 4, 4, dark},
        {"sharpness above 20", 4, 4, 4, blurry},
        {"shrunk below nothing", 4, 4, 4, shrunk},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(ComputeShadowPicture(c.w, c.h, std::vector<RowSpan>(c.spans, RowSpan{0, c.w}), c.p).empty())
            << c.label;
    }
}

}  // namespace
}  // namespace platform::ui
