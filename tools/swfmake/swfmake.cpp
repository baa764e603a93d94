// swfmake: writes a SWF movie from a short text description.
//
//   swfmake description.txt movie.swf
//
// Lines (pixels for coordinates, '#' starts a comment line):
//   movie W H [rate R] [version V] [compressed] [length N]
//   background #RRGGBB
//   shape ID [kind 1|2|3] [fill #RRGGBB[AA]] [line W #RRGGBB[AA]] rect X Y W H
//   shape ... ellipse CX CY RX RY | polygon X Y X Y ...
//   button ID|button2 ID  up S over S down S hit S, then "release" (and for
//       button2 "press") action blocks closed by "end", then "endbutton"
//   sprite ID ... end                       (a timeline of its own)
//   label NAME | showframe
//   place ID depth D [at X Y] [scale SX [SY]] [rotate DEG] [name N] [alpha PERCENT]
//   place1 ID depth D [at X Y]  | move depth D [at X Y] ... | remove depth D | remove1 ID depth D
//   do ... end                              (action block, see Assemble)
//   raw CODE HEXBYTES                       (any tag, for damaged movies)
#include "tools/swfmake/swf_writer.h"

#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Every description problem throws this. main prints it with the number of the last line read,
// which inside a block is the line where the problem was found.
struct SyntaxError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Splits on spaces, tabs and CRs. A quoted token keeps a leading '"' as a marker that Text
// removes, and a backslash takes the next character literally, so "a\"b" becomes the marker
// followed by a"b. Unquoted tokens may contain quotes and '#'.
std::vector<std::string> Tokenize(const std::string& line) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
            ++i;
            continue;
        }
        if (line[i] == '"') {
            std::string s = "\"";  // a leading quote marks a string token
            ++i;
            while (i < line.size() && line[i] != '"') {
                if (line[i] == '\\' && i + 1 < line.size()) ++i;
                s.push_back(line[i++]);
            }
            if (i >= line.size()) throw SyntaxError("unterminated string");
            ++i;
            out.push_back(s);
            continue;
        }
        size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
        out.push_back(line.substr(start, i - start));
    }
    return out;
}

// Removes the marker of a quoted token and passes other tokens through, so names and strings may
// be given with or without quotes.
std::string Text(const std::string& token) {
    return !token.empty() && token[0] == '"' ? token.substr(1) : token;
}

// The whole token must parse, and an empty token fails. Any strtod form is accepted, so callers
// converting to integers drop the fraction.
double Number(const std::string& token) {
    char* end = nullptr;
    double v = std::strtod(token.c_str(), &end);
    if (token.empty() || *end != 0) throw SyntaxError("number expected: " + token);
    return v;
}

// Converts pixels to twentieths, rounded to nearest: 1.5 gives 30, and -0.06 gives -1.
int32_t Twips(const std::string& token) {
    return int32_t(std::lround(Number(token) * 20));
}

// Returns 0xAARRGGBB. #RRGGBB gets alpha FF, and #RRGGBBAA moves the alpha byte to the top, so
// #11223344 gives 0x44112233.
uint32_t Colour(const std::string& token) {
    if (token.size() != 7 && token.size() != 9) throw SyntaxError("colour #RRGGBB or #RRGGBBAA expected: " + token);
    if (token[0] != '#') throw SyntaxError("colour expected: " + token);
    uint32_t v = uint32_t(std::strtoul(token.c_str() + 1, nullptr, 16));
    return token.size() == 7 ? (0xFF000000u | v) : ((v >> 8) | (v << 24));  // -> 0xAARRGGBB
}

struct Point {
    int32_t x, y;
};

// A straight segment uses only anchor, while a curved one runs through control to anchor. Both
// points are absolute twips.
struct Segment {
    bool curved;
    Point control, anchor;
};

// Parsing state of one timeline (the movie's or a sprite's).
struct Timeline {
    CSwfWriter tags;
    // Counts the showframe tags written to this timeline; it becomes the frame count of the header
    // or sprite.
    uint32_t frames = 0;
    // Set by anything added after the last showframe, so that the closing code adds one more frame
    // to hold it.
    bool pendingContent = false;
};

// Reads the description line by line, with Build driving the top level. Shape, button and sprite
// definitions collect in m_definitions until a timeline command flushes them ahead of that
// command's tags. Button, sprite and action blocks read their further lines themselves through
// NextLine, sharing m_line.
class CDescription {
public:
    explicit CDescription(std::istream& in) : m_in(in) {}
    std::vector<uint8_t> Build();

private:
    bool NextLine(std::vector<std::string>& tokens);
    void TimelineCommand(const std::vector<std::string>& t, Timeline& tl);
    void DefineShape(const std::vector<std::string>& t);
    void DefineButton(const std::vector<std::string>& t);
    void DefineSprite(const std::vector<std::string>& t);
    void Place(const std::vector<std::string>& t, size_t first, Timeline& tl, bool version1, bool move);
    std::vector<uint8_t> Assemble();
    void WriteMatrix(CSwfWriter& w, double sx, double sy, double rotate, int32_t tx, int32_t ty);

