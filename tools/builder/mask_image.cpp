/*
 * Turns a Windows bitmap into a mask file: a little-endian u32 length followed by rectangle region
 * data that RegionData builds from the runs ScanRuns finds among pixels not of the key colour.
 * CheckMaskFile validates a ready-made mask file against the same layout, and DefaultPicture
 * builds a 96 by 64 bitmap in code.
 */
#include "tools/builder/mask_image.h"

#include "shell/window_region.h"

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

}  // namespace

bool MaskFromBitmap(const std::vector<uint8_t>& bitmap, uint32_t keyRgb, std::vector<uint8_t>* mask,
                    std::string* error) {
    // A 14-byte file header plus an info header of at least 40 bytes, whose size is stored at
    // offset 14, must be present.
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
    // A negative height marks rows stored top first; a positive height stores the bottom row
    // first.
    bool topDown = height < 0;
    uint32_t rows = uint32_t(topDown ? -height : height);
    // Rows are padded to whole 32-bit words: 3 pixels at 24 bits take 9 bytes but are stored as
    // 12.
    uint64_t stride = (uint64_t(width) * bits + 31) / 32 * 4;
    if (uint64_t(offset) + stride * rows > bitmap.size()) {
        *error = "bitmap file shorter than its pixels";
        return false;
    }
    size_t pixelBytes = bits / 8;
    auto opaque = [&](int32_t x, int32_t y) {
        // y counts from the top, so bottom-up files read file row rows-1-y; pixels are stored
        // blue, green, red and reassembled as 0xRRGGBB to compare with keyRgb.
        const uint8_t* p = bitmap.data() + offset + stride * (topDown ? uint32_t(y) : rows - 1 - uint32_t(y)) +
                           size_t(x) * pixelBytes;
        return (uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]) != keyRgb;
    };
    // every opaque pixel counts, single ones too
    std::vector<RegionBox> rectangles = ScanRuns({0, 0, width, int32_t(rows)}, 1, opaque);
    RegionBox bounds;
    // With no opaque pixels the bounds stay a default RegionBox and the region has no rectangles.
    if (!rectangles.empty()) {
        bounds = rectangles.front();
        for (const RegionBox& box : rectangles) {
            bounds.left = std::min(bounds.left, box.left);
            bounds.right = std::max(bounds.right, box.right);
            bounds.bottom = std::max(bounds.bottom, box.bottom);
        }
    }
    std::vector<uint8_t> region = RegionData(rectangles, bounds);
    mask->clear();
    // The length word counts only the region bytes that follow it.
    PutLe32(*mask, uint32_t(region.size()));
    mask->insert(mask->end(), region.begin(), region.end());
    return true;
}

bool CheckMaskFile(const std::vector<uint8_t>& mask, std::string* error) {
    // The length word must equal the bytes after it, and the rectangle count at offset 12 times 16
    // bytes per rectangle must fill the rest exactly: 3 rectangles need 48 bytes after the header.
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
    // File size is 54 header bytes plus 288 bytes per row times 64 rows; 288 is already a multiple
    // of 4, so rows need no padding.
    PutLe32(bitmap, 54 + stride * height);
    PutLe32(bitmap, 0);
    PutLe32(bitmap, 54);
    // A positive height makes this a bottom-up bitmap.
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
