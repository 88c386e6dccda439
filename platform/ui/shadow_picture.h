// The drop shadow's picture, computed from the window's shape alone (no drawing library): the
// pure part of CWndShadow, so that every pixel can be checked against hand-computed images.
//
// Pixels are 32-bit premultiplied ARGB: alpha in the top byte, then red, green and blue, each
// colour multiplied by alpha / 255 with integer division (QImage::Format_ARGB32_Premultiplied
// reads them as they are).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::ui {

struct ShadowParams {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    int darkness = 134;  // alpha of the shadow's core, 0..255
    int sharpness = 5;   // blur radius, 0..20
    int size = 0;        // how far the shadow grows beyond the window on each side, -20..20
    int offsetX = 5;     // where the shadow sits relative to the window
    int offsetY = 5;
};

// A window row's pixels inside the window's region: columns [left, right). A row with no
// pixel inside has left >= right.
struct RowSpan {
    int left = 0;
    int right = 0;
    bool empty() const { return left >= right; }
    bool operator==(const RowSpan&) const = default;
};

struct ShadowPicture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;  // row-major, width * height
    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    bool empty() const { return pixels.empty(); }
};

// The kernel of the blur: (2K+1) x (2K+1) pixels, K = max(sharpness, size), centre in the middle.
struct ShadowKernel {
    int radius = 0;
    std::vector<uint32_t> pixels;
    uint32_t at(int dx, int dy) const {
        return pixels[static_cast<size_t>(dy + radius) * (2 * radius + 1) + dx + radius];
    }
};

// `alpha` and the colour, premultiplied.
uint32_t PremultipliedPixel(const ShadowParams& params, int alpha);

// Every row of a plain w x h rectangle: [0, w).
std::vector<RowSpan> RectangleSpans(int width, int height);

ShadowKernel ComputeShadowKernel(const ShadowParams& params);

// The picture for a window of `width` x `height` whose region has the row spans `windowSpans`
// (one per window row, window coordinates). The picture is (width + 2 size) x (height + 2 size)
// and belongs at (window left + offsetX - size, window top + offsetY - size). Empty when the
// sizes or parameters are out of range or the spans do not match the height.
ShadowPicture ComputeShadowPicture(int width, int height, const std::vector<RowSpan>& windowSpans,
                                   const ShadowParams& params);

}  // namespace platform::ui