    std::istream& m_in;
    // Counts every line read, including skipped ones, and main reports it with errors.
    int m_line = 0;
    // These defaults apply when no movie line sets them: 550 by 400 pixels, 12 frames a second,
    // version 6, uncompressed.
    uint32_t m_width = 550, m_height = 400;
    double m_rate = 12;
    uint32_t m_version = 6;
    bool m_compressed = false;
    // -1 means the header length is computed; any other value is written into the header as given.
    long long m_forcedLength = -1;
    Timeline m_root;
    CSwfWriter m_definitions;  // shapes, buttons and sprites go before the frames that use them

public:
    int Line() const { return m_line; }
};

// Skips blank lines and lines whose first non-blank character is '#'. Every line read, skipped or
// not, advances m_line. On true the tokens are never empty, so callers may read t[0].
bool CDescription::NextLine(std::vector<std::string>& tokens) {
    std::string line;
    while (std::getline(m_in, line)) {
        ++m_line;
        size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#') continue;
        tokens = Tokenize(line);
        return true;
    }
    return false;
}

// Scale and rotation become 16.16 fixed values: a = sx·cos, d = sy·cos, b = sx·sin and c =
// -sy·sin. Each part is written only when it differs from identity, so scale 2 with no rotation
// gives a = d = 131072 and no rotate part. The translation width is 0 only when both tx and ty are
// zero, since SignedWidth never returns less than 1. The flush ends the matrix on a byte boundary.
void CDescription::WriteMatrix(CSwfWriter& w, double sx, double sy, double rotate, int32_t tx, int32_t ty) {
    double r = rotate * 3.14159265358979323846 / 180;
    int32_t a = int32_t(std::lround(sx * std::cos(r) * 65536)), d = int32_t(std::lround(sy * std::cos(r) * 65536));
    int32_t b = int32_t(std::lround(sx * std::sin(r) * 65536)), c = int32_t(std::lround(-sy * std::sin(r) * 65536));
    bool hasScale = a != 65536 || d != 65536, hasRotate = b != 0 || c != 0;
    w.Bits(hasScale, 1);
    if (hasScale) {
        unsigned n = CSwfWriter::SignedWidth({a, d});
        w.Bits(n, 5);
        w.SignedBits(a, n);
        w.SignedBits(d, n);
    }
    w.Bits(hasRotate, 1);
    if (hasRotate) {
        unsigned n = CSwfWriter::SignedWidth({b, c});
        w.Bits(n, 5);
        w.SignedBits(b, n);
        w.SignedBits(c, n);
    }
    unsigned n = (tx == 0 && ty == 0) ? 0 : CSwfWriter::SignedWidth({tx, ty});
    w.Bits(n, 5);
    w.SignedBits(tx, n);
    w.SignedBits(ty, n);
    w.Flush();
}

