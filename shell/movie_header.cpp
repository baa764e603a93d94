/*
 * Parses movie headers from memory. ParseMovieHeader finds the movie at the start of the bytes or
 * appended after other data, and ParseMovie reads its frame rectangle, rate and count, then walks
 * the tags until a background colour. A compressed body is first inflated with zlib into a vector,
 * so CBodyReader always reads plain bytes and checks each read against the body length.
 * ReadMovieHeader loads a whole file and takes the same path.
 */
#include "shell/movie_header.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr uint32_t kBackgroundTag = 9;

bool IsMovieSignature(const uint8_t* bytes, size_t length) {
    // Needs at least the 8-byte file header; 'F' marks a plain body and 'C' a compressed one.
    return length >= 8 && (bytes[0] == 'F' || bytes[0] == 'C') && bytes[1] == 'W' && bytes[2] == 'S';
}

uint32_t U32At(const uint8_t* bytes) {
    // Little-endian: bytes 10 00 00 00 give 16.
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

// Reads the body after the 8-byte file header; the body's offset 0 is file
// offset 8.
class CBodyReader {
public:
    CBodyReader(const uint8_t* bytes, size_t length) : m_bytes(bytes), m_length(length) {}

    // A signed field of `bits` bits, most significant bit first.
    bool Bits(unsigned bits, int32_t* value) {
        uint32_t raw = 0;
        for (unsigned i = 0; i < bits; i++) {
            if (m_position >= m_length) return false;
            // m_bit counts the bits already taken from the current byte, starting at its most
            // significant bit.
            raw = raw << 1 | ((m_bytes[m_position] >> (7 - m_bit)) & 1u);
            if (++m_bit == 8) {
                m_bit = 0;
                m_position++;
            }
        }
        // Sign-extends from the field's top bit: the 5 bits 11110 give -2. A 0-bit field reads as
        // 0 and consumes nothing.
        if (bits > 0 && bits < 32 && (raw & (1u << (bits - 1)))) raw |= ~0u << bits;
        *value = int32_t(raw);
        return true;
    }
    void Align() {
        // Moves to the next byte boundary; a reader already on one stays put.
        if (m_bit) {
            m_bit = 0;
            m_position++;
        }
    }
    bool U16(uint32_t* value) {
        // Reads whole bytes little-endian; after bit fields, callers Align first.
        if (m_length - m_position < 2 || m_position > m_length) return false;
        *value = uint32_t(m_bytes[m_position]) | uint32_t(m_bytes[m_position + 1]) << 8;
        m_position += 2;
        return true;
    }
    bool U32(uint32_t* value) {
        // Comparing the remaining count rather than adding to the position keeps the test from
        // overflowing.
        if (m_position > m_length || m_length - m_position < 4) return false;
        *value = U32At(m_bytes + m_position);
        m_position += 4;
        return true;
    }
    bool Skip(size_t count) {
        if (m_position > m_length || m_length - m_position < count) return false;
        m_position += count;
        return true;
    }
    size_t Position() const { return m_position; }
    // Points just past the last read or skip, so a caller steps back to see skipped bytes.
    const uint8_t* Here() const { return m_bytes + m_position; }

private:
    const uint8_t* m_bytes;
    size_t m_length;
    size_t m_position = 0;
    unsigned m_bit = 0;
};

// Inflates a compressed body to at most `limit` bytes; what inflated before
// the data ended or went wrong is kept.
std::vector<uint8_t> InflateBody(const uint8_t* bytes, size_t length, uint32_t limit) {
    std::vector<uint8_t> out;
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) return out;
    stream.next_in = const_cast<Bytef*>(bytes);
    stream.avail_in = uInt(length);
    const size_t chunk = 64 * 1024;
    int result = Z_OK;
    // Grows the output by up to 64 KiB a round and stops at the limit, at stream end or any error
    // (anything but Z_OK), or when a round adds nothing.
    while (result == Z_OK && out.size() < limit) {
        size_t before = out.size();
        out.resize(before + std::min<size_t>(chunk, limit - before));
        stream.next_out = out.data() + before;
        stream.avail_out = uInt(out.size() - before);
        result = inflate(&stream, Z_NO_FLUSH);
        // Trims the unused tail of the chunk so out holds only inflated bytes.
        out.resize(out.size() - stream.avail_out);
        if (result == Z_BUF_ERROR || out.size() == before) break;
    }
    inflateEnd(&stream);
    return out;
}

