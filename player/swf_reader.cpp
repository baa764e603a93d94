/*
 * Parses an SWF file into a SwfMovie. SwfReadMovie checks the header and inflates the zlib body of
 * the 'C' form, up to kSwfMaxInflatedBytes, into an image that keeps the 8-byte header so offsets
 * match the file. It then reads frame size, rate and count. ReadTags walks the tag headers and
 * hands each tag a CSwfBitReader ending at that tag's end, then sends the tag to the shape,
 * button, sprite, place or remove readers. CSwfBitReader reads bits most significant first; its
 * byte reads align first, and reads past the end return 0 and set the overrun flag. One
 * SwfReadBudget, shared by the root and every sprite, caps definitions, records and edges.
 */
#include "player/swf_reader.h"

#include <zlib.h>

#include <cstring>

// The byte 0xB0 read as Bits(3) yields binary 101 = 5. On running out it returns 0, throwing away
// any partly built value.
uint32_t CSwfBitReader::Bits(unsigned count) {
    uint32_t value = 0;
    for (unsigned i = 0; i < count; ++i) {
        if (m_pos >= m_size) {
            m_overrun = true;
            return 0;
        }
        value = (value << 1) | ((m_data[m_pos] >> (7 - m_bit)) & 1u);
        if (++m_bit == 8) {
            m_bit = 0;
            ++m_pos;
        }
    }
    return value;
}

int32_t CSwfBitReader::SignedBits(unsigned count) {
    if (count == 0) return 0;
    uint32_t v = Bits(count);
    // Sign extension: with count 5, v = 30 (binary 11110) has bit 4 set and becomes -2. A 32-bit
    // value already fills the word.
    if (count < 32 && (v & (1u << (count - 1)))) v |= ~0u << count;
    return int32_t(v);
}

uint8_t CSwfBitReader::U8() {
    Align();
    if (m_pos >= m_size) {
        m_overrun = true;
        return 0;
    }
    return m_data[m_pos++];
}

// Little-endian: the first byte is the low one.
uint16_t CSwfBitReader::U16() {
    uint16_t lo = U8();
    return uint16_t(lo | (uint16_t(U8()) << 8));
}

uint32_t CSwfBitReader::U32() {
    uint32_t lo = U16();
    return lo | (uint32_t(U16()) << 16);
}

std::string CSwfBitReader::String() {
    Align();
    std::string s;
    while (m_pos < m_size && m_data[m_pos] != 0) s.push_back(char(m_data[m_pos++]));
    // An unterminated string still returns the characters read but flags overrun; otherwise the
    // terminator is consumed.
    if (m_pos >= m_size)
        m_overrun = true;
    else
        ++m_pos;
    return s;
}

void CSwfBitReader::Skip(size_t bytes) {
    Align();
    // Skipping past the end stops at the end and flags overrun, rather than leaving the position
    // out of range.
    if (bytes > Remaining()) {
        m_overrun = true;
        m_pos = m_size;
    } else {
        m_pos += bytes;
    }
}

SwfRect CSwfBitReader::Rect() {
    Align();
    // A 5-bit field gives the width of the four signed values that follow, in the order xMin,
    // xMax, yMin, yMax.
    unsigned n = Bits(5);
    SwfRect r;
    r.xMin = SignedBits(n);
    r.xMax = SignedBits(n);
    r.yMin = SignedBits(n);
    r.yMax = SignedBits(n);
    Align();
    return r;
}

SwfMatrix CSwfBitReader::Matrix() {
    Align();
    SwfMatrix m;
    // Scale and rotate/skew pairs are each optional and 16.16 fixed point; parts not present keep
    // the SwfMatrix defaults. Translation is always present and is whole units.
    if (Bits(1)) {
        unsigned n = Bits(5);
        m.a = SignedBits(n) / 65536.0;
        m.d = SignedBits(n) / 65536.0;
    }
    if (Bits(1)) {
        unsigned n = Bits(5);
        m.b = SignedBits(n) / 65536.0;
        m.c = SignedBits(n) / 65536.0;
    }
    unsigned n = Bits(5);
    m.tx = SignedBits(n);
    m.ty = SignedBits(n);
    Align();
    return m;
}