// Keywords may come in any order. A later outline word replaces an earlier one, and the last kind,
// fill or line given wins. Coordinates are converted to twips while parsing, and edges are later
// written as deltas from the previous point.
void CDescription::DefineShape(const std::vector<std::string>& t) {
    if (t.size() < 3) throw SyntaxError("shape ID ... expected");
    uint32_t id = uint32_t(Number(t[1]));
    int kind = 0;
    bool hasFill = false, hasLine = false;
    uint32_t fill = 0, lineColour = 0;
    int32_t lineWidth = 0;
    std::vector<Point> points;
    std::vector<Segment> path;
    Point start{0, 0};
    size_t i = 2;
    while (i < t.size()) {
        const std::string& k = t[i];
        if (k == "kind" && i + 1 < t.size()) {
            kind = int(Number(t[i + 1]));
            i += 2;
        } else if (k == "fill" && i + 1 < t.size()) {
            hasFill = true;
            fill = Colour(t[i + 1]);
            i += 2;
        } else if (k == "line" && i + 2 < t.size()) {
            hasLine = true;
            lineWidth = Twips(t[i + 1]);
            lineColour = Colour(t[i + 2]);
            i += 3;
        } else if (k == "rect" && i + 4 < t.size()) {
            int32_t x = Twips(t[i + 1]), y = Twips(t[i + 2]), w = Twips(t[i + 3]), h = Twips(t[i + 4]);
            start = {x, y};
            // The outline runs right, down, left and up, ending back at the top-left start.
            path = {{false, {}, {x + w, y}}, {false, {}, {x + w, y + h}}, {false, {}, {x, y + h}}, {false, {}, {x, y}}};
            i += 5;
        } else if (k == "ellipse" && i + 4 < t.size()) {
            int32_t cx = Twips(t[i + 1]), cy = Twips(t[i + 2]), rx = Twips(t[i + 3]), ry = Twips(t[i + 4]);
            // Eight quadratic arcs; control points at the tangent intersections.
            double k8 = 1 / std::cos(3.14159265358979323846 / 8);
            start = {cx + rx, cy};
            path.clear();
            for (int s = 1; s <= 8; ++s) {
                double a0 = (s - 0.5) * 3.14159265358979323846 / 4, a1 = s * 3.14159265358979323846 / 4;
                Point c{cx + int32_t(std::lround(rx * k8 * std::cos(a0))), cy + int32_t(std::lround(ry * k8 * std::sin(a0)))};
                Point a{cx + int32_t(std::lround(rx * std::cos(a1))), cy + int32_t(std::lround(ry * std::sin(a1)))};
                path.push_back({true, c, a});
            }
            // The last anchor is set to the start exactly, so rounding cannot leave the outline
            // open.
            path.back().anchor = start;
            i += 5;
        } else if (k == "polygon") {
            path.clear();
            ++i;
            std::vector<Point> pts;
            // Numbers are read in pairs while the token looks numeric, and the first other word
            // ends the polygon and is handled as the next keyword. An odd trailing number is left
            // to the keyword loop, which rejects it.
            while (i + 1 < t.size() && t[i].find_first_not_of("-0123456789.") == std::string::npos) {
                pts.push_back({Twips(t[i]), Twips(t[i + 1])});
                i += 2;
            }
            if (pts.size() < 3) throw SyntaxError("polygon needs three points");
            start = pts[0];
            for (size_t p = 1; p < pts.size(); ++p) path.push_back({false, {}, pts[p]});
            // The outline is closed back to the first point.
            path.push_back({false, {}, pts[0]});
        } else {
            throw SyntaxError("unknown shape word: " + k);
        }
    }
    if (path.empty()) throw SyntaxError("shape without outline");
    // Kind 0 means no kind was given. A fill or line colour that is not fully opaque picks 3,
    // which writes alpha bytes; otherwise 1 is used.
    if (kind == 0) kind = ((hasFill && (fill >> 24) != 0xFF) || (hasLine && (lineColour >> 24) != 0xFF)) ? 3 : 1;
    if (kind < 1 || kind > 3) throw SyntaxError("shape kind is 1, 2 or 3");
    CSwfWriter w;
    w.U16(id);
    int32_t minX = start.x, maxX = start.x, minY = start.y, maxY = start.y;
    for (const Segment& s : path) {
        minX = std::min(minX, std::min(s.anchor.x, s.curved ? s.control.x : s.anchor.x));
        maxX = std::max(maxX, std::max(s.anchor.x, s.curved ? s.control.x : s.anchor.x));
        minY = std::min(minY, std::min(s.anchor.y, s.curved ? s.control.y : s.anchor.y));
        maxY = std::max(maxY, std::max(s.anchor.y, s.curved ? s.control.y : s.anchor.y));
    }
    int32_t pad = hasLine ? lineWidth / 2 : 0;
    int32_t r[4] = {minX - pad, maxX + pad, minY - pad, maxY + pad};
    unsigned rn = CSwfWriter::SignedWidth({r[0], r[1], r[2], r[3]});
    w.Bits(rn, 5);
    for (int32_t v : r) w.SignedBits(v, rn);
    w.Flush();
    auto colour = [&](uint32_t argb) {
        w.U8((argb >> 16) & 0xFF);
        w.U8((argb >> 8) & 0xFF);
        w.U8(argb & 0xFF);
        if (kind == 3) w.U8(argb >> 24);
    };
    // There is at most one fill style and one line style, each list introduced by a one-byte
    // count.
    w.U8(hasFill ? 1 : 0);
    if (hasFill) {
        w.U8(0x00);
        colour(fill);
    }
    w.U8(hasLine ? 1 : 0);
    if (hasLine) {
        w.U16(uint32_t(lineWidth));
        colour(lineColour);
    }
    w.Bits(1, 4);  // fill index bits
    w.Bits(1, 4);  // line index bits
    // Style change: move to the start, fill1 and line style 1.
    w.Bits(0, 1);
    w.Bits(0, 1);                      // new styles
    w.Bits(hasLine ? 1 : 0, 1);        // line style
    w.Bits(hasFill ? 1 : 0, 1);        // fill style 1
    w.Bits(0, 1);                      // fill style 0
    w.Bits(1, 1);                      // move to
    // The move-to is absolute. The single 1 bits after it select style index 1 for the fill and
    // the line, written only for the styles flagged above.
    unsigned mn = CSwfWriter::SignedWidth({start.x, start.y});
    w.Bits(mn, 5);
    w.SignedBits(start.x, mn);
    w.SignedBits(start.y, mn);
    if (hasFill) w.Bits(1, 1);
    if (hasLine) w.Bits(1, 1);
    Point at = start;
    // Widths are stored minus 2, so at least 2 bits are used even for zero deltas.
    for (const Segment& s : path) {
        w.Bits(1, 1);  // edge
        if (s.curved) {
            // A curve stores the control point minus the current point, then the anchor minus the
            // control point.
            int32_t cdx = s.control.x - at.x, cdy = s.control.y - at.y;
            int32_t adx = s.anchor.x - s.control.x, ady = s.anchor.y - s.control.y;
            unsigned n = std::max(2u, CSwfWriter::SignedWidth({cdx, cdy, adx, ady}));
            w.Bits(0, 1);
            w.Bits(n - 2, 4);
            w.SignedBits(cdx, n);
            w.SignedBits(cdy, n);
            w.SignedBits(adx, n);
            w.SignedBits(ady, n);
        } else {
            int32_t dx = s.anchor.x - at.x, dy = s.anchor.y - at.y;
            unsigned n = std::max(2u, CSwfWriter::SignedWidth({dx, dy}));
            w.Bits(1, 1);
            w.Bits(n - 2, 4);
            w.Bits(1, 1);  // general line
            w.SignedBits(dx, n);
            w.SignedBits(dy, n);
        }
        at = s.anchor;
    }
    w.Bits(0, 6);  // end of shape
    // The shape goes to m_definitions, so it is emitted just before the tags of the next timeline
    // command, or at the end.
    m_definitions.Tag(kind == 1 ? 2 : kind == 2 ? 22 : 32, w.Data());
}

