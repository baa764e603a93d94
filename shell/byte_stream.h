// Little-endian record streams. The reader follows the early-end rule of
// every record: the first read that would run past the end stops the
// reading, and every later read delivers nothing, so fields beyond the end
// keep what they held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CByteReader {
public:
    CByteReader(const uint8_t* bytes, size_t length) : m_bytes(bytes), m_length(length) {}
    explicit CByteReader(const std::vector<uint8_t>& bytes) : CByteReader(bytes.data(), bytes.size()) {}

    bool ReadU8(uint8_t* value);
    bool ReadU16(uint16_t* value);
    bool ReadU32(uint32_t* value);
    bool ReadI32(int32_t* value);
    // Points *bytes at the next count bytes of the record and steps over them;
    // nothing is copied or allocated, whatever count claims.
    bool ReadSpan(uint64_t count, const uint8_t** bytes);
    // A u32 count of UTF-16 units (zero included) and the units, converted to
    // ANSI; *present is false for a count of 0.
    bool ReadText(std::string* text, bool* present);

    bool Ended() const { return m_ended; }
    size_t Position() const { return m_position; }

private:
    const uint8_t* m_bytes;
    size_t m_length;
    size_t m_position = 0;
    bool m_ended = false;
};

class CByteWriter {
public:
    void WriteU8(uint8_t value) { m_bytes.push_back(value); }
    void WriteU16(uint16_t value);
    void WriteU32(uint32_t value);
    void WriteI32(int32_t value) { WriteU32(uint32_t(value)); }
    void WriteBytes(const uint8_t* bytes, size_t length);
    // A present text: its length + 1 and the units with the zero.
    void WriteText(const std::string& text);
    void WriteAbsentText() { WriteU32(0); }

    const std::vector<uint8_t>& Bytes() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};
