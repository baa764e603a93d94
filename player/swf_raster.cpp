/*
 * Fills polygons given as loose edge lists into a CSwfSurface by scanlines, tests points against
 * the same fill rule, and turns line segments into fillable outlines. SwfRasterFill turns each
 * edge into a top-to-bottom record, sorts the records by top, and walks the rows sampling at y +
 * 0.5. For each row it keeps the edges spanning the centre, sorts their x crossings, and sums
 * winding directions from left to right. Every gap the rule calls inside is blended pixel by
 * pixel. SwfRasterContains counts crossings to the right of the point, and SwfStrokeSegment emits
 * a closed four-edge rectangle for SwfRasterFill.
 */
#include "player/swf_raster.h"

#include <algorithm>
#include <cmath>

void CSwfSurface::Resize(int32_t w, int32_t h) {
    // Negative sizes clamp to zero, and every pixel is reset to 0, so earlier content is lost.
    width = w > 0 ? w : 0;
    height = h > 0 ? h : 0;
    pixels.assign(size_t(width) * size_t(height), 0);
}

void CSwfSurface::Clear(uint32_t argb) {
    std::fill(pixels.begin(), pixels.end(), argb);
}

namespace {

// Source-over blend whose result alpha is always 0xFF. Per channel, s=255, d=0, a=128 gives
// (32640+127)/255 = 128, and the +127 rounds to nearest.
uint32_t Blend(uint32_t dst, uint32_t src) {
    uint32_t a = src >> 24;
    if (a == 255) return src;
    if (a == 0) return dst;
    uint32_t out = 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        uint32_t s = (src >> shift) & 0xFF, d = (dst >> shift) & 0xFF;
        out |= ((s * a + d * (255 - a) + 127) / 255) << shift;
    }
    return out;
}

// One edge crossing the current row centre: dir is +1 for edges running down in y and -1 for edges
// running up. Sorting looks at x only.
struct Crossing {
    double x;
    int dir;
    bool operator<(const Crossing& o) const { return x < o.x; }
};

// In two's complement, winding -1 also has its low bit set, so even-odd treats -1 like 1.
bool Inside(int winding, SwfFillRule rule) {
    return rule == SwfFillRule::NonZero ? winding != 0 : (winding & 1) != 0;
}

}  // namespace