// Action assembly, one action per line:
//   no-operand actions by name (play, stop, add2, getvariable, ...),
//   push V... (strings in quotes, numbers, true, false, null, undefined, r:N, c:N),
//   gotoframe N, gotolabel L, geturl URL TARGET, geturl2 FLAGS, settarget T,
//   gotoframe2 PLAY, storeregister R, constants S..., waitforframe F SKIP,
//   jump @L, if @L, @L (a branch label), fscommand CMD ARGS, set NAME VALUE,
//   op CODE [HEXBYTES] for anything else, and "end" to close the block.
std::vector<uint8_t> CDescription::Assemble() {
    static const std::map<std::string, uint8_t> kSimple = {
        {"nextframe", 0x04}, {"prevframe", 0x05}, {"play", 0x06}, {"stop", 0x07}, {"togglequality", 0x08},
        {"stopsounds", 0x09}, {"add", 0x0A}, {"subtract", 0x0B}, {"multiply", 0x0C}, {"divide", 0x0D},
        {"equals", 0x0E}, {"less", 0x0F}, {"and", 0x10}, {"or", 0x11}, {"not", 0x12}, {"stringequals", 0x13},
        {"stringlength", 0x14}, {"stringextract", 0x15}, {"pop", 0x17}, {"tointeger", 0x18},
        {"getvariable", 0x1C}, {"setvariable", 0x1D}, {"settarget2", 0x20}, {"stringadd", 0x21},
        {"getproperty", 0x22}, {"setproperty", 0x23}, {"trace", 0x26}, {"stringless", 0x29}, {"throw", 0x2A},
        {"random", 0x30}, {"chartoascii", 0x32}, {"asciitochar", 0x33}, {"gettime", 0x34}, {"delete", 0x3A},
        {"delete2", 0x3B}, {"definelocal", 0x3C}, {"callfunction", 0x3D}, {"return", 0x3E}, {"modulo", 0x3F},
        {"definelocal2", 0x41}, {"typeof", 0x44}, {"targetpath", 0x45}, {"add2", 0x47}, {"less2", 0x48},
        {"equals2", 0x49}, {"tonumber", 0x4A}, {"tostring", 0x4B}, {"pushduplicate", 0x4C}, {"stackswap", 0x4D},
        {"getmember", 0x4E}, {"setmember", 0x4F}, {"increment", 0x50}, {"decrement", 0x51},
        {"callmethod", 0x52}, {"bitand", 0x60}, {"bitor", 0x61}, {"bitxor", 0x62}, {"bitlshift", 0x63},
        {"bitrshift", 0x64}, {"biturshift", 0x65}, {"strictequals", 0x66}, {"greater", 0x67},
        {"stringgreater", 0x68}, {"call", 0x9E}};
    // Records go to out. labels maps "@name" to the byte offset of the next record, and each fixup
    // remembers where a branch's 16-bit offset waits for its label.
    CSwfWriter out;
    std::map<std::string, size_t> labels;
    std::vector<std::pair<size_t, std::string>> fixups;  // offset of the s16 field, label
    // Codes 0x80 and above carry a 16-bit length and the body; lower codes are a single byte, and
    // the body is ignored.
    auto record = [&](uint8_t code, const std::vector<uint8_t>& body) {
        out.U8(code);
        if (code >= 0x80) {
            out.U16(uint32_t(body.size()));
            out.Bytes(body);
        }
    };
    std::vector<std::string> t;
    while (true) {
        // Running out of lines before "end" throws.
        if (!NextLine(t)) throw SyntaxError("action block without end");
        const std::string& op = t[0];
        CSwfWriter b;
        if (op == "end") break;
        // A label may come after the branches that use it; a repeated label keeps its last offset.
        if (op[0] == '@') {
            labels[op] = out.Data().size();
            continue;
        }
        auto simple = kSimple.find(op);
        if (simple != kSimple.end()) {
            record(simple->second, {});
        } else if (op == "push") {
            // Each value adds a type byte and a payload to one push record. Strings are
            // NUL-terminated, and r:N and c:N take a single byte for N.
            for (size_t i = 1; i < t.size(); ++i) {
                const std::string& v = t[i];
                if (v[0] == '"') {
                    b.U8(0);
                    b.String(Text(v));
                } else if (v == "true" || v == "false") {
                    b.U8(5);
                    b.U8(v == "true");
                } else if (v == "null") {
                    b.U8(2);
                } else if (v == "undefined") {
                    b.U8(3);
                } else if (v.rfind("r:", 0) == 0) {
                    b.U8(4);
                    b.U8(uint32_t(Number(v.substr(2))));
                } else if (v.rfind("c:", 0) == 0) {
                    b.U8(8);
                    b.U8(uint32_t(Number(v.substr(2))));
                } else {
                    double n = Number(v);
                    // Whole values within the signed 32-bit range are pushed as type 7
                    // little-endian integers. Other values become type 6, high word first and then
                    // low word, so 1.5 writes 0x3FF80000 and then 0.
                    if (n == std::trunc(n) && std::fabs(n) < 2147483648.0) {
                        b.U8(7);
                        b.U32(uint32_t(int32_t(n)));
                    } else {
                        uint64_t bits;
                        std::memcpy(&bits, &n, 8);
                        b.U8(6);
                        b.U32(uint32_t(bits >> 32));
                        b.U32(uint32_t(bits));
                    }
                }
            }
            record(0x96, b.Data());
        } else if (op == "gotoframe" && t.size() == 2) {
            b.U16(uint32_t(Number(t[1])));
            record(0x81, b.Data());
        } else if (op == "gotolabel" && t.size() == 2) {
            b.String(Text(t[1]));
            record(0x8C, b.Data());
        } else if (op == "geturl" && t.size() == 3) {
            b.String(Text(t[1]));
            b.String(Text(t[2]));
            record(0x83, b.Data());
        } else if (op == "fscommand" && t.size() == 3) {
            // fscommand is a geturl whose URL carries the "FSCommand:" prefix.
            b.String("FSCommand:" + Text(t[1]));
            b.String(Text(t[2]));
            record(0x83, b.Data());
        } else if (op == "set" && t.size() == 3) {
            b.U8(0);
            b.String(Text(t[1]));
            b.U8(0);
            b.String(Text(t[2]));
            record(0x96, b.Data());
            record(0x1D, {});
        } else if (op == "geturl2" && t.size() == 2) {
            b.U8(uint32_t(Number(t[1])));
            record(0x9A, b.Data());
        } else if (op == "settarget" && t.size() == 2) {
            b.String(Text(t[1]));
            record(0x8B, b.Data());
        } else if (op == "gotoframe2" && t.size() == 2) {
            // Only the low bit of PLAY is kept.
            b.U8(uint32_t(Number(t[1])) & 1);
            record(0x9F, b.Data());
        } else if (op == "storeregister" && t.size() == 2) {
            b.U8(uint32_t(Number(t[1])));
            record(0x87, b.Data());
        } else if (op == "constants") {
            // The count is the number of strings that follow on the line.
            b.U16(uint32_t(t.size() - 1));
            for (size_t i = 1; i < t.size(); ++i) b.String(Text(t[i]));
            record(0x88, b.Data());
        } else if (op == "waitforframe" && t.size() == 3) {
            b.U16(uint32_t(Number(t[1])));
            b.U8(uint32_t(Number(t[2])));
            record(0x8A, b.Data());
        } else if ((op == "jump" || op == "if") && t.size() == 2 && t[1][0] == '@') {
            // Branch records are written by hand: the code, length 2, and a zero placeholder whose
            // position is noted for patching.
            out.U8(op == "jump" ? 0x99 : 0x9D);
            out.U16(2);
            fixups.push_back({out.Data().size(), t[1]});
            out.U16(0);
        } else if ((op == "jump" || op == "if") && t.size() == 2) {
            out.U8(op == "jump" ? 0x99 : 0x9D);
            out.U16(2);
            // A numeric operand is used directly as the signed 16-bit offset, so -5 is stored as
            // 0xFFFB.
            out.U16(uint32_t(int32_t(Number(t[1]))) & 0xFFFF);
        } else if (op == "op" && t.size() >= 2) {
            // op CODE [HEX]: a raw record; with bytes, the length is theirs.
            uint8_t code = uint8_t(std::strtoul(t[1].c_str(), nullptr, 0));
            out.U8(code);
            if (t.size() > 2) {
                std::vector<uint8_t> bytes;
                for (size_t i = 2; i < t.size(); ++i) bytes.push_back(uint8_t(std::strtoul(t[i].c_str(), nullptr, 16)));
                out.Bytes(bytes);
            }
        } else {
            throw SyntaxError("unknown action: " + op);
        }
    }
    std::vector<uint8_t>& code = out.Data();
    for (auto& f : fixups) {
        auto it = labels.find(f.second);
        if (it == labels.end()) throw SyntaxError("unknown branch label " + f.second);
        // Offsets count from the end of the branch record, two bytes past the field. A label at 20
        // and a field at 10 therefore give 20 - 12 = 8.
        int32_t offset = int32_t(it->second) - int32_t(f.first + 2);
        code[f.first] = uint8_t(offset & 0xFF);
        code[f.first + 1] = uint8_t((offset >> 8) & 0xFF);
    }
    // A final 0 byte ends the action list, and callers that merge blocks remove it.
    code.push_back(0);
    return code;
}

