// Window outlines as rectangle lists, portable so that they are tested and
// fuzzed natively: the mask files the builder makes (a u32 length and a
// rectangle region in movie pixels), their fit onto the scaled movie, and
// the scan of a rendering that turns its opaque pixels into rectangles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// The rectangle region layout of the system: a 32-byte header (its size 32,
// type 1, the rectangle count, their bytes, the bounding rectangle), then
// the rectangles as left, top, right, bottom.
constexpr uint32_t kRegionHeaderSize = 32;
constexpr uint32_t kRegionRectangles = 1;

struct RegionBox {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// The region data of a mask file: only a whole, consistent region (header
// size 32, type 1, 16 bytes a rectangle, all within the length the file
// states and holds) is taken; false leaves *region untouched.
bool ReadMaskRegion(const uint8_t* bytes, size_t size, std::vector<uint8_t>* region);

// How a mask in movie pixels lands on the control: x' = sx * x + dx,
// y' = sy * y + dy.
struct MaskTransform {
    float sx = 0, sy = 0, dx = 0, dy = 0;
};

// The transform for a scale mode (0 show all, 1 no border, 2 exact fit,
// 3 no scale) of a movie of mw x mh in a control of cw x ch; false while
// the movie's size is unknown (no mask fits then).
bool ComputeMaskTransform(int32_t scaleMode, int32_t cw, int32_t ch, int32_t mw, int32_t mh, MaskTransform* out);

// The runs of opaque pixels of each row of `area` (top to bottom, left to
// right), a run of at least minimumRun pixels becoming the rectangle
// (start, y, end, y + 1).
std::vector<RegionBox> ScanRuns(const RegionBox& area, int32_t minimumRun,
                                const std::function<bool(int32_t x, int32_t y)>& opaque);

// The region data for rectangles with the given bounding rectangle.
std::vector<uint8_t> RegionData(const std::vector<RegionBox>& rectangles, const RegionBox& bounds);
