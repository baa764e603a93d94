// Reads SWF files (versions up to 8, plain "FWS" and zlib "CWS") into SwfMovie.
// Damaged input never fails hard: the reader keeps what it could decode and
// stops at the first record that does not fit in the data.
#pragma once

#include "player/swf_movie.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Bounds that keep hostile movies from exhausting memory or time: a few
// bytes of input can stand for a large decoded record, so the decoded
// amounts are limited as well as the input.
enum : uint32_t {
    kSwfMaxInflatedBytes = 32u * 1024u * 1024u,
    kSwfMaxDefinitions = 65536u,   // shapes, buttons and sprites together
    kSwfMaxRecords = 500000u,      // display-list commands, action blocks, button parts
    kSwfMaxEdges = 2000000u,       // shape edges of the whole movie
    kSwfMaxFrames = 16000u,        // per timeline
};

// What a movie may still add while it is read.
struct SwfReadBudget {
    uint32_t definitions = kSwfMaxDefinitions;
    uint32_t records = kSwfMaxRecords;
    uint32_t edges = kSwfMaxEdges;
};

// MSB-first bit reader over a byte range; reading past the end yields zeros
// and sets the overrun flag instead of touching memory outside the range.
class CSwfBitReader {
public:
    CSwfBitReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    uint32_t Bits(unsigned count);
    int32_t SignedBits(unsigned count);
    void Align() {
        if (m_bit != 0) {
            m_bit = 0;
            ++m_pos;
        }
    }
    uint8_t U8();
    uint16_t U16();
    uint32_t U32();
    std::string String();  // zero-terminated
    SwfRect Rect();
    SwfMatrix Matrix();
    SwfColorTransform ColorTransform(bool withAlpha);
    uint32_t Rgb();   // 0xFFRRGGBB
    uint32_t Rgba();  // 0xAARRGGBB
    size_t Position() const { return m_pos; }
    size_t Remaining() const { return m_pos < m_size ? m_size - m_pos : 0; }
    void Skip(size_t bytes);
    bool Overrun() const { return m_overrun; }
    const uint8_t* Data() const { return m_data; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
    unsigned m_bit = 0;  // bits already consumed of m_data[m_pos]
    bool m_overrun = false;
};

// Decodes a whole movie file image. Returns false only when the bytes are not
// a movie at all (no signature); a damaged movie loads as far as it reads.
bool SwfReadMovie(const uint8_t* data, size_t size, SwfMovie& movie);

// Parses a shape body (after its id) of DefineShape 1, 2 or 3, taking its
// edges from the budget.
void SwfReadShape(CSwfBitReader& in, int shapeVersion, SwfShape& shape, SwfReadBudget& budget);