// Reads state and character pairs from the line, then action blocks from the following lines. It
// writes either a version-1 button with all actions run together or a button2 with separate
// conditional blocks.
void CDescription::DefineButton(const std::vector<std::string>& t) {
    if (t.size() < 2) throw SyntaxError("button ID ... expected");
    bool v2 = t[0] == "button2";
    uint32_t id = uint32_t(Number(t[1]));
    std::vector<std::pair<uint8_t, uint32_t>> records;  // state bits, character
    // Pairs are read while two tokens remain, so a lone trailing token is ignored. Each pair
    // becomes one character record.
    for (size_t i = 2; i + 1 < t.size(); i += 2) {
        static const std::map<std::string, uint8_t> kStates = {{"up", 1}, {"over", 2}, {"down", 4}, {"hit", 8}};
        auto s = kStates.find(t[i]);
        if (s == kStates.end()) throw SyntaxError("button state up, over, down or hit expected");
        records.push_back({s->second, uint32_t(Number(t[i + 1]))});
    }
    // Action blocks follow: release ... end, press ... end, until "endbutton".
    std::vector<std::pair<uint16_t, std::vector<uint8_t>>> actions;
    std::vector<std::string> line;
    while (true) {
        if (!NextLine(line)) throw SyntaxError("button without endbutton");
        if (line[0] == "endbutton") break;
        if (line[0] == "release") {
            actions.push_back({0x0008, Assemble()});
        } else if (line[0] == "press") {
            if (!v2) throw SyntaxError("press actions need button2");
            actions.push_back({0x0004, Assemble()});
        } else {
            throw SyntaxError("release, press or endbutton expected");
        }
    }
    CSwfWriter w;
    w.U16(id);
    if (v2) w.U8(0);
    // The button2 action offset is patched after the records, once its distance is known, and
    // stays 0 when there are no actions.
    size_t offsetAt = w.Data().size();
    if (v2) w.U16(0);
    // Characters get depths 1, 2, 3 and so on in the order they were given.
    uint32_t depth = 1;
    for (auto& r : records) {
        w.U8(r.first);
        w.U16(r.second);
        w.U16(depth++);
        WriteMatrix(w, 1, 1, 0, 0, 0);
        if (v2) w.U8(0);  // colour transform with no terms
    }
    w.U8(0);
    if (v2) {
        if (!actions.empty()) {
            // The offset is measured from the field itself: a field at 3 with actions starting at
            // 30 gives 27.
            size_t offset = w.Data().size() - offsetAt;
            w.Data()[offsetAt] = uint8_t(offset & 0xFF);
            w.Data()[offsetAt + 1] = uint8_t(offset >> 8);
        }
        for (size_t i = 0; i < actions.size(); ++i) {
            // Each block's size covers its 4-byte header and its code, so the next block can be
            // found; the last block has size 0.
            size_t size = i + 1 < actions.size() ? actions[i].second.size() + 4 : 0;
            w.U16(uint32_t(size));
            // Condition word: the transition bits form the first byte.
            w.U8(actions[i].first & 0xFF);
            w.U8(0);
            w.Bytes(actions[i].second);
        }
    } else {
        // Version-1 blocks are joined in order into a single list; press blocks were refused
        // earlier, so all of them are release blocks.
        for (auto& a : actions) {
            std::vector<uint8_t> code = a.second;
            code.pop_back();  // one end byte closes all of them
            w.Bytes(code);
        }
        w.U8(0);
    }
    m_definitions.Tag(v2 ? 34 : 7, w.Data());
}

