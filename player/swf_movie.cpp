/*
 * Implements composition, inversion and application of the affine matrix and colour transform that
 * drawing and hit-testing chain down the display tree.
 */
#include "player/swf_movie.h"

#include <cmath>

SwfMatrix SwfMatrix::Then(const SwfMatrix& o) const {
    SwfMatrix r;
    r.a = o.a * a + o.c * b;
    r.b = o.b * a + o.d * b;
    r.c = o.a * c + o.c * d;
    r.d = o.b * c + o.d * d;
    r.tx = o.a * tx + o.c * ty + o.tx;
    r.ty = o.b * tx + o.d * ty + o.ty;
    return r;
}

bool SwfMatrix::Invert(SwfMatrix& out) const {
    double det = a * d - b * c;
    // A near-singular matrix, such as a zero scale, has no usable inverse: the call returns false
    // and leaves out unchanged.
    if (std::fabs(det) < 1e-12) return false;
    out.a = d / det;
    out.b = -b / det;
    out.c = -c / det;
    out.d = a / det;
    out.tx = -(out.a * tx + out.c * ty);
    out.ty = -(out.b * tx + out.d * ty);
    return true;
}

SwfColorTransform SwfColorTransform::Then(const SwfColorTransform& o) const {
    SwfColorTransform r;
    for (int i = 0; i < 4; ++i) {
        r.mul[i] = mul[i] * o.mul[i];
        r.add[i] = add[i] * o.mul[i] + o.add[i];
    }
    return r;
}

uint32_t SwfColorTransform::Apply(uint32_t argb) const {
    // These shifts take red, green, blue and alpha out of an ARGB word, matching the channel order
    // of mul and add.
    const int shifts[4] = {16, 8, 0, 24};
    uint32_t out = 0;
    for (int i = 0; i < 4; ++i) {
        double v = double((argb >> shifts[i]) & 0xFF) * mul[i] + add[i];
        // Each channel is clamped to 0..255 and rounded; for example 200 * 1.5 = 300 becomes 255.
        int32_t c = v < 0 ? 0 : v > 255 ? 255 : int32_t(v + 0.5);
        out |= uint32_t(c) << shifts[i];
    }
    return out;
}
