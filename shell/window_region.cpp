/*
 * Produces and checks region data: a header of header size, type, rectangle count, rectangle byte
 * count and bounds, then 16-byte left, top, right, bottom rectangles, all as little-endian 32-bit
 * values. ScanRuns turns an opacity test into rectangles, RegionData packs them behind a header,
 * ReadMaskRegion takes such data from a length-prefixed block, and ComputeMaskTransform maps a
 * mask of mw x mh onto a cw x ch client area.
 */
#include "shell/window_region.h"

#include <cmath>

namespace {

uint32_t Le32(const uint8_t* bytes) {
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

void PutLe32(std::vector<uint8_t>& bytes, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(uint8_t(value >> shift));
}

}  // namespace

bool ReadMaskRegion(const uint8_t* bytes, size_t size, std::vector<uint8_t>* region) {
    if (size < 4) return false;
    uint64_t length = Le32(bytes);
    // The prefix counts the bytes after it; 64-bit arithmetic keeps count * 16 from overflowing in
    // the check below.
    if (length < kRegionHeaderSize || length > size - 4) return false;
    const uint8_t* data = bytes + 4;
    uint64_t count = Le32(data + 8);
    if (Le32(data) != kRegionHeaderSize || Le32(data + 4) != kRegionRectangles ||
        count * 16 > length - kRegionHeaderSize)
        return false;
    // Trailing bytes are dropped: with count 2 and 40 rectangle bytes present, only 32 are kept.
    region->assign(data, data + kRegionHeaderSize + count * 16);
    // the stated byte count of the rectangles follows what is there
    uint32_t rectangleBytes = uint32_t(count * 16);
    for (int i = 0; i < 4; i++) (*region)[12 + i] = uint8_t(rectangleBytes >> (8 * i));
    return true;
}

bool ComputeMaskTransform(int32_t scaleMode, int32_t cw, int32_t ch, int32_t mw, int32_t mh, MaskTransform* out) {
    if (mw < 1 || mh < 1) return false;
    MaskTransform t;
    float x = float(cw) / float(mw), y = float(ch) / float(mh);
    // Uniform scale, with the leftover space halved by integer division: client 800 x 600, mask
    // 400 x 400 and mode 0 give scale 1.5, dx 100, dy 0.
    auto centre = [&](float s) {
        t.sx = t.sy = s;
        int32_t w = int32_t(s * float(mw)), h = int32_t(s * float(mh));
        t.dx = float((cw - w) / 2);
        t.dy = float((ch - h) / 2);
    };
    switch (scaleMode) {
    case 0: centre(std::fmin(x, y)); break;
    case 1: centre(std::fmax(x, y)); break;
    case 2:
        t.sx = x;
        t.sy = y;
        break;
    case 3:
        t.sx = t.sy = 1;
        t.dx = float((cw - mw) / 2);
        t.dy = float((ch - mh) / 2);
        break;
    default: break;  // no scale known: the zero-filled transform
    }
    *out = t;
    return true;
}

std::vector<RegionBox> ScanRuns(const RegionBox& area, int32_t minimumRun,
                                const std::function<bool(int32_t x, int32_t y)>& opaque) {
    std::vector<RegionBox> runs;
    // Each maximal opaque run in a row becomes a one-pixel-tall box: row 0111010 with minimumRun 2
    // gives one box from x 1 up to 4, and the single pixel at 5 is dropped.
    for (int32_t y = area.top; y < area.bottom; y++) {
        for (int32_t x = area.left; x < area.right;) {
            if (!opaque(x, y)) {
                x++;
                continue;
            }
            int32_t start = x;
            while (x < area.right && opaque(x, y)) x++;
            if (x - start >= minimumRun) runs.push_back({start, y, x, y + 1});
        }
    }
    return runs;
}

std::vector<uint8_t> RegionData(const std::vector<RegionBox>& rectangles, const RegionBox& bounds) {
    std::vector<uint8_t> data;
    data.reserve(kRegionHeaderSize + rectangles.size() * 16);
    uint32_t count = uint32_t(rectangles.size());
    PutLe32(data, kRegionHeaderSize);
    PutLe32(data, kRegionRectangles);
    PutLe32(data, count);
    PutLe32(data, count * 16);
    // The bounds are the caller's, not computed from the rectangles.
    for (int32_t side : {bounds.left, bounds.top, bounds.right, bounds.bottom}) PutLe32(data, uint32_t(side));
    for (const RegionBox& box : rectangles)
        for (int32_t side : {box.left, box.top, box.right, box.bottom}) PutLe32(data, uint32_t(side));
    return data;
}
