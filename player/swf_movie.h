// Decoded form of a SWF movie: definitions (shapes, buttons, sprites) and
// timelines of display-list commands. Everything the reader produces is
// self-contained, so a movie can be played without the file bytes.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct SwfRect {
    int32_t xMin = 0, xMax = 0, yMin = 0, yMax = 0;  // twips
};

// x' = a*x + c*y + tx ; y' = b*x + d*y + ty (twips)
struct SwfMatrix {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    SwfMatrix Then(const SwfMatrix& outer) const;  // outer applied after this
    void Apply(double x, double y, double& ox, double& oy) const {
        ox = a * x + c * y + tx;
        oy = b * x + d * y + ty;
    }
    bool Invert(SwfMatrix& out) const;
};

// Channels in order red, green, blue, alpha; add terms in 0..255 units.
struct SwfColorTransform {
    double mul[4] = {1, 1, 1, 1};
    double add[4] = {0, 0, 0, 0};
    SwfColorTransform Then(const SwfColorTransform& outer) const;
    uint32_t Apply(uint32_t argb) const;
};

struct SwfLineStyle {
    uint16_t width = 0;  // twips
    uint32_t argb = 0xFF000000u;
};

// One edge in shape coordinates; curved edges carry a control point.
// Style indexes count from 1 across all style tables of the shape (0 = none).
struct SwfEdge {
    int32_t x0, y0, cx, cy, x1, y1;
    bool curved;
    uint32_t fill0, fill1, line;
};

struct SwfShape {
    SwfRect bounds;
    std::vector<uint32_t> fills;  // argb; gradients and bitmaps are shown in one colour
    std::vector<SwfLineStyle> lines;
    std::vector<SwfEdge> edges;
};

struct SwfPlace {
    uint16_t depth = 0;
    bool move = false, hasCharacter = false, hasMatrix = false, hasColor = false;
    bool hasName = false, hasRatio = false, hasClipDepth = false;
    uint16_t characterId = 0, ratio = 0, clipDepth = 0;
    SwfMatrix matrix;
    SwfColorTransform color;
    std::string name;
};

struct SwfControl {
    enum Kind { Place, Remove } kind = Place;
    SwfPlace place;  // for Remove only place.depth counts
};

struct SwfFrame {
    std::vector<SwfControl> controls;
    std::vector<std::vector<uint8_t>> actions;
    std::string label;
};

struct SwfTimeline {
    std::vector<SwfFrame> frames;
};

enum SwfButtonState : uint8_t { ButtonUp = 1, ButtonOver = 2, ButtonDown = 4, ButtonHit = 8 };

struct SwfButtonRecord {
    uint8_t states = 0;
    uint16_t characterId = 0, depth = 0;
    SwfMatrix matrix;
    SwfColorTransform color;
};

// Transition bits of a button condition, as stored in the movie.
enum SwfButtonCondition : uint16_t {
    CondIdleToOverUp = 0x0001,
    CondOverUpToIdle = 0x0002,
    CondOverUpToOverDown = 0x0004,
    CondOverDownToOverUp = 0x0008,
    CondOverDownToOutDown = 0x0010,
    CondOutDownToOverDown = 0x0020,
    CondOutDownToIdle = 0x0040,
    CondIdleToOverDown = 0x0080,
    CondOverDownToIdle = 0x0100,
};

struct SwfButtonAction {
    uint16_t conditions = 0;
    std::vector<uint8_t> code;
};

struct SwfButton {
    std::vector<SwfButtonRecord> records;
    std::vector<SwfButtonAction> actions;
};

enum class SwfCharacterKind { Shape, Button, Sprite };

struct SwfCharacter {
    SwfCharacterKind kind;
    uint32_t index;  // into the movie's vector of that kind
};

struct SwfMovie {
    uint8_t version = 0;
    bool compressed = false;
    uint32_t declaredLength = 0;
    SwfRect frameRect;
    double frameRate = 12;
    uint16_t declaredFrames = 0;
    int32_t backgroundColor = -1;  // 0xRRGGBB or -1
    bool complete = false;         // the End tag was reached intact
    std::vector<SwfShape> shapes;
    std::vector<SwfButton> buttons;
    std::vector<SwfTimeline> sprites;
    std::map<uint16_t, SwfCharacter> characters;
    SwfTimeline root;

    // Pixel size as the projector's header reader computes it: each edge
    // truncated on its own, then subtracted.
    int32_t WidthPixels() const { return int32_t(frameRect.xMax * 0.05) - int32_t(frameRect.xMin * 0.05); }
    int32_t HeightPixels() const { return int32_t(frameRect.yMax * 0.05) - int32_t(frameRect.yMin * 0.05); }
};
