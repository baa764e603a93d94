/*
 * Runs one block of timeline action bytecode against a player's clips. SwfRunActions makes a
 * CAvmRunner for a clip and a block, and Run walks the records: it decodes each header and passes
 * the body to Step. Step executes one action on a value stack and calls back into CSwfPlayer for
 * frames, variables, properties and URLs. The free conversion functions turn values into strings,
 * numbers and booleans, with rules that depend on the movie version. Every action and every long
 * string pushed spends from the player's shared action budget, and the stack's entry count and
 * bytes are capped, so a runaway block stops early while the changes it already made remain.
 */
#include "player/swf_actions.h"

#include "player/swf_player.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// A whole number below 1e15 in magnitude prints as an integer; anything else prints with 15
// significant digits. So 3 gives "3", 0.1 gives "0.1" and 1e15 gives "1e+15". Undefined prints as
// an empty string before version 7. A clip value returns its text as it is.
std::string AvmToString(const AvmValue& v, uint8_t version) {
    switch (v.kind) {
    case AvmValue::Undefined: return version >= 7 ? "undefined" : "";
    case AvmValue::Null: return "null";
    case AvmValue::Boolean: return v.number != 0 ? "true" : "false";
    case AvmValue::String:
    case AvmValue::Clip: return v.text;
    case AvmValue::Number: break;
    }
    double n = v.number;
    if (std::isnan(n)) return "NaN";
    if (std::isinf(n)) return n > 0 ? "Infinity" : "-Infinity";
    // Checked before formatting so that negative zero prints as "0" and not "-0".
    if (n == 0) return "0";
    char buffer[40];
    if (std::fabs(n) < 1e15 && n == std::trunc(n)) {
        std::snprintf(buffer, sizeof buffer, "%.0f", n);
    } else {
        std::snprintf(buffer, sizeof buffer, "%.15g", n);
    }
    return buffer;
}

// Strings are trimmed of spaces, tabs and line breaks at both ends. They are then read as hex
// after a 0x prefix, or else as a decimal double: " 12 " gives 12 and "0x1F" gives 31. Text like
// "12a", or an empty string, gives NaN from version 5 and 0 before it. Undefined and null become
// NaN only from version 7.
double AvmToNumber(const AvmValue& v, uint8_t version) {
    switch (v.kind) {
    case AvmValue::Undefined:
    case AvmValue::Null: return version >= 7 ? NAN : 0;
    case AvmValue::Boolean:
    case AvmValue::Number: return v.number;
    case AvmValue::Clip: return NAN;
    case AvmValue::String: break;
    }
    const char* s = v.text.c_str();
    while (*s == ' ' || *s == '\t' || *s == '\r' || *s == '\n') ++s;
    if (*s == 0) return version >= 5 ? NAN : 0;
    char* end = nullptr;
    double n;
    if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X'))
        n = double(std::strtoll(s + 2, &end, 16));
    else
        n = std::strtod(s, &end);
    while (end && (*end == ' ' || *end == '\t' || *end == '\r' || *end == '\n')) ++end;
    // end equal to s means nothing was parsed. Any character left after the trailing blanks makes
    // the whole string invalid.
    if (end == s || (end && *end != 0)) return version >= 5 ? NAN : 0;
    return n;
}

// From version 7 a string is true when it is not empty, so "0" is true. Before version 7 a string
// goes through the number rules, so "0" and "abc" are both false.
bool AvmToBool(const AvmValue& v, uint8_t version) {
    switch (v.kind) {
    case AvmValue::Undefined:
    case AvmValue::Null: return false;
    case AvmValue::Boolean: return v.number != 0;
    case AvmValue::Number: return v.number != 0 && !std::isnan(v.number);
    case AvmValue::Clip: return true;
    case AvmValue::String: break;
    }
    if (version >= 7) return !v.text.empty();
    double n = AvmToNumber(v, version);
    return n != 0 && !std::isnan(n);
}