SwfColorTransform CSwfBitReader::ColorTransform(bool withAlpha) {
    Align();
    SwfColorTransform t;
    // The add flag comes before the multiply flag in the bits, but multipliers are read first.
    // Multipliers are 8.8 fixed point, so 256 reads as 1.0.
    bool hasAdd = Bits(1) != 0;
    bool hasMul = Bits(1) != 0;
    unsigned n = Bits(4);
    int channels = withAlpha ? 4 : 3;
    if (hasMul)
        for (int i = 0; i < channels; ++i) t.mul[i] = SignedBits(n) / 256.0;
    if (hasAdd)
        for (int i = 0; i < channels; ++i) t.add[i] = SignedBits(n);
    Align();
    return t;
}

uint32_t CSwfBitReader::Rgb() {
    uint32_t r = U8(), g = U8(), b = U8();
    // Rgb always reports opaque; Rgba strips that alpha and puts in the fourth byte.
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

uint32_t CSwfBitReader::Rgba() {
    uint32_t rgb = Rgb() & 0xFFFFFFu;
    return rgb | (uint32_t(U8()) << 24);
}

namespace {

enum SwfTag : uint16_t {
    TagEnd = 0,
    TagShowFrame = 1,
    TagDefineShape = 2,
    TagPlaceObject = 4,
    TagRemoveObject = 5,
    TagDefineButton = 7,
    TagSetBackgroundColor = 9,
    TagDoAction = 12,
    TagDefineShape2 = 22,
    TagPlaceObject2 = 26,
    TagRemoveObject2 = 28,
    TagDefineShape3 = 32,
    TagDefineButton2 = 34,
    TagDefineSprite = 39,
    TagFrameLabel = 43,
};

// Returns the fill count from before this list, so local style i maps to base + i. Every style
// appends exactly one colour, whatever its type, so that mapping holds. Bitmap fills keep the grey
// default. An unknown type consumes the rest of the tag, because its length cannot be known.
uint32_t ReadFillStyles(CSwfBitReader& in, int shapeVersion, SwfShape& shape) {
    uint32_t count = in.U8();
    if (count == 0xFF && shapeVersion >= 2) count = in.U16();
    uint32_t base = uint32_t(shape.fills.size());
    for (uint32_t i = 0; i < count && !in.Overrun(); ++i) {
        uint8_t type = in.U8();
        uint32_t colour = 0xFF808080u;
        if (type == 0x00) {
            colour = shapeVersion >= 3 ? in.Rgba() : in.Rgb();
        } else if (type == 0x10 || type == 0x12 || type == 0x13) {
            // Gradients are shown in their first colour.
            in.Matrix();
            in.Align();
            // The low 4 bits give the gradient record count; each record is a ratio byte and then
            // a colour.
            uint32_t records = in.U8() & 0x0F;
            for (uint32_t g = 0; g < records; ++g) {
                in.U8();
                uint32_t c = shapeVersion >= 3 ? in.Rgba() : in.Rgb();
                if (g == 0) colour = c;
            }
            // This gradient type carries one more 16-bit field after its records.
            if (type == 0x13) in.U16();
        } else if (type >= 0x40 && type <= 0x43) {
            in.U16();
            in.Matrix();
        } else {
            in.Skip(in.Remaining());  // unknown style: the rest cannot be parsed
        }
        shape.fills.push_back(colour);
    }
    return base;
}

// Same counting rule and return value as the fill list; each style is a 16-bit width and a colour.
uint32_t ReadLineStyles(CSwfBitReader& in, int shapeVersion, SwfShape& shape) {
    uint32_t count = in.U8();
    if (count == 0xFF && shapeVersion >= 2) count = in.U16();
    uint32_t base = uint32_t(shape.lines.size());
    for (uint32_t i = 0; i < count && !in.Overrun(); ++i) {
        SwfLineStyle style;
        style.width = in.U16();
        style.argb = shapeVersion >= 3 ? in.Rgba() : in.Rgb();
        shape.lines.push_back(style);
    }
    return base;
}

// The fields are fixed, and the colour transform is read only if bytes remain before the tag end.
SwfPlace ReadPlaceObject(CSwfBitReader& in, size_t end) {
    SwfPlace p;
    p.hasCharacter = true;
    p.characterId = in.U16();
    p.depth = in.U16();
    p.hasMatrix = true;
    p.matrix = in.Matrix();
    if (in.Position() < end) {
        p.hasColor = true;
        p.color = in.ColorTransform(false);
    }
    return p;
}

SwfPlace ReadPlaceObject2(CSwfBitReader& in) {
    SwfPlace p;
    uint8_t flags = in.U8();
    p.depth = in.U16();
    // Bit 0 marks a move of what is at the depth; bits 0x02 to 0x40 each gate one optional field,
    // in this read order.
    p.move = flags & 0x01;
    if (flags & 0x02) {
        p.hasCharacter = true;
        p.characterId = in.U16();
    }
    if (flags & 0x04) {
        p.hasMatrix = true;
        p.matrix = in.Matrix();
    }
    if (flags & 0x08) {
        p.hasColor = true;
        p.color = in.ColorTransform(true);
    }
    if (flags & 0x10) {
        p.hasRatio = true;
        p.ratio = in.U16();
    }
    if (flags & 0x20) {
        p.hasName = true;
        p.name = in.String();
    }
    if (flags & 0x40) {
        p.hasClipDepth = true;
        p.clipDepth = in.U16();
    }
    // Clip event handlers (flag 0x80) are not played; the tag ends here for us.
    return p;
}

// Action records end with a zero byte; the code is kept as written and
// checked again when it runs.
std::vector<uint8_t> ReadActionBlock(CSwfBitReader& in, size_t end) {
    // Copies the raw bytes from the current position to end, then moves past them.
    size_t start = in.Position();
    std::vector<uint8_t> code(in.Data() + start, in.Data() + end);
    in.Skip(end - start);
    return code;
}

// Stops at a zero flags byte, on overrun, or when the record budget is used up. A record whose
// read overran is dropped rather than kept half-filled.
void ReadButtonRecords(CSwfBitReader& in, bool version2, SwfButton& button, SwfReadBudget& budget) {
    while (!in.Overrun() && budget.records > 0) {
        uint8_t flags = in.U8();
        if (flags == 0) break;
        SwfButtonRecord r;
        r.states = flags & 0x0F;
        r.characterId = in.U16();
        r.depth = in.U16();
        r.matrix = in.Matrix();
        if (version2) {
            r.color = in.ColorTransform(true);
            if (flags & 0x10) {  // filter list: not drawn, skipped
                uint8_t filters = in.U8();
                for (uint8_t f = 0; f < filters && !in.Overrun(); ++f) {
                    static const uint8_t kFilterSizes[8] = {15, 22, 27, 23, 0, 80, 0, 0};
                    uint8_t id = in.U8();
                    // Ids above 7, or with a zero entry, have no fixed size here, so the rest of
                    // the body is abandoned.
                    if (id > 7 || kFilterSizes[id] == 0) {
                        in.Skip(in.Remaining());
                        break;
                    }
                    in.Skip(kFilterSizes[id]);
                }
            }
            if (flags & 0x20) in.U8();  // blend mode
        }
        if (in.Overrun()) break;
        button.records.push_back(r);
        --budget.records;
    }
}

// The 16-bit action offset counts from the position of the offset field itself. Each condition
// record is a 16-bit size, two condition bytes, then code. With actionStart 3 and offset 20, the
// first record is at 23.
void ReadButton2(CSwfBitReader& in, size_t end, SwfButton& button, SwfReadBudget& budget) {
    in.U8();  // track-as-menu flag: menus behave as push buttons here
    size_t actionStart = in.Position();
    uint16_t actionOffset = in.U16();
    ReadButtonRecords(in, true, button, budget);
    if (actionOffset == 0) return;
    size_t pos = actionStart + actionOffset;
    while (pos + 4 <= end && budget.records > 0) {
        // A fresh reader ending at the tag end, so a bad record cannot read past the tag.
        CSwfBitReader cond(in.Data(), end);
        cond.Skip(pos);
        uint16_t size = cond.U16();
        uint8_t hi = cond.U8(), lo = cond.U8();
        SwfButtonAction action;
        // First byte: IdleToOverDown .. IdleToOverUp (bit 7 .. 0); second byte:
        // key code (bits 7..1) and OverDownToIdle (bit 0).
        uint16_t c = 0;
        if (hi & 0x01) c |= CondIdleToOverUp;
        if (hi & 0x02) c |= CondOverUpToIdle;
        if (hi & 0x04) c |= CondOverUpToOverDown;
        if (hi & 0x08) c |= CondOverDownToOverUp;
        if (hi & 0x10) c |= CondOverDownToOutDown;
        if (hi & 0x20) c |= CondOutDownToOverDown;
        if (hi & 0x40) c |= CondOutDownToIdle;
        if (hi & 0x80) c |= CondIdleToOverDown;
        if (lo & 0x01) c |= CondOverDownToIdle;
        action.conditions = c;
        // The size counts the 4 header bytes. pos 23 and size 10 give code bytes 27 to 32, and the
        // next record is at 33. Size 0 marks the last record, whose code runs to the tag end.
        size_t codeEnd = size == 0 ? end : pos + size;
        // A size over the tag end, or too small to hold its own header, ends the list.
        if (codeEnd > end || codeEnd < pos + 4) break;
        action.code.assign(in.Data() + pos + 4, in.Data() + codeEnd);
        button.actions.push_back(std::move(action));
        --budget.records;
        if (size == 0) break;
        pos = codeEnd;
    }
}

// A later definition with the same id replaces the mapping; the earlier object stays in its
// vector.
void AddCharacter(SwfMovie& movie, uint16_t id, SwfCharacterKind kind, uint32_t index) {
    movie.characters[id] = SwfCharacter{kind, index};
}

// Reads control tags into a timeline until End or the end of the range.
// Returns true when an End tag was met.
bool ReadTags(CSwfBitReader& in, size_t end, SwfMovie& movie, SwfTimeline& timeline, bool isRoot,
              SwfReadBudget& budget) {
    SwfFrame frame;
    bool frameHasContent = false;
    bool sawEnd = false;
    while (in.Position() + 2 <= end) {
        // The upper 10 bits are the tag code and the lower 6 the length, where 0x3F means a 32-bit
        // length follows. Header 0x0043 is code 1, length 3.
        uint16_t header = in.U16();
        uint16_t code = header >> 6;
        uint32_t length = header & 0x3F;
        if (length == 0x3F) {
            if (in.Position() + 4 > end) break;
            length = in.U32();
        }
        size_t bodyStart = in.Position();
        // Comparing against end - bodyStart avoids overflow from adding a huge length.
        if (length > end - bodyStart) break;  // lying length: stop here
        size_t bodyEnd = bodyStart + length;
        CSwfBitReader body(in.Data(), bodyEnd);
        body.Skip(bodyStart);
        // The outer reader always moves on by the declared length, however much of the body the
        // handler used.
        in.Skip(length);
        if (code == TagEnd) {
            sawEnd = true;
            break;
        }
        bool definition = code == TagDefineShape || code == TagDefineShape2 || code == TagDefineShape3 ||
                          code == TagDefineButton || code == TagDefineButton2 || code == TagDefineSprite;
        bool record = code == TagPlaceObject || code == TagPlaceObject2 || code == TagRemoveObject ||
                      code == TagRemoveObject2 || code == TagDoAction || code == TagFrameLabel;
        // Once its budget is empty, a definition or record tag is skipped whole. ShowFrame and
        // other tags are never counted.
        if ((definition && budget.definitions == 0) || (record && budget.records == 0)) continue;
        if (definition) --budget.definitions;
        if (record) --budget.records;
        switch (code) {
        case TagShowFrame:
            // At the frame cap, parsing stops and reports no End tag.
            if (timeline.frames.size() >= kSwfMaxFrames) return false;
            timeline.frames.push_back(std::move(frame));
            frame = SwfFrame();
            frameHasContent = false;
            continue;
        case TagSetBackgroundColor:
            // A negative backgroundColor means unset, so only the first colour tag in the root
            // timeline is kept.
            if (isRoot && length >= 3 && movie.backgroundColor < 0)
                movie.backgroundColor = int32_t(body.Rgb() & 0xFFFFFFu);
            continue;
        case TagDefineShape:
        case TagDefineShape2:
        case TagDefineShape3: {
            uint16_t id = body.U16();
            SwfShape shape;
            SwfReadShape(body, code == TagDefineShape ? 1 : code == TagDefineShape2 ? 2 : 3, shape, budget);
            movie.shapes.push_back(std::move(shape));
            AddCharacter(movie, id, SwfCharacterKind::Shape, uint32_t(movie.shapes.size() - 1));
            continue;
        }
        case TagDefineButton:
        case TagDefineButton2: {
            uint16_t id = body.U16();
            SwfButton button;
            if (code == TagDefineButton) {
                ReadButtonRecords(body, false, button, budget);
                SwfButtonAction release;
                release.conditions = CondOverDownToOverUp;
                release.code = ReadActionBlock(body, bodyEnd);
                button.actions.push_back(std::move(release));
            } else {
                ReadButton2(body, bodyEnd, button, budget);
            }
            movie.buttons.push_back(std::move(button));
            AddCharacter(movie, id, SwfCharacterKind::Button, uint32_t(movie.buttons.size() - 1));
            continue;
        }
        case TagDefineSprite: {
            if (!isRoot) continue;  // sprites cannot define sprites
            uint16_t id = body.U16();
            body.U16();  // declared frame count: the ShowFrame tags decide
            SwfTimeline sprite;
            // The recursion shares movie and budget, so a sprite's shapes and buttons go into the
            // movie's common tables. A sprite with no frames gets one empty frame.
            ReadTags(body, bodyEnd, movie, sprite, false, budget);
            if (sprite.frames.empty()) sprite.frames.emplace_back();
            movie.sprites.push_back(std::move(sprite));
            AddCharacter(movie, id, SwfCharacterKind::Sprite, uint32_t(movie.sprites.size() - 1));
            continue;
        }
        case TagPlaceObject:
        case TagPlaceObject2: {
            SwfControl control;
            control.kind = SwfControl::Place;
            control.place = code == TagPlaceObject ? ReadPlaceObject(body, bodyEnd) : ReadPlaceObject2(body);
            // A place tag that overran its body is dropped.
            if (!body.Overrun()) {
                frame.controls.push_back(control);
                frameHasContent = true;
            }
            continue;
        }
        case TagRemoveObject:
        case TagRemoveObject2: {
            SwfControl control;
            control.kind = SwfControl::Remove;
            // The first form has a character id before the depth; only the depth is kept.
            if (code == TagRemoveObject) body.U16();
            control.place.depth = body.U16();
            if (!body.Overrun()) {
                frame.controls.push_back(control);
                frameHasContent = true;
            }
            continue;
        }
        case TagDoAction:
            frame.actions.push_back(ReadActionBlock(body, bodyEnd));
            frameHasContent = true;
            continue;
        case TagFrameLabel:
            frame.label = body.String();
            frameHasContent = true;
            continue;
        default:
            continue;  // tags outside the played subset are skipped by length
        }
    }
    // Content after the last ShowFrame still becomes a final frame if the cap allows.
    if (frameHasContent && timeline.frames.size() < kSwfMaxFrames) timeline.frames.push_back(std::move(frame));
    return sawEnd;
}

}  // namespace

// Reads style lists, then records until the end marker, an overrun or an empty edge budget. Style
// indices in records are local and are made absolute by styleIndex. With base 2 and 4 fills in
// all, local 1 becomes 3, local 3 becomes 0 (too large), and 0 stays 0.
void SwfReadShape(CSwfBitReader& in, int shapeVersion, SwfShape& shape, SwfReadBudget& budget) {
    shape.bounds = in.Rect();
    uint32_t fillBase = ReadFillStyles(in, shapeVersion, shape);
    uint32_t lineBase = ReadLineStyles(in, shapeVersion, shape);
    unsigned fillBits = in.Bits(4), lineBits = in.Bits(4);
    int32_t x = 0, y = 0;
    uint32_t fill0 = 0, fill1 = 0, line = 0;
    auto styleIndex = [](uint32_t local, uint32_t base, size_t total) -> uint32_t {
        if (local == 0 || base + local > total) return 0;
        return base + local;
    };
    while (!in.Overrun() && budget.edges > 0) {
        // A leading 0 bit is a style-change or end record; a 1 bit is an edge.
        if (in.Bits(1) == 0) {
            uint32_t flags = in.Bits(5);
            if (flags == 0) break;  // end of shape
            // Move-to coordinates are absolute, not relative to the pen.
            if (flags & 0x01) {
                unsigned n = in.Bits(5);
                x = in.SignedBits(n);
                y = in.SignedBits(n);
            }
            if (flags & 0x02) fill0 = styleIndex(in.Bits(fillBits), fillBase, shape.fills.size());
            if (flags & 0x04) fill1 = styleIndex(in.Bits(fillBits), fillBase, shape.fills.size());
            if (flags & 0x08) line = styleIndex(in.Bits(lineBits), lineBase, shape.lines.size());
            // Only shape version 2 and up may bring new style lists; selected styles reset because
            // their old indices no longer apply.
            if ((flags & 0x10) && shapeVersion >= 2) {
                fillBase = ReadFillStyles(in, shapeVersion, shape);
                lineBase = ReadLineStyles(in, shapeVersion, shape);
                fillBits = in.Bits(4);
                lineBits = in.Bits(4);
                fill0 = fill1 = line = 0;
            }
            continue;
        }
        SwfEdge e{};
        e.x0 = x;
        e.y0 = y;
        e.fill0 = fill0;
        e.fill1 = fill1;
        e.line = line;
        bool straight = in.Bits(1) != 0;
        // The 4-bit field stores the coordinate width minus 2.
        unsigned n = in.Bits(4) + 2;
        if (straight) {
            int32_t dx = 0, dy = 0;
            // A set bit means both deltas are present; otherwise a second bit picks vertical only
            // or horizontal only.
            if (in.Bits(1)) {
                dx = in.SignedBits(n);
                dy = in.SignedBits(n);
            } else if (in.Bits(1)) {
                dy = in.SignedBits(n);
            } else {
                dx = in.SignedBits(n);
            }
            e.curved = false;
            e.x1 = x + dx;
            e.y1 = y + dy;
            // Straight edges get their control point at the midpoint, so they fit the same
            // quadratic form as curves.
            e.cx = (e.x0 + e.x1) / 2;
            e.cy = (e.y0 + e.y1) / 2;
        } else {
            int32_t cdx = in.SignedBits(n), cdy = in.SignedBits(n);
            int32_t adx = in.SignedBits(n), ady = in.SignedBits(n);
            e.curved = true;
            e.cx = x + cdx;
            e.cy = y + cdy;
            e.x1 = e.cx + adx;
            e.y1 = e.cy + ady;
        }
        // An edge whose bits overran is dropped, and the pen stays where it was.
        if (in.Overrun()) break;
        x = e.x1;
        y = e.y1;
        shape.edges.push_back(e);
        --budget.edges;
    }
}

bool SwfReadMovie(const uint8_t* data, size_t size, SwfMovie& movie) {
    movie = SwfMovie();
    // The signature is 'F' or 'C' followed by "WS"; byte 3 is the version and bytes 4 to 7 a
    // little-endian total length that includes the 8-byte header.
    if (size < 8 || data[1] != 'W' || data[2] != 'S' || (data[0] != 'F' && data[0] != 'C')) return false;
    movie.compressed = data[0] == 'C';
    movie.version = data[3];
    movie.declaredLength = uint32_t(data[4]) | (uint32_t(data[5]) << 8) | (uint32_t(data[6]) << 16) |
                           (uint32_t(data[7]) << 24);
    // The body is read as if it started at file offset 8, whichever form it has.
    std::vector<uint8_t> image(data, data + 8);
    if (movie.compressed) {
        // The inflated body should be the declared length minus the header, cut to the size cap.
        uint32_t wanted = movie.declaredLength > 8 ? movie.declaredLength - 8 : 0;
        if (wanted > kSwfMaxInflatedBytes) wanted = kSwfMaxInflatedBytes;
        image.resize(8 + size_t(wanted));
        z_stream z;
        std::memset(&z, 0, sizeof z);
        if (inflateInit(&z) != Z_OK) return true;
        z.next_in = const_cast<Bytef*>(data + 8);
        z.avail_in = uInt(size - 8);
        z.next_out = image.data() + 8;
        z.avail_out = uInt(wanted);
        // Inflates until the output is full or inflate stops returning Z_OK. The image is then cut
        // to the bytes actually produced.
        while (z.avail_out > 0) {
            int rc = inflate(&z, Z_NO_FLUSH);
            if (rc != Z_OK) break;  // stream end, damage, or no progress possible
        }
        image.resize(8 + size_t(wanted - z.avail_out));
        inflateEnd(&z);
    } else {
        // Uncompressed data is cut to the declared length when that is smaller, but always keeps
        // at least the 8 header bytes.
        size_t length = movie.declaredLength < size ? movie.declaredLength : size;
        if (length < 8) length = 8;
        image.assign(data, data + length);
    }
    CSwfBitReader in(image.data(), image.size());
    in.Skip(8);
    movie.frameRect = in.Rect();
    // The frame rate is 8.8 fixed point, so 0x1800 reads as 24.0.
    movie.frameRate = in.U16() / 256.0;
    movie.declaredFrames = in.U16();
    // A header cut short still yields a playable movie: an empty frame rect and one empty frame.
    if (in.Overrun()) {
        movie.frameRect = SwfRect();
        movie.root.frames.emplace_back();
        return true;
    }
    SwfReadBudget budget;
    // complete is true only when the root timeline reached an End tag.
    movie.complete = ReadTags(in, image.size(), movie, movie.root, true, budget);
    if (movie.root.frames.empty()) movie.root.frames.emplace_back();
    return true;
}