// Parses the words after the command: a character ID unless moving, then depth, position, scale,
// rotation, name and alpha in any order. place1 writes the version-1 tag, which always has an ID,
// a depth and a matrix. The other forms write a flags byte that records which optional parts
// follow.
void CDescription::Place(const std::vector<std::string>& t, size_t i, Timeline& tl, bool version1, bool move) {
    uint32_t character = 0;
    if (!move) character = uint32_t(Number(t[i++]));
    int32_t depth = -1, x = 0, y = 0;
    double sx = 1, sy = 1, rotate = 0, alpha = -1;
    bool hasMatrix = false;
    std::string name;
    // move may name a replacement character with "character N" straight after the command word.
    if (move && i < t.size() && t[i] == "character" && i + 1 < t.size()) {
        character = uint32_t(Number(t[i + 1]));
        i += 2;
    }
    while (i < t.size()) {
        const std::string& k = t[i];
        if (k == "depth" && i + 1 < t.size()) {
            depth = int32_t(Number(t[i + 1]));
            i += 2;
        } else if (k == "at" && i + 2 < t.size()) {
            x = Twips(t[i + 1]);
            y = Twips(t[i + 2]);
            hasMatrix = true;
            i += 3;
        } else if (k == "scale" && i + 1 < t.size()) {
            sx = sy = Number(t[i + 1]);
            i += 2;
            // A second numeric token after scale sets the vertical scale; otherwise both axes use
            // the first value.
            if (i < t.size() && t[i].find_first_not_of("-0123456789.") == std::string::npos) sy = Number(t[i++]);
            hasMatrix = true;
        } else if (k == "rotate" && i + 1 < t.size()) {
            rotate = Number(t[i + 1]);
            hasMatrix = true;
            i += 2;
        } else if (k == "name" && i + 1 < t.size()) {
            name = Text(t[i + 1]);
            i += 2;
        } else if (k == "alpha" && i + 1 < t.size()) {
            alpha = Number(t[i + 1]);
            i += 2;
        } else {
            throw SyntaxError("unknown place word: " + k);
        }
    }
    if (depth < 0) throw SyntaxError("depth expected");
    CSwfWriter w;
    if (version1) {
        w.U16(character);
        w.U16(uint32_t(depth));
        WriteMatrix(w, sx, sy, rotate, x, y);
        tl.tags.Tag(4, w.Data());
    } else {
        uint8_t flags = 0;
        if (move) flags |= 0x01;
        // A character ID of 0 counts as none and is not written.
        if (character) flags |= 0x02;
        // A new placement always carries a matrix, the identity when nothing was given. A move
        // carries one only when at, scale or rotate appears.
        if (hasMatrix || !move) flags |= 0x04;
        if (alpha >= 0) flags |= 0x08;
        if (!name.empty()) flags |= 0x20;
        w.U8(flags);
        w.U16(uint32_t(depth));
        if (character) w.U16(character);
        if (flags & 0x04) WriteMatrix(w, sx, sy, rotate, x, y);
        if (alpha >= 0) {
            // Multiply terms only: 1.0 for colours, alpha/100 for alpha, 8.8 fixed.
            int32_t a = int32_t(std::lround(alpha * 2.56));
            // The width covers 256, which needs 10 signed bits, so n is at least 10 and fits the
            // 4-bit width field.
            unsigned n = CSwfWriter::SignedWidth({256, a});
            w.Bits(0, 1);
            w.Bits(1, 1);
            w.Bits(n, 4);
            w.SignedBits(256, n);
            w.SignedBits(256, n);
            w.SignedBits(256, n);
            w.SignedBits(a, n);
            w.Flush();
        }
        if (!name.empty()) w.String(name);
        tl.tags.Tag(26, w.Data());
    }
    // Marks the frame as having content, so a closing showframe is added if none follows.
    tl.pendingContent = true;
}

