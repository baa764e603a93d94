// Software rasterizer: fills polygons given as edge lists into a 32-bit
// BGRA surface (top-down rows, one u32 0xAARRGGBB per pixel as it lies in
// memory on little-endian machines), sampling each pixel at its centre.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct SwfRasterEdge {
    double x0, y0, x1, y1;  // device pixels
};

struct CSwfSurface {
    int32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;  // row y starts at y * width

    void Resize(int32_t w, int32_t h);
    void Clear(uint32_t argb);
    uint32_t At(int32_t x, int32_t y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

enum class SwfFillRule { EvenOdd, NonZero };

// Fills the area enclosed by the edges; edges run in any order and direction.
void SwfRasterFill(CSwfSurface& surface, const std::vector<SwfRasterEdge>& edges, uint32_t argb, SwfFillRule rule);

// Whether the point lies inside the area, by the same rule as the fill.
bool SwfRasterContains(const std::vector<SwfRasterEdge>& edges, double x, double y, SwfFillRule rule);

// Adds the outline of a stroke of the given width along a polyline segment
// (square ends, so that joined segments cover their corners).
void SwfStrokeSegment(std::vector<SwfRasterEdge>& out, double x0, double y0, double x1, double y1, double width);