void SwfRasterFill(CSwfSurface& surface, const std::vector<SwfRasterEdge>& edges, uint32_t argb, SwfFillRule rule) {
    // A fully transparent colour or an empty surface would change nothing, so it returns early.
    if (surface.width == 0 || surface.height == 0 || (argb >> 24) == 0) return;
    struct Active {
        double yTop, yBottom, x0, slope;
        int dir;
    };
    std::vector<Active> list;
    list.reserve(edges.size());
    for (const SwfRasterEdge& e : edges) {
        if (!std::isfinite(e.x0) || !std::isfinite(e.y0) || !std::isfinite(e.x1) || !std::isfinite(e.y1)) continue;
        // Horizontal edges never cross a row centre and would make the slope divide by zero.
        if (e.y0 == e.y1) continue;
        Active a;
        a.dir = e.y1 > e.y0 ? 1 : -1;
        // xt is the x of the upper endpoint, so x0 plus slope times the distance below yTop gives
        // the crossing.
        double xt = e.y0 < e.y1 ? e.x0 : e.x1, xb = e.y0 < e.y1 ? e.x1 : e.x0;
        a.yTop = std::min(e.y0, e.y1);
        a.yBottom = std::max(e.y0, e.y1);
        a.slope = (xb - xt) / (a.yBottom - a.yTop);
        a.x0 = xt;
        list.push_back(a);
    }
    if (list.empty()) return;
    std::sort(list.begin(), list.end(), [](const Active& l, const Active& r) { return l.yTop < r.yTop; });
    // Starts at most one row above the first centre the topmost edge can reach. For yTop 3.2 this
    // is row 2, whose centre 2.5 is above the edge and simply finds no crossing.
    double yFirst = std::max(0.0, std::floor(list.front().yTop - 0.5));
    if (yFirst >= surface.height) return;
    std::vector<const Active*> active;
    std::vector<Crossing> crossings;
    size_t next = 0;
    for (int32_t y = int32_t(yFirst); y < surface.height; ++y) {
        double yc = y + 0.5;
        while (next < list.size() && list[next].yTop <= yc) active.push_back(&list[next++]);
        // Edges cover the half-open range yTop <= yc < yBottom, so a vertex shared by two edges is
        // counted only once.
        active.erase(std::remove_if(active.begin(), active.end(), [yc](const Active* a) { return a->yBottom <= yc; }),
                     active.end());
        if (active.empty()) {
            // Rows with no edges are skipped; once no edges remain to enter either, no lower row
            // can be filled.
            if (next >= list.size()) break;
            continue;
        }
        crossings.clear();
        for (const Active* a : active)
            if (a->yTop <= yc) crossings.push_back({a->x0 + (yc - a->yTop) * a->slope, a->dir});
        std::sort(crossings.begin(), crossings.end());
        uint32_t* row = surface.pixels.data() + size_t(y) * size_t(surface.width);
        int winding = 0;
        // The last crossing only closes a span, so it is never the start of one.
        for (size_t i = 0; i + 1 < crossings.size(); ++i) {
            winding += crossings[i].dir;
            if (!Inside(winding, rule)) continue;
            // A pixel is filled when its centre x + 0.5 lies in [from, to). For crossings 2.3 and
            // 5.6 this gives ceil(1.8)=2 to ceil(5.1)=6, so pixels 2 to 5.
            double from = std::ceil(crossings[i].x - 0.5), to = std::ceil(crossings[i + 1].x - 0.5);
            // Both ends clamp to [0, width], so spans partly off the surface are cut and never
            // index outside the row.
            int32_t x0 = from < 0 ? 0 : from > surface.width ? surface.width : int32_t(from);
            int32_t x1 = to < 0 ? 0 : to > surface.width ? surface.width : int32_t(to);
            for (int32_t x = x0; x < x1; ++x) row[x] = Blend(row[x], argb);
        }
    }
}

// Uses the same half-open y range as the fill and counts only crossings strictly right of x.
bool SwfRasterContains(const std::vector<SwfRasterEdge>& edges, double x, double y, SwfFillRule rule) {
    int winding = 0;
    for (const SwfRasterEdge& e : edges) {
        if (e.y0 == e.y1) continue;
        double top = std::min(e.y0, e.y1), bottom = std::max(e.y0, e.y1);
        if (y < top || y >= bottom) continue;
        double xc = e.x0 + (y - e.y0) * (e.x1 - e.x0) / (e.y1 - e.y0);
        if (xc > x) winding += e.y1 > e.y0 ? 1 : -1;
    }
    return Inside(winding, rule);
}

// The rectangle reaches h past both endpoints along the segment. A zero-length segment takes the
// direction (1,0) and becomes a width-by-width square. The corners are listed in ring order, so
// the four edges close the outline.
void SwfStrokeSegment(std::vector<SwfRasterEdge>& out, double x0, double y0, double x1, double y1, double width) {
    double dx = x1 - x0, dy = y1 - y0;
    double len = std::sqrt(dx * dx + dy * dy);
    double h = width / 2;
    double ux = len > 0 ? dx / len : 1, uy = len > 0 ? dy / len : 0;
    double nx = -uy * h, ny = ux * h;
    double ax = x0 - ux * h, ay = y0 - uy * h, bx = x1 + ux * h, by = y1 + uy * h;
    double p[4][2] = {{ax + nx, ay + ny}, {bx + nx, by + ny}, {bx - nx, by - ny}, {ax - nx, ay - ny}};
    for (int i = 0; i < 4; ++i) {
        int j = (i + 1) % 4;
        out.push_back({p[i][0], p[i][1], p[j][0], p[j][1]});
    }
}