namespace {

// Bounded little-endian reader over one action record's body.
struct SwfActionReader {
    const uint8_t* data;
    uint32_t size;
    uint32_t pos;
    bool overrun = false;
    // Reading past the end returns 0 and sets overrun instead of failing, so callers can read a
    // whole record and check the flag once.
    uint8_t U8() {
        if (pos >= size) {
            overrun = true;
            return 0;
        }
        return data[pos++];
    }
    uint16_t U16() {
        uint16_t lo = U8();
        return uint16_t(lo | (uint16_t(U8()) << 8));
    }
    uint32_t U32() {
        uint32_t lo = U16();
        return lo | (uint32_t(U16()) << 16);
    }
    // Reads up to the terminating zero and consumes it. A string with no terminator takes the rest
    // of the body and sets overrun.
    std::string String() {
        std::string s;
        while (pos < size && data[pos] != 0) s.push_back(char(data[pos++]));
        if (pos >= size)
            overrun = true;
        else
            ++pos;
        return s;
    }
};

// Truncates, wraps modulo 2^32 and reinterprets the result as signed. So 4294967297 gives 1, -1
// wraps to 4294967295 and comes back as -1, and NaN or an infinity gives 0.
int32_t ToInt32(double n) {
    if (!std::isfinite(n)) return 0;
    double m = std::fmod(std::trunc(n), 4294967296.0);
    if (m < 0) m += 4294967296.0;
    return int32_t(uint32_t(m));
}

// The stack, constant pool, registers and try list live only as long as this runner, which
// executes one block once.
class CAvmRunner {
public:
    CAvmRunner(CSwfPlayer& player, SwfDisplayObject* clip, const std::vector<uint8_t>& code, uint32_t nesting)
        : m_player(player), m_code(code), m_origin(clip->serial), m_target(clip->serial), m_nesting(nesting),
          m_version(player.Version()) {}

    void Run();

private:
    // A clip removed by an action leaves the main timeline as the target.
    SwfDisplayObject* Origin() {
        // Clips are held by serial number and looked up on every use, so an action that removes a
        // clip leaves no dangling pointer in the runner.
        SwfDisplayObject* o = m_player.BySerial(m_origin);
        return o ? o : m_player.Root();
    }
    SwfDisplayObject* Target() {
        SwfDisplayObject* t = m_player.BySerial(m_target);
        return t ? t : Origin();
    }
    AvmValue Pop() {
        if (m_stack.empty()) return AvmValue();
        AvmValue v = std::move(m_stack.back());
        m_stack.pop_back();
        // The byte tally is lowered on every pop so that the byte limit in Push stays exact.
        m_stackBytes -= v.text.size();
        return v;
    }
    void Push(AvmValue v) {
        if (v.text.size() > kAvmMaxStringBytes) v.text.resize(kAvmMaxStringBytes);
        // Long texts cost from the budget by their size: copying them is the
        // real work of string-heavy loops.
        uint32_t& budget = m_player.ActionBudget();
        // The cost is one unit per full 1024 bytes: a 5000-byte string costs 4 units, and a short
        // one costs nothing beyond its action's own unit.
        uint32_t cost = uint32_t(v.text.size() / 1024);
        budget = cost >= budget ? 0 : budget - cost;
        // Either limit stops the block through m_failed, which both Run and Step check, instead of
        // dropping the value and carrying on.
        if (m_stack.size() >= kAvmMaxStack || m_stackBytes + v.text.size() > kAvmMaxStackBytes) {
            m_failed = true;  // the block ends; what it stored so far stays
            return;
        }
        m_stackBytes += v.text.size();
        m_stack.push_back(std::move(v));
    }
    double PopNumber() { return AvmToNumber(Pop(), m_version); }
    std::string PopString() { return AvmToString(Pop(), m_version); }
    // Before version 5 comparisons yield the numbers 1 and 0; from version 5 they yield booleans.
    AvmValue Logical(bool b) { return m_version >= 5 ? AvmValue::FromBool(b) : AvmValue::FromNumber(b ? 1 : 0); }
    // A Clip value holds a full path, resolved from the root. A string is a path relative to the
    // current target. Other kinds name no clip.
    SwfDisplayObject* ClipOf(const AvmValue& v) {
        if (v.kind == AvmValue::Clip) return m_player.ResolveTarget(m_player.Root(), v.text);
        if (v.kind == AvmValue::String) return m_player.ResolveTarget(Target(), v.text);
        return nullptr;
    }
    bool Step(uint8_t code, const uint8_t* body, uint32_t length, size_t next, size_t& pc);
    void PushValues(const uint8_t* body, uint32_t length);
    void GotoExpression(const AvmValue& frame, bool play, int32_t bias);
    bool Equals2(const AvmValue& a, const AvmValue& b);
    bool Less2(const AvmValue& a, const AvmValue& b, bool& undefined);
    AvmValue CallClipMethod(SwfDisplayObject* clip, const std::string& name, const std::vector<AvmValue>& args);
    // The count is popped first, then up to that many values. The list ends early when the stack
    // runs out, and NaN or a count of zero or less yields no values.
    std::vector<AvmValue> PopArguments() {
        double n = PopNumber();
        std::vector<AvmValue> args;
        for (double i = 0; i < n && !m_stack.empty(); ++i) args.push_back(Pop());
        return args;
    }

