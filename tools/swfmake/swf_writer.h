// Byte and bit output for SWF records, and the tag framing around them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CSwfWriter {
public:
    void U8(uint32_t v) {
        Flush();
        m_bytes.push_back(uint8_t(v));
    }
    void U16(uint32_t v) {
        U8(v & 0xFF);
        U8((v >> 8) & 0xFF);
    }
    void U32(uint32_t v) {
        U16(v & 0xFFFF);
        U16(v >> 16);
    }
    void String(const std::string& s) {
        Flush();
        m_bytes.insert(m_bytes.end(), s.begin(), s.end());
        m_bytes.push_back(0);
    }
    void Bytes(const std::vector<uint8_t>& b) {
        Flush();
        m_bytes.insert(m_bytes.end(), b.begin(), b.end());
    }
    void Bits(uint32_t value, unsigned count);
    void SignedBits(int32_t value, unsigned count) { Bits(uint32_t(value), count); }
    void Flush();  // pads the current byte of a bit field with zeros
    std::vector<uint8_t>& Data() {
        Flush();
        return m_bytes;
    }

    // Bits needed for a signed field holding every given value.
    static unsigned SignedWidth(std::initializer_list<int32_t> values);

    // Appends a tag: short header, or long header for 63 bytes and more.
    void Tag(uint16_t code, const std::vector<uint8_t>& body);

private:
    std::vector<uint8_t> m_bytes;
    uint32_t m_acc = 0;
    unsigned m_accBits = 0;
};
