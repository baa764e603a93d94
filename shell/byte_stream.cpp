/*
 * Implements the little-endian record reader and writer. Every read goes through ReadSpan, which
 * checks the remaining length and latches the end, and texts travel as a unit count followed by
 * UTF-16 units.
 */
#include "shell/byte_stream.h"

#include "shell/ansi_text.h"

bool CByteReader::ReadSpan(uint64_t count, const uint8_t** bytes) {
    // Subtracting the position from the length avoids overflow in position + count. Once m_ended
    // is set, every later read fails, even a read that would fit.
    if (m_ended || count > m_length - m_position) {
        m_ended = true;
        return false;
    }
    *bytes = m_bytes + m_position;
    m_position += size_t(count);
    return true;
}

bool CByteReader::ReadU8(uint8_t* value) {
    const uint8_t* p;
    if (!ReadSpan(1, &p)) return false;
    *value = p[0];
    return true;
}

bool CByteReader::ReadU16(uint16_t* value) {
    const uint8_t* p;
    if (!ReadSpan(2, &p)) return false;
    *value = uint16_t(p[0] | (p[1] << 8));
    return true;
}

bool CByteReader::ReadU32(uint32_t* value) {
    const uint8_t* p;
    if (!ReadSpan(4, &p)) return false;
    *value = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
    return true;
}

bool CByteReader::ReadI32(int32_t* value) {
    uint32_t raw;
    if (!ReadU32(&raw)) return false;
    *value = int32_t(raw);
    return true;
}

// Allocates the unit buffer only after ReadSpan has proved that all the bytes are there, so a huge
// count cannot cause a large allocation.
bool CByteReader::ReadText(std::string* text, bool* present) {
    uint32_t count;
    const uint8_t* p;
    // The byte count is computed in 64 bits: twice a u32 does not fit in a
    // 32-bit size_t.
    if (!ReadU32(&count) || !ReadSpan(uint64_t(count) * 2, &p)) return false;
    std::vector<uint16_t> units(count);
    for (uint32_t i = 0; i < count; i++) units[i] = uint16_t(p[2 * i] | (p[2 * i + 1] << 8));
    *text = WideToAnsi(units.data(), units.size());
    *present = count != 0;
    return true;
}

void CByteWriter::WriteU16(uint16_t value) {
    m_bytes.push_back(uint8_t(value));
    m_bytes.push_back(uint8_t(value >> 8));
}

void CByteWriter::WriteU32(uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) m_bytes.push_back(uint8_t(value >> shift));
}

void CByteWriter::WriteBytes(const uint8_t* bytes, size_t length) {
    m_bytes.insert(m_bytes.end(), bytes, bytes + length);
}

// Writes "ab" as the count 3, then 'a', 'b' and a zero unit, which is 4 + 6 bytes.
void CByteWriter::WriteText(const std::string& text) {
    std::u16string wide = AnsiToWide(text);
    WriteU32(uint32_t(wide.size() + 1));
    for (char16_t unit : wide) WriteU16(uint16_t(unit));
    WriteU16(0);
}