// Handles the commands any timeline accepts. Definitions are not among them, so shape, button and
// sprite lines inside a sprite block fail as unknown commands.
void CDescription::TimelineCommand(const std::vector<std::string>& t, Timeline& tl) {
    const std::string& k = t[0];
    if (k == "showframe") {
        tl.tags.Tag(1, {});
        ++tl.frames;
        tl.pendingContent = false;
    } else if (k == "label" && t.size() == 2) {
        CSwfWriter w;
        w.String(Text(t[1]));
        tl.tags.Tag(43, w.Data());
        tl.pendingContent = true;
    } else if (k == "place" || k == "place1") {
        if (t.size() < 2) throw SyntaxError("place ID depth D expected");
        Place(t, 1, tl, k == "place1", false);
    } else if (k == "move") {
        Place(t, 1, tl, false, true);
    } else if (k == "remove" && t.size() == 3 && t[1] == "depth") {
        CSwfWriter w;
        w.U16(uint32_t(Number(t[2])));
        tl.tags.Tag(28, w.Data());
    } else if (k == "remove1" && t.size() == 4 && t[2] == "depth") {
        CSwfWriter w;
        w.U16(uint32_t(Number(t[1])));
        w.U16(uint32_t(Number(t[3])));
        tl.tags.Tag(5, w.Data());
    } else if (k == "do") {
        // The action block is read from the following lines up to "end".
        tl.tags.Tag(12, Assemble());
        tl.pendingContent = true;
    } else if (k == "raw" && t.size() >= 2) {
        std::vector<uint8_t> bytes;
        for (size_t i = 2; i < t.size(); ++i) bytes.push_back(uint8_t(std::strtoul(t[i].c_str(), nullptr, 16)));
        tl.tags.Tag(uint16_t(Number(t[1])), bytes);
    } else {
        throw SyntaxError("unknown command: " + k);
    }
}

// The sprite's tags are collected in a separate Timeline and nested into one definition tag with
// its ID and frame count. A sprite with no frames, or with content after its last showframe, gets
// a closing showframe, and an end tag closes its list.
void CDescription::DefineSprite(const std::vector<std::string>& t) {
    if (t.size() != 2) throw SyntaxError("sprite ID expected");
    Timeline sprite;
    std::vector<std::string> line;
    while (true) {
        if (!NextLine(line)) throw SyntaxError("sprite without end");
        if (line[0] == "end") break;
        TimelineCommand(line, sprite);
    }
    if (sprite.pendingContent || sprite.frames == 0) {
        sprite.tags.Tag(1, {});
        ++sprite.frames;
    }
    sprite.tags.Tag(0, {});
    CSwfWriter w;
    w.U16(uint32_t(Number(t[1])));
    w.U16(sprite.frames);
    w.Bytes(sprite.tags.Data());
    m_definitions.Tag(39, w.Data());
}