bool ParseMovie(const uint8_t* bytes, size_t length, MovieHeader* header) {
    MovieHeader result;
    result.version = bytes[3];
    result.declaredLength = U32At(bytes + 4);
    // The declared length includes the 8-byte header; 8 or less gives an empty body limit.
    uint32_t declaredBody = result.declaredLength > 8 ? result.declaredLength - 8 : 0;
    std::vector<uint8_t> inflated;
    const uint8_t* body = bytes + 8;
    // A plain body is bounded by both the bytes present and the declared length: 100 bytes
    // declaring 60 give a 52-byte body.
    size_t bodyLength = std::min<size_t>(length - 8, declaredBody);
    if (bytes[0] == 'C') {
        inflated = InflateBody(bytes + 8, length - 8, declaredBody);
        body = inflated.data();
        bodyLength = inflated.size();
    }
    CBodyReader reader(body, bodyLength);
    int32_t bits = 0, xMin = 0, xMax = 0, yMin = 0, yMax = 0;
    uint32_t rate = 0, count = 0;
    // The first 5 bits give the width of the four rectangle fields: width 15 takes 5 + 60 = 65
    // bits, 9 bytes after Align.
    if (!reader.Bits(5, &bits) || !reader.Bits(unsigned(bits) & 31, &xMin) || !reader.Bits(unsigned(bits) & 31, &xMax) ||
        !reader.Bits(unsigned(bits) & 31, &yMin) || !reader.Bits(unsigned(bits) & 31, &yMax))
        return false;
    reader.Align();
    if (!reader.U16(&rate) || !reader.U16(&count)) return false;
    // Twips to pixels, truncated toward zero.
    result.left = xMin / 20;
    result.right = xMax / 20;
    result.top = yMin / 20;
    result.bottom = yMax / 20;
    // The rate is 8.8 fixed point and only the integer part is kept: 0x0C80 gives 12.
    result.frameRate = rate >> 8;
    result.frameCount = uint16_t(count);
    // The tags up to the declared length or the bytes present; a tag that
    // runs past them ends the scan with no colour.
    for (;;) {
        uint32_t code = 0, tagLength = 0;
        if (!reader.U16(&code)) break;
        // Low 6 bits are the length, the rest the code: 0x0243 is code 9 with length 3; a length
        // of 0x3F means a 32-bit length follows.
        tagLength = code & 0x3F;
        code >>= 6;
        if (tagLength == 0x3F && !reader.U32(&tagLength)) break;
        if (code == kBackgroundTag) {
            if (tagLength >= 3 && reader.Skip(3)) {
                // Skip has checked that the three bytes exist; stepping back reads them as red,
                // green, blue.
                const uint8_t* rgb = reader.Here() - 3;
                result.backgroundColor = int32_t(uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2]);
            }
            break;
        }
        // Code 0 ends the tags, as does a tag running past the body; the fields already read are
        // still returned.
        if (code == 0 || !reader.Skip(tagLength)) break;
    }
    *header = result;
    return true;
}

}  // namespace

bool ParseMovieHeader(const uint8_t* bytes, size_t length, MovieHeader* header) {
    *header = MovieHeader();
    // A signature at the start wins; only otherwise is the end of the bytes read as a trailer.
    if (IsMovieSignature(bytes, length)) return ParseMovie(bytes, length, header);
    if (length < 8) return false;
    // An appended movie: its length is the file's last word, and it ends 8
    // bytes before the end.
    uint32_t movieLength = U32At(bytes + length - 4);
    // Rejects a length beyond the bytes before the 8-byte trailer: 1000 bytes ending in 200 put
    // the movie at offsets 792 to 991.
    if (movieLength > length - 8) return false;
    const uint8_t* movie = bytes + (length - 8 - movieLength);
    if (!IsMovieSignature(movie, movieLength)) return false;
    return ParseMovie(movie, movieLength, header);
}

MovieHeader ReadMovieHeader(const std::string& path) {
    MovieHeader header;
    std::vector<uint8_t> bytes;
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        uint8_t buffer[64 * 1024];
        size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
        std::fclose(file);
        // The result is ignored because a failed parse leaves the zeroed header with colour -1.
        ParseMovieHeader(bytes.data(), bytes.size(), &header);
    }
    return header;
}
