#include "tools/builder/mask_image.h"

#include <algorithm>

namespace {

uint32_t Le32(const std::vector<uint8_t>& bytes, size_t at) {
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

uint16_t Le16(const std::vector<uint8_t>& bytes, size_t at) { return uint16_t(bytes[at] | bytes[at + 1] << 8); }

void PutLe32(std::vector<uint8_t>& bytes, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(uint8_t(value >> shift));
}

constexpr size_t kRegionHeaderSize = 32;
constexpr uint32_t kRegionRectangles = 1;

}  // namespace

bool MaskFromBitmap(const std::vector<uint8_t>& bitmap, uint32_t keyRgb, std::vector<uint8_t>* mask,
                    std::string* error) {
    if (bitmap.size() < 54 || bitmap[0] != 'B' || bitmap[1] != 'M' || Le32(bitmap, 14) < 40) {
        *error = "not a Windows bitmap file";
        return false;
    }
    uint32_t offset = Le32(bitmap, 10);
    int32_t width = int32_t(Le32(bitmap, 18));
    int32_t height = int32_t(Le32(bitmap, 22));
    uint16_t bits = Le16(bitmap, 28);
    uint32_t compression = Le32(bitmap, 30);
    if ((bits != 24 && bits != 32) || compression != 0 || width <= 0 || height == 0 || height == INT32_MIN ||
        width > 32767 || height > 32767 || height < -32767) {
        *error = "unsupported bitmap: only uncompressed 24- and 32-bit bitmaps up to 32767 pixels a side";
        return false;
    }
    bool topDown = height < 0;
    uint32_t rows = uint32_t(topDown ? -height : height);
    uint64_t stride = (uint64_t(width) * bits + 31) / 32 * 4;
    if (uint64_t(offset) + stride * rows > bitmap.size()) {
        *error = "bitmap file shorter than its pixels";
        return false;
    }
    std::vector<int32_t> rectangles;
    int32_t bound[4] = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    size_t pixelBytes = bits / 8;
    for (uint32_t y = 0; y < rows; y++) {
        const uint8_t* row = bitmap.data() + offset + stride * (topDown ? y : rows - 1 - y);
        auto opaque = [&](int32_t x) {
            const uint8_t* p = row + size_t(x) * pixelBytes;
            return (uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]) != keyRgb;
        };
        for (int32_t x = 0; x < width;) {
            if (!opaque(x)) {
                x++;
                continue;
            }
            int32_t start = x;
            while (x < width && opaque(x)) x++;
            int32_t rectangle[4] = {start, int32_t(y), x, int32_t(y + 1)};
            rectangles.insert(rectangles.end(), rectangle, rectangle + 4);
            bound[0] = std::min(bound[0], start);
            bound[1] = std::min(bound[1], int32_t(y));
            bound[2] = std::max(bound[2], x);
            bound[3] = std::max(bound[3], int32_t(y + 1));
        }
    }
    if (rectangles.empty()) std::fill(bound, bound + 4, 0);
    uint32_t count = uint32_t(rectangles.size() / 4);
    mask->clear();
    PutLe32(*mask, uint32_t(kRegionHeaderSize + count * 16));
    PutLe32(*mask, kRegionHeaderSize);
    PutLe32(*mask, kRegionRectangles);
    PutLe32(*mask, count);
    PutLe32(*mask, count * 16);
    for (int32_t side : bound) PutLe32(*mask, uint32_t(side));
    for (int32_t side : rectangles) PutLe32(*mask, uint32_t(side));
    return true;
}

bool CheckMaskFile(const std::vector<uint8_t>& mask, std::string* error) {
    if (mask.size() < 4 + kRegionHeaderSize || Le32(mask, 0) != mask.size() - 4 || Le32(mask, 4) != kRegionHeaderSize ||
        Le32(mask, 8) != kRegionRectangles || uint64_t(Le32(mask, 12)) * 16 != mask.size() - 4 - kRegionHeaderSize) {
        *error = "not a mask file (length, a rectangle region header and its rectangles)";
        return false;
    }
    return true;
}

std::vector<uint8_t> DefaultPicture() {
    const uint32_t width = 96, height = 64, stride = width * 3;
    std::vector<uint8_t> bitmap;
    bitmap.push_back('B');
    bitmap.push_back('M');
    PutLe32(bitmap, 54 + stride * height);
    PutLe32(bitmap, 0);
    PutLe32(bitmap, 54);
    for (uint32_t value : {40u, width, height}) PutLe32(bitmap, value);
    PutLe32(bitmap, 1 | 24 << 16);  // planes, bits per pixel
    for (uint32_t value : {0u, stride * height, 2835u, 2835u, 0u, 0u}) PutLe32(bitmap, value);
    for (uint32_t y = 0; y < height; y++)
        for (uint32_t x = 0; x < width; x++) {
            // A blue-to-teal sweep: blue, green, red bytes.
            bitmap.push_back(uint8_t(160 + y));
            bitmap.push_back(uint8_t(x * 2));
            bitmap.push_back(uint8_t(32));
        }
    return bitmap;
}