std::vector<uint8_t> CDescription::Build() {
    std::vector<std::string> t;
    while (NextLine(t)) {
        const std::string& k = t[0];
        // movie may appear anywhere and later lines overwrite earlier ones; the header is written
        // only after all lines are read.
        if (k == "movie") {
            if (t.size() < 3) throw SyntaxError("movie W H expected");
            m_width = uint32_t(Number(t[1]));
            m_height = uint32_t(Number(t[2]));
            for (size_t i = 3; i < t.size(); ++i) {
                if (t[i] == "rate" && i + 1 < t.size()) {
                    m_rate = Number(t[++i]);
                } else if (t[i] == "version" && i + 1 < t.size()) {
                    m_version = uint32_t(Number(t[++i]));
                } else if (t[i] == "compressed") {
                    m_compressed = true;
                } else if (t[i] == "length" && i + 1 < t.size()) {
                    m_forcedLength = (long long)Number(t[++i]);
                } else {
                    throw SyntaxError("unknown movie word: " + t[i]);
                }
            }
        } else if (k == "background" && t.size() == 2) {
            // The background is handled as a definition, so it is emitted before the next timeline
            // command, and its alpha is dropped.
            uint32_t c = Colour(t[1]);
            CSwfWriter w;
            w.U8((c >> 16) & 0xFF);
            w.U8((c >> 8) & 0xFF);
            w.U8(c & 0xFF);
            m_definitions.Tag(9, w.Data());
        } else if (k == "shape") {
            DefineShape(t);
        } else if (k == "button" || k == "button2") {
            DefineButton(t);
        } else if (k == "sprite") {
            DefineSprite(t);
        } else {
            // Definitions collected so far precede this frame's tags.
            m_root.tags.Bytes(m_definitions.Data());
            // Cleared so the same definitions are not written again.
            m_definitions.Data().clear();
            TimelineCommand(t, m_root);
        }
    }
    // Definitions after the last timeline command still go out, before the final frame.
    m_root.tags.Bytes(m_definitions.Data());
    // A movie with no showframe, or with content after the last one, gets one more frame.
    if (m_root.pendingContent || m_root.frames == 0) {
        m_root.tags.Tag(1, {});
        ++m_root.frames;
    }
    m_root.tags.Tag(0, {});

    CSwfWriter body;
    // The frame rectangle spans 0 to W and 0 to H in twips. For example, 550 by 400 gives 11000 by
    // 8000, which needs 15 signed bits each.
    int32_t w = int32_t(m_width * 20), h = int32_t(m_height * 20);
    unsigned n = CSwfWriter::SignedWidth({0, w, h});
    body.Bits(n, 5);
    body.SignedBits(0, n);
    body.SignedBits(w, n);
    body.SignedBits(0, n);
    body.SignedBits(h, n);
    body.Flush();
    // The rate is 8.8 fixed: 12 gives 3072, and 29.97 gives 7672.
    body.U16(uint32_t(std::lround(m_rate * 256)));
    body.U16(m_root.frames);
    body.Bytes(m_root.tags.Data());
    std::vector<uint8_t>& plain = body.Data();

    // The header length is the uncompressed body plus the 8-byte header, even when the body is
    // compressed; "length N" overrides it.
    uint32_t length = m_forcedLength >= 0 ? uint32_t(m_forcedLength) : uint32_t(plain.size() + 8);
    std::vector<uint8_t> file = {uint8_t(m_compressed ? 'C' : 'F'), 'W', 'S', uint8_t(m_version),
                                 uint8_t(length), uint8_t(length >> 8), uint8_t(length >> 16), uint8_t(length >> 24)};
    // Only the body after the 8-byte header is compressed, and the result is cut to the size
    // compress reports.
    if (m_compressed) {
        uLongf size = compressBound(uLong(plain.size()));
        std::vector<uint8_t> packed(size);
        if (compress(packed.data(), &size, plain.data(), uLong(plain.size())) != Z_OK)
            throw SyntaxError("compression failed");
        file.insert(file.end(), packed.begin(), packed.begin() + long(size));
    } else {
        file.insert(file.end(), plain.begin(), plain.end());
    }
    return file;
}

}  // namespace

// Exit codes: 2 for wrong arguments; 1 for an unreadable input, a description error or a failed
// write; 0 on success.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: swfmake description.txt movie.swf\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::fprintf(stderr, "swfmake: cannot open %s\n", argv[1]);
        return 1;
    }
    CDescription description(in);
    std::vector<uint8_t> movie;
    try {
        movie = description.Build();
    } catch (const SyntaxError& e) {
        // Errors are printed as "file(line): message", using the last line read.
        std::fprintf(stderr, "%s(%d): %s\n", argv[1], description.Line(), e.what());
        return 1;
    }
    // The output is opened only after the whole description has parsed, so a bad description
    // creates no file.
    FILE* out = std::fopen(argv[2], "wb");
    if (!out || std::fwrite(movie.data(), 1, movie.size(), out) != movie.size()) {
        std::fprintf(stderr, "swfmake: cannot write %s\n", argv[2]);
        if (out) std::fclose(out);
        return 1;
    }
    std::fclose(out);
    return 0;
}