    CSwfPlayer& m_player;
    const std::vector<uint8_t>& m_code;
    uint32_t m_origin, m_target;
    uint32_t m_nesting;
    uint8_t m_version;
    bool m_failed = false;
    std::vector<AvmValue> m_stack;
    size_t m_stackBytes = 0;
    std::vector<std::string> m_constants;
    // Only four registers exist; the actions that read or write them ignore register numbers of 4
    // or more.
    AvmValue m_registers[4];
    std::vector<std::pair<size_t, size_t>> m_tryEnds;  // end of a try block, where to continue
};

// Each record costs one budget unit before it runs. The budget belongs to the player, so it bounds
// all blocks together, and once it reaches zero this block ends at the next record.
void CAvmRunner::Run() {
    size_t pc = 0;
    const size_t size = m_code.size();
    while (pc < size && !m_failed) {
        uint32_t& budget = m_player.ActionBudget();
        if (budget == 0) return;
        --budget;
        // When pc reaches the recorded end of a try block, execution jumps past its catch block.
        // The entry is then erased so that it fires only once.
        for (size_t i = 0; i < m_tryEnds.size(); ++i)
            if (m_tryEnds[i].first == pc) {
                pc = m_tryEnds[i].second;
                m_tryEnds.erase(m_tryEnds.begin() + long(i));
                break;
            }
        if (pc >= size) return;
        uint8_t code = m_code[pc];
        // A zero action code marks the end of the block.
        if (code == 0) return;
        uint32_t length = 0;
        size_t bodyAt = pc + 1;
        // Codes of 0x80 and above have a 16-bit little-endian length after the code byte. Lower
        // codes are a single byte with no body.
        if (code >= 0x80) {
            if (pc + 3 > size) return;
            length = uint32_t(m_code[pc + 1]) | (uint32_t(m_code[pc + 2]) << 8);
            bodyAt = pc + 3;
            if (length > size - bodyAt) return;  // record runs past the block
        }
        size_t next = bodyAt + length;
        size_t jumpTo = next;
        // Step leaves jumpTo at next unless the action branches or skips. A false return ends the
        // block.
        if (!Step(code, m_code.data() + bodyAt, length, next, jumpTo)) return;
        pc = jumpTo;
    }
}

// Each entry is a type byte followed by its data. The types are: 0 string, 1 float, 2 null, 3
// undefined, 4 register number, 5 boolean byte, 6 double, 7 32-bit integer, and 8 or 9 an 8-bit or
// 16-bit constant pool index.
void CAvmRunner::PushValues(const uint8_t* body, uint32_t length) {
    SwfActionReader in{body, length, 0};
    while (in.pos < length && !m_failed) {
        uint8_t type = in.U8();
        AvmValue v;
        switch (type) {
        case 0: v = AvmValue::FromString(in.String()); break;
        case 1: {
            uint32_t bits = in.U32();
            float f;
            std::memcpy(&f, &bits, 4);
            v = AvmValue::FromNumber(f);
            break;
        }
        case 2: v.kind = AvmValue::Null; break;
        case 3: break;
        case 4: {
            uint8_t r = in.U8();
            // A register number of 4 or more pushes undefined.
            if (r < 4) v = m_registers[r];
            break;
        }
        case 5: v = AvmValue::FromBool(in.U8() != 0); break;
        case 6: {
            // Stored as two little-endian halves, the high half first.
            uint64_t hi = in.U32(), lo = in.U32();
            uint64_t bits = (hi << 32) | lo;
            double d;
            std::memcpy(&d, &bits, 8);
            v = AvmValue::FromNumber(d);
            break;
        }
        case 7: v = AvmValue::FromNumber(double(int32_t(in.U32()))); break;
        case 8:
        case 9: {
            uint32_t index = type == 8 ? in.U8() : in.U16();
            // An index beyond the current constant pool pushes undefined.
            if (index < m_constants.size()) v = AvmValue::FromString(m_constants[index]);
            break;
        }
        default: return;  // unknown type: the rest of the record cannot be read
        }
        // A value cut short by the end of the body is not pushed, and reading the record stops
        // there.
        if (in.overrun) return;
        Push(std::move(v));
    }
}

// A string or clip value may take the form path:frame. The part after the last colon is a 1-based
// frame number or a label in the clip that the path names, so "a:5" goes to index 4 of clip a,
// plus bias. Other values are read as 1-based numbers clamped to at most 1e9. A result below zero,
// or a clip with no timeline, does nothing.
void CAvmRunner::GotoExpression(const AvmValue& frame, bool play, int32_t bias) {
    SwfDisplayObject* clip = Target();
    int32_t number = -1;
    if (frame.kind == AvmValue::String || frame.kind == AvmValue::Clip) {
        std::string text = frame.text;
        size_t colon = text.rfind(':');
        if (colon != std::string::npos) {
            clip = m_player.ResolveTarget(Target(), text.substr(0, colon));
            text = text.substr(colon + 1);
        }
        if (!clip) return;
        AvmValue asNumber = AvmValue::FromString(text);
        // Read with version 5 rules so that any text that is not a number is looked up as a label,
        // whatever the movie's version.
        double n = AvmToNumber(asNumber, 5);
        if (std::isnan(n))
            number = m_player.FindLabel(clip, text);
        else
            number = int32_t(n) - 1 + bias;
    } else {
        double n = AvmToNumber(frame, m_version);
        if (!std::isfinite(n)) return;
        number = int32_t(std::fmax(-1, std::fmin(n, 1e9))) - 1 + bias;
    }
    if (number < 0 || !clip->timeline) return;
    m_player.GotoClipFrame(clip, number);
    // playing is set after the jump, so the clip either plays on from the frame just reached or
    // stops on it.
    clip->playing = play;
}

// Undefined and null equal each other and nothing else. Two strings, or two clips, compare by
// text. Any other pair compares as numbers, so "1" equals 1 and NaN equals nothing.
bool CAvmRunner::Equals2(const AvmValue& a, const AvmValue& b) {
    bool aNull = a.kind == AvmValue::Undefined || a.kind == AvmValue::Null;
    bool bNull = b.kind == AvmValue::Undefined || b.kind == AvmValue::Null;
    if (aNull || bNull) return aNull && bNull;
    if (a.kind == b.kind && (a.kind == AvmValue::String || a.kind == AvmValue::Clip)) return a.text == b.text;
    return AvmToNumber(a, m_version) == AvmToNumber(b, m_version);
}

bool CAvmRunner::Less2(const AvmValue& a, const AvmValue& b, bool& undefined) {
    undefined = false;
    // Two strings compare bytewise. Otherwise both sides become numbers, and a NaN on either side
    // reports undefined instead of an order.
    if (a.kind == AvmValue::String && b.kind == AvmValue::String) return a.text < b.text;
    double x = AvmToNumber(a, m_version), y = AvmToNumber(b, m_version);
    if (std::isnan(x) || std::isnan(y)) {
        undefined = true;
        return false;
    }
    return x < y;
}

// Names match without regard to case, so gotoAndStop and GOTOANDSTOP do the same thing. Unknown
// names, and clips without a timeline, do nothing, and the result is undefined in every case.
AvmValue CAvmRunner::CallClipMethod(SwfDisplayObject* clip, const std::string& name,
                                    const std::vector<AvmValue>& args) {
    AvmValue result;
    if (!clip || !clip->timeline) return result;
    std::string key;
    for (char c : name) key.push_back(char(std::tolower(static_cast<unsigned char>(c))));
    if (key == "play") {
        clip->playing = true;
    } else if (key == "stop") {
        clip->playing = false;
    } else if (key == "nextframe") {
        m_player.GotoClipFrame(clip, clip->frame + 1);
        clip->playing = false;
    } else if (key == "prevframe") {
        // At frame 0, prevFrame only stops the clip.
        if (clip->frame > 0) m_player.GotoClipFrame(clip, clip->frame - 1);
        clip->playing = false;
    } else if ((key == "gotoandplay" || key == "gotoandstop") && !args.empty()) {
        // GotoExpression resolves paths from m_target, so m_target points at the called clip for
        // the jump and is restored afterwards.
        uint32_t saved = m_target;
        m_target = clip->serial;
        GotoExpression(args[0], key == "gotoandplay", 0);
        m_target = saved;
    }
    return result;
}

// Returns false to end the block. Otherwise pc holds where the next record starts; it is preset to
// the next record and only branches and skips overwrite it.
bool CAvmRunner::Step(uint8_t code, const uint8_t* body, uint32_t length, size_t next, size_t& pc) {
    SwfActionReader in{body, length, 0};
    const uint8_t v = m_version;
    switch (code) {
    // --- timeline ---
    case 0x04:  // next frame
        if (SwfDisplayObject* t = Target()) {
            m_player.GotoClipFrame(t, t->frame + 1);
            t->playing = false;
        }
        break;
    case 0x05:  // previous frame
        if (SwfDisplayObject* t = Target()) {
            if (t->frame > 0) m_player.GotoClipFrame(t, t->frame - 1);
            t->playing = false;
        }
        break;
    case 0x06: Target()->playing = true; break;
    case 0x07: Target()->playing = false; break;
    case 0x08:  // toggle quality
    case 0x09:  // stop sounds
    case 0x28:  // end drag
        break;
    case 0x81:  // goto frame
        // The 16-bit operand is used directly as a 0-based frame index, without the minus one
        // applied to frame numbers popped from the stack.
        if (length >= 2) m_player.GotoClipFrame(Target(), in.U16());
        break;
    case 0x8C: {  // goto label
        SwfDisplayObject* t = Target();
        // An unknown label gives a negative index, and the action then does nothing.
        int32_t frame = m_player.FindLabel(t, in.String());
        if (frame >= 0) m_player.GotoClipFrame(t, frame);
        break;
    }
    case 0x9F: {  // goto frame 2
        uint8_t flags = in.U8();
        // Flag bit 0 means play after the jump. Bit 1 means a 16-bit bias follows, which is added
        // to the frame number.
        int32_t bias = (flags & 0x02) ? in.U16() : 0;
        GotoExpression(Pop(), (flags & 0x01) != 0, bias);
        break;
    }
    case 0x8B: {  // set target
        std::string path = in.String();
        // An empty path resets the target to the origin clip, and a path that resolves to nothing
        // also falls back to the origin.
        SwfDisplayObject* t = path.empty() ? Origin() : m_player.ResolveTarget(Origin(), path);
        m_target = t ? t->serial : m_origin;
        break;
    }
    case 0x20: {  // set target 2
        AvmValue value = Pop();
        // An empty string resets the target to the origin. Any other value is resolved like a clip
        // reference, and if that fails the target falls back to the origin.
        SwfDisplayObject* t = value.kind == AvmValue::String && value.text.empty() ? Origin() : ClipOf(value);
        m_target = t ? t->serial : m_origin;
        break;
    }
    case 0x8A:  // wait for frame: every frame of a loaded movie is there
    case 0x8D: {
        // Code 0x8A takes a 0-based 16-bit frame; 0x8D takes a popped 1-based number. Both then
        // read a count of following actions.
        int32_t frame = code == 0x8A ? in.U16() : int32_t(PopNumber()) - 1;
        uint8_t skip = in.U8();
        SwfDisplayObject* t = Target();
        // If the frame lies beyond the timeline's frame count, that many following actions are
        // stepped over by their own lengths, starting at the next record.
        if (t->timeline && frame >= int32_t(t->timeline->frames.size())) {
            for (uint8_t i = 0; i < skip && pc < m_code.size(); ++i) {
                uint8_t c = m_code[pc];
                if (c < 0x80) {
                    ++pc;
                } else {
                    if (pc + 3 > m_code.size()) return false;
                    pc += 3 + (uint32_t(m_code[pc + 1]) | (uint32_t(m_code[pc + 2]) << 8));
                }
            }
        }
        break;
    }
    case 0x9E: {  // call frame
        // Nested frame calls stop at kAvmMaxCallNesting, so a frame that calls itself cannot
        // recurse without end.
        if (m_nesting + 1 >= kAvmMaxCallNesting) break;
        AvmValue frame = Pop();
        SwfDisplayObject* clip = Target();
        std::string text = AvmToString(frame, v);
        size_t colon = text.rfind(':');
        if (colon != std::string::npos) {
            clip = m_player.ResolveTarget(Target(), text.substr(0, colon));
            text = text.substr(colon + 1);
        }
        if (!clip) break;
        double n = AvmToNumber(AvmValue::FromString(text), 5);
        // A number is clamped to the range 0 to 1e9 and made 0-based. Text that is not a number is
        // looked up as a label.
        int32_t number = std::isnan(n) ? m_player.FindLabel(clip, text) : int32_t(std::fmax(0, std::fmin(n, 1e9))) - 1;
        m_player.CallFrame(clip, number, m_nesting + 1);
        break;
    }
    case 0x83: {  // get URL
        std::string url = in.String();
        std::string target = in.String();
        m_player.GetUrl(url, target);
        break;
    }
    case 0x9A: {  // get URL 2
        // The target is on top of the stack, so it is popped before the URL.
        std::string target = PopString();
        std::string url = PopString();
        m_player.GetUrl(url, target);
        break;
    }
    // --- stack and values ---
    case 0x96: PushValues(body, length); break;
    case 0x17: Pop(); break;
    case 0x4C: {
        AvmValue top = m_stack.empty() ? AvmValue() : m_stack.back();  // Push accounts for the copy
        Push(top);
        break;
    }
    case 0x4D: {
        // After the two pops, pushing a and then b leaves the old top second from the top, which
        // swaps the two entries.
        AvmValue a = Pop(), b = Pop();
        Push(a);
        Push(b);
        break;
    }
    case 0x88: {  // constant pool
        // A new pool replaces the old one, and later push actions index into it. Reading stops at
        // the first overrun.
        uint16_t count = in.U16();
        m_constants.clear();
        for (uint16_t i = 0; i < count && !in.overrun; ++i) m_constants.push_back(in.String());
        break;
    }
    case 0x87: {  // store register
        uint8_t r = in.U8();
        // The top value is copied, not popped.
        if (r < 4) m_registers[r] = m_stack.empty() ? AvmValue() : m_stack.back();
        break;
    }
    // --- arithmetic and logic ---
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x3F: {
        // The right operand is popped first. For 7 - 2 the stack holds 7 and then 2, so b is 2 and
        // a is 7.
        double b = PopNumber(), a = PopNumber();
        double r = code == 0x0A ? a + b : code == 0x0B ? a - b : code == 0x0C ? a * b : code == 0x0D ? a / b
                                                                                             : std::fmod(a, b);
        // Before version 5, dividing by zero pushes the string #ERROR# instead of an infinity.
        if (code == 0x0D && b == 0 && v < 5) {
            Push(AvmValue::FromString("#ERROR#"));
            break;
        }
        Push(AvmValue::FromNumber(r));
        break;
    }
    case 0x47: {  // add 2
        AvmValue b = Pop(), a = Pop();
        // If either side is a string the result is a concatenation, so 1 + "2" gives "12".
        // Otherwise the sum is numeric.
        if (a.kind == AvmValue::String || b.kind == AvmValue::String)
            Push(AvmValue::FromString(AvmToString(a, v) + AvmToString(b, v)));
        else
            Push(AvmValue::FromNumber(AvmToNumber(a, v) + AvmToNumber(b, v)));
        break;
    }
    case 0x0E: {
        double b = PopNumber(), a = PopNumber();
        Push(Logical(a == b));
        break;
    }
    case 0x0F: {
        double b = PopNumber(), a = PopNumber();
        Push(Logical(a < b));
        break;
    }
    case 0x10:
    case 0x11: {
        bool b = AvmToBool(Pop(), v), a = AvmToBool(Pop(), v);
        Push(Logical(code == 0x10 ? a && b : a || b));
        break;
    }
    case 0x12: Push(Logical(!AvmToBool(Pop(), v))); break;
    case 0x49: {
        AvmValue b = Pop(), a = Pop();
        Push(AvmValue::FromBool(Equals2(a, b)));
        break;
    }
    // Strict equality: the kinds must match first, so 1 and "1" differ. Numbers compare by value,
    // so NaN never equals itself.
    case 0x66: {
        AvmValue b = Pop(), a = Pop();
        bool same = a.kind == b.kind && (a.kind == AvmValue::String || a.kind == AvmValue::Clip ? a.text == b.text
                                                                                               : a.number == b.number);
        Push(AvmValue::FromBool(same));
        break;
    }
    case 0x48:
    case 0x67: {
        AvmValue b = Pop(), a = Pop();
        bool undefined;
        // Greater-than is less-than with the operands swapped. A comparison involving NaN pushes
        // undefined rather than false.
        bool r = code == 0x48 ? Less2(a, b, undefined) : Less2(b, a, undefined);
        if (undefined)
            Push(AvmValue());
        else
            Push(AvmValue::FromBool(r));
        break;
    }
    case 0x50:
    case 0x51: {
        double n = PopNumber();
        Push(AvmValue::FromNumber(code == 0x50 ? n + 1 : n - 1));
        break;
    }
    case 0x18: Push(AvmValue::FromNumber(std::trunc(PopNumber()))); break;
    case 0x4A: Push(AvmValue::FromNumber(PopNumber())); break;
    case 0x4B: Push(AvmValue::FromString(PopString())); break;
    case 0x60:
    case 0x61:
    case 0x62:
    case 0x63:
    case 0x64:
    case 0x65: {
        // Both operands go through ToInt32, and shift counts use only their low five bits, so a
        // shift by 33 shifts by 1. The unsigned right shift can return values up to 4294967295.
        int32_t b = ToInt32(PopNumber()), a = ToInt32(PopNumber());
        double r = 0;
        switch (code) {
        case 0x60: r = a & b; break;
        case 0x61: r = a | b; break;
        case 0x62: r = a ^ b; break;
        case 0x63: r = int32_t(uint32_t(a) << (b & 31)); break;
        case 0x64: r = a >> (b & 31); break;
        default: r = double(uint32_t(a) >> (b & 31)); break;
        }
        Push(AvmValue::FromNumber(r));
        break;
    }
    case 0x30: {  // random number below the argument
        double n = PopNumber();
        uint32_t r = m_player.NextRandom();
        // The argument is an exclusive upper bound: with 10 the result is r % 10, from 0 to 9. An
        // argument below 1, infinite or NaN gives 0, and the bound is capped at 4e9 to fit in
        // uint32_t.
        Push(AvmValue::FromNumber(n >= 1 && std::isfinite(n) ? double(r % uint32_t(std::fmin(n, 4e9))) : 0));
        break;
    }
    case 0x34: Push(AvmValue::FromNumber(m_player.ElapsedMilliseconds())); break;
    // --- strings ---
    case 0x13: {
        std::string b = PopString(), a = PopString();
        Push(Logical(a == b));
        break;
    }
    case 0x29:
    case 0x68: {
        std::string b = PopString(), a = PopString();
        // Strings compare bytewise. Code 0x68 is the same test reversed, as greater-than.
        Push(Logical(code == 0x29 ? a < b : a > b));
        break;
    }
    case 0x14:
    // Both codes push the length in bytes.
    case 0x31: Push(AvmValue::FromNumber(double(PopString().size()))); break;
    case 0x21: {
        std::string b = PopString(), a = PopString();
        Push(AvmValue::FromString(a + b));
        break;
    }
    case 0x15:
    case 0x35: {  // substring: count, 1-based index, text
        double count = PopNumber(), index = PopNumber();
        std::string s = PopString();
        // An index below 1 is treated as 1, and an index past the end gives an empty result. A
        // negative or non-finite count takes the rest of the string. For example, "hello" with
        // index 2 and count 3 gives "ell".
        if (!std::isfinite(index) || index < 1) index = 1;
        size_t from = size_t(std::fmin(index - 1, double(s.size())));
        size_t n = !std::isfinite(count) || count < 0 ? s.size() : size_t(std::fmin(count, double(s.size())));
        Push(AvmValue::FromString(s.substr(from, n)));
        break;
    }
    case 0x32:
    case 0x36: {
        std::string s = PopString();
        // Pushes the first byte's value as unsigned, or 0 for an empty string.
        Push(AvmValue::FromNumber(s.empty() ? 0 : double(static_cast<unsigned char>(s[0]))));
        break;
    }
    case 0x33:
    case 0x37: {
        int32_t c = ToInt32(PopNumber()) & 0xFF;
        // Character code 0 gives the empty string rather than a string holding a zero byte.
        Push(AvmValue::FromString(c ? std::string(1, char(c)) : std::string()));
        break;
    }
    // --- variables, properties, clips ---
    case 0x1C: {
        std::string name = PopString();
        Push(m_player.GetVariableValue(Target(), name));
        break;
    }
    case 0x1D:
    case 0x3C: {
        AvmValue value = Pop();
        std::string name = PopString();
        m_player.SetVariableValue(Target(), name, value);
        break;
    }
    case 0x41: {
        std::string name = PopString();
        SwfDisplayObject* t = Target();
        // Declares the name only when it is absent, so an existing value survives.
        if (!t->variables.count(m_player.VariableKey(name))) m_player.SetVariableValue(t, name, AvmValue());
        break;
    }
    case 0x3A: {
        std::string name = PopString();
        SwfDisplayObject* clip = ClipOf(Pop());
        // Pushes true only when the clip exists and EraseVariable reports a removal.
        Push(AvmValue::FromBool(clip && m_player.EraseVariable(clip, name)));
        break;
    }
    case 0x3B: {
        std::string name = PopString();
        Push(AvmValue::FromBool(m_player.EraseVariable(Target(), name)));
        break;
    }
    case 0x22: {
        int32_t index = ToInt32(PopNumber());
        SwfDisplayObject* clip = ClipOf(Pop());
        // A property index outside 0 to PropCount - 1 pushes undefined.
        Push(clip && index >= 0 && index < PropCount ? m_player.GetPropertyValue(clip, index) : AvmValue());
        break;
    }
    case 0x23: {
        AvmValue value = Pop();
        int32_t index = ToInt32(PopNumber());
        SwfDisplayObject* clip = ClipOf(Pop());
        if (clip && index >= 0 && index < PropCount) m_player.SetPropertyValue(clip, index, value);
        break;
    }
    case 0x4E: {  // get member: only members of clips exist here
        std::string name = PopString();
        AvmValue object = Pop();
        // Strings are not looked up as paths here; only Clip values reach a clip.
        SwfDisplayObject* clip = object.kind == AvmValue::Clip ? ClipOf(object) : nullptr;
        Push(clip ? m_player.GetVariableValue(clip, name) : AvmValue());
        break;
    }
    case 0x4F: {
        AvmValue value = Pop();
        std::string name = PopString();
        AvmValue object = Pop();
        if (SwfDisplayObject* clip = object.kind == AvmValue::Clip ? ClipOf(object) : nullptr)
            m_player.SetVariableValue(clip, name, value);
        break;
    }
    case 0x45: {
        SwfDisplayObject* clip = ClipOf(Pop());
        Push(clip ? AvmValue::FromString(m_player.TargetPath(clip, true)) : AvmValue());
        break;
    }
    case 0x44: {
        AvmValue value = Pop();
        static const char* const kTypes[] = {"undefined", "null", "boolean", "number", "string", "movieclip"};
        // The table is indexed by kind, so its order has to match the order of AvmValue's kinds.
        Push(AvmValue::FromString(kTypes[value.kind]));
        break;
    }
    case 0x3D: {  // call function: the timeline functions on the current target
        std::string name = PopString();
        std::vector<AvmValue> args = PopArguments();
        Push(CallClipMethod(Target(), name, args));
        break;
    }
    case 0x52: {  // call method
        std::string name = PopString();
        AvmValue object = Pop();
        std::vector<AvmValue> args = PopArguments();
        Push(CallClipMethod(object.kind == AvmValue::Clip ? ClipOf(object) : nullptr, name, args));
        break;
    }
    case 0x40:
    case 0x53: {  // new object / new method: no object model, the result is undefined
        Pop();
        if (code == 0x53) Pop();
        PopArguments();
        Push(AvmValue());
        break;
    }
    case 0x42: {
        PopArguments();
        Push(AvmValue());
        break;
    }
    case 0x43: {
        double n = PopNumber();
        // Each property takes two stack entries, and the loop stops early once the stack is empty.
        for (double i = 0; i < n && !m_stack.empty(); ++i) {
            Pop();
            Pop();
        }
        Push(AvmValue());
        break;
    }
    case 0x46:
    case 0x55:  // enumerate: nothing to enumerate, only the end marker
        Pop();
        // Null marks the end of an enumeration, so code reading the results finds nothing to
        // enumerate.
        Push(AvmValue{AvmValue::Null, 0, std::string()});
        break;
    case 0x54:
    case 0x2B: {
        Pop();
        Pop();
        // Both operands are popped; the type test then reports false and the cast reports
        // undefined.
        Push(code == 0x54 ? AvmValue::FromBool(false) : AvmValue());
        break;
    }
    case 0x2C: {
        Pop();
        PopArguments();
        break;
    }
    case 0x69: Pop(); Pop(); break;
    case 0x24: Pop(); Pop(); Pop(); break;  // clone sprite
    case 0x25: Pop(); break;                // remove sprite
    case 0x26: Pop(); break;                // trace
    case 0x27: {                            // start drag
        Pop();
        Pop();
        // The third value popped is a flag. When it is true, four more values follow and are
        // popped.
        if (AvmToBool(Pop(), v))
            for (int i = 0; i < 4; ++i) Pop();
        break;
    }
    // --- control flow ---
    case 0x99:
    case 0x9D: {
        if (length < 2) return false;
        // The signed offset is relative to the next record, so -10 goes back ten bytes from next.
        int16_t offset = int16_t(in.U16());
        // Code 0x99 always jumps; 0x9D pops a condition and jumps only when it is true. A target
        // before the block or past its end ends the block, and a target equal to the block size
        // ends it normally.
        bool take = code == 0x99 || AvmToBool(Pop(), v);
        if (take) {
            long long target = (long long)next + offset;
            if (target < 0 || target > (long long)m_code.size()) return false;  // out of the block
            pc = size_t(target);
        }
        break;
    }
    case 0x3E:  // return
    case 0x2A:  // throw: no handler is tracked, the block ends
        return false;
    case 0x8E:
    case 0x9B: {  // define function: functions are not kept, the body is skipped
        // A named function is only skipped. An anonymous one leaves undefined on the stack where
        // the function value would be.
        std::string name = in.String();
        uint16_t params = in.U16();
        if (code == 0x8E) {
            // This form also has a byte and a 16-bit field before its parameters, and each
            // parameter has a register byte before its name.
            in.U8();
            in.U16();
            for (uint16_t i = 0; i < params && !in.overrun; ++i) {
                in.U8();
                in.String();
            }
        } else {
            for (uint16_t i = 0; i < params && !in.overrun; ++i) in.String();
        }
        uint16_t bodySize = in.U16();
        // The body follows this record, so its size must fit between next and the end of the
        // block.
        if (in.overrun || bodySize > m_code.size() - next) return false;
        pc = next + bodySize;
        if (name.empty()) Push(AvmValue());
        break;
    }
    case 0x94: {  // with: the body runs in the current scope
        Pop();
        break;
    }
    case 0x8F: {  // try: run the try block, skip catch; finally runs after it
        uint8_t flags = in.U8();
        uint16_t trySize = in.U16(), catchSize = in.U16();
        // Both block sizes must fit in the code after this record. The second check subtracts
        // trySize only after trySize is known to fit, so the subtraction cannot wrap.
        if (trySize > m_code.size() - next || catchSize > m_code.size() - next - trySize) return false;
        // Catch blocks are skipped at the end of their try; the list is short so
        // that checking it at every action stays cheap.
        if ((flags & 0x01) && m_tryEnds.size() < 16) m_tryEnds.push_back({next + trySize, next + trySize + catchSize});
        break;
    }
    default:
        break;  // unknown actions are skipped by their length
    }
    return !m_failed;
}

}  // namespace

// A null clip, or a nesting depth already at the limit, is refused. The call frame action checks
// the same bound before it goes one level deeper.
void SwfRunActions(CSwfPlayer& player, SwfDisplayObject* clip, const std::vector<uint8_t>& code, uint32_t nesting) {
    if (!clip || nesting >= kAvmMaxCallNesting) return;
    CAvmRunner runner(player, clip, code, nesting);
    runner.Run();
}
