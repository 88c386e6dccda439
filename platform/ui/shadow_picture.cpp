#include "platform/ui/shadow_picture.h"

#include <algorithm>
#include <cmath>

namespace platform::ui {
namespace {

constexpr int kMaxSharpness = 20;
constexpr int kMaxSize = 20;
constexpr long long kMaxPixels = 64ll * 1024 * 1024;

// Fills picture row `y` from column `from` up to `to` (clipped to the picture) with `pixel`.
void fillRow(ShadowPicture& pic, int y, int from, int to, uint32_t pixel) {
    from = std::max(from, 0);
    to = std::min(to, pic.width);
    uint32_t* row = pic.pixels.data() + static_cast<size_t>(y) * pic.width;
    for (int x = from; x < to; ++x) {
        row[x] = pixel;
    }
}

// Every pixel under the kernel centred on (cx, cy) becomes the larger of itself and the
// kernel's pixel, compared as unsigned numbers.
void stamp(ShadowPicture& pic, const ShadowKernel& k, int cx, int cy) {
    const int r = k.radius;
    for (int dy = -r; dy <= r; ++dy) {
        const int y = cy + dy;
        if (y < 0 || y >= pic.height) {
            continue;
        }
        uint32_t* row = pic.pixels.data() + static_cast<size_t>(y) * pic.width;
        for (int dx = -r; dx <= r; ++dx) {
            const int x = cx + dx;
            if (x >= 0 && x < pic.width) {
                row[x] = std::max(row[x], k.at(dx, dy));
            }
        }
    }
}

}  // namespace

uint32_t PremultipliedPixel(const ShadowParams& p, int alpha) {
    const auto a = static_cast<uint32_t>(alpha);
    return (a << 24) | ((p.red * a / 255) << 16) | ((p.green * a / 255) << 8) | (p.blue * a / 255);
}

std::vector<RowSpan> RectangleSpans(int width, int height) {
    return std::vector<RowSpan>(static_cast<size_t>(std::max(height, 0)), RowSpan{0, width});
}

ShadowKernel ComputeShadowKernel(const ShadowParams& p) {
    ShadowKernel k;
    k.radius = std::max(p.sharpness, p.size);
    const int solid = p.size > p.sharpness ? p.size - p.sharpness : 0;
    const int side = 2 * k.radius + 1;
    k.pixels.resize(static_cast<size_t>(side) * side);
    for (int dy = -k.radius; dy <= k.radius; ++dy) {
        for (int dx = -k.radius; dx <= k.radius; ++dx) {
            const double r = std::sqrt(static_cast<double>(dx * dx + dy * dy));
            int alpha = 0;
            if (r < solid) {
                alpha = p.darkness;
            } else if (r <= k.radius) {
                alpha = static_cast<int>((1.0 - (r - solid) / (p.sharpness + 1.0)) * p.darkness);
            }
            k.pixels[static_cast<size_t>(dy + k.radius) * side + dx + k.radius] = PremultipliedPixel(p, alpha);
        }
    }
    return k;
}

ShadowPicture ComputeShadowPicture(int w, int h, const std::vector<RowSpan>& windowSpans, const ShadowParams& p) {
    const int s = p.size;
    const int W = w + 2 * s;
    const int H = h + 2 * s;
    if (w <= 0 || h <= 0 || W <= 0 || H <= 0 || static_cast<long long>(W) * H > kMaxPixels ||
        windowSpans.size() != static_cast<size_t>(h) || p.darkness < 0 || p.darkness > 255 || p.sharpness < 0 ||
        p.sharpness > kMaxSharpness || s < -kMaxSize || s > kMaxSize) {
        return {};
    }
    ShadowPicture pic;
    pic.width = W;
    pic.height = H;
    pic.pixels.assign(static_cast<size_t>(W) * H, 0);

    // Spans in picture rows; rows[i] is picture row i - 1, with an empty row above the first
    // and below the last. An empty span is the window's [w, 0) shifted like the others.
    const RowSpan empty{w + s, s};
    auto windowSpan = [&](int r) {
        const RowSpan& span = windowSpans[static_cast<size_t>(r)];
        return span.empty() ? RowSpan{w, 0} : span;
    };
    std::vector<RowSpan> rows(static_cast<size_t>(H) + 2, empty);
    for (int r = 0; r < h; ++r) {
        const int y = r + s;
        if (y >= 0 && y < H) {
            const RowSpan span = windowSpan(r);
            rows[static_cast<size_t>(y) + 1] = {span.left + s, span.right + s};
        }
    }

    // Erosion: each pass takes every row from the previous pass's row and its two neighbours.
    for (int pass = 0; pass < p.sharpness - s; ++pass) {
        const std::vector<RowSpan> prev = rows;
        for (size_t i = 1; i <= static_cast<size_t>(H); ++i) {
            rows[i].left = std::max({prev[i - 1].left, prev[i].left, prev[i + 1].left}) + 1;
            rows[i].right = std::min({prev[i - 1].right, prev[i].right, prev[i + 1].right}) - 1;
        }
    }
    auto row = [&](int y) -> const RowSpan& { return rows[static_cast<size_t>(y) + 1]; };

    // Blurred border: the kernel stamped along each row's ends, where the rows above and below
    // do not cover the row.
    const ShadowKernel kernel = ComputeShadowKernel(p);
    const int K = kernel.radius;
    for (int y = K; y <= H - K - 1; ++y) {
        const RowSpan& span = row(y);
        if (span.empty()) {
            continue;
        }
        const RowSpan& up = row(y - 1);
        const RowSpan& down = row(y + 1);
        int x = span.left;
        const int leftRunEnd = std::min(std::max(up.left, down.left) + 1, span.right);
        for (; x < leftRunEnd; ++x) {
            stamp(pic, kernel, x, y);
        }
        for (x = std::max(x, std::min(up.right, down.right) - 1); x < span.right; ++x) {
            stamp(pic, kernel, x, y);
        }
    }

    // Inside: the core colour; under the window (shifted back by the offset): transparent.
    const uint32_t centre = PremultipliedPixel(p, p.darkness);
    const int yBegin = std::min(K, std::max(s - p.offsetY, 0));
    const int yEnd = std::max(H - K, std::min(h + s - p.offsetY, h + 2 * s));
    for (int y = std::max(yBegin, 0); y < std::min(yEnd, H); ++y) {
        const int a = row(y).left;
        const int b = row(y).right;
        const int windowRow = y - s + p.offsetY;
        if (windowRow < 0 || windowRow >= h) {
            fillRow(pic, y, a, b, centre);
            continue;
        }
        const RowSpan under = windowSpan(windowRow);
        const int cutLeft = under.left + s - p.offsetX;
        const int cutRight = under.right + s - p.offsetX;
        fillRow(pic, y, a, std::min(cutLeft, b), centre);
        fillRow(pic, y, std::max(cutLeft, 0), std::min(cutRight, W), 0);
        fillRow(pic, y, std::max(cutRight, a), b, centre);
    }
    return pic;
}

}  // namespace platform::ui
