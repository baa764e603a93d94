/*
 * Implements the bit-level parts of CSwfWriter: bit fields packed most significant bit first into
 * a pending byte, zero padding of that byte, sizing of signed fields, and SWF tag headers.
 */
#include "tools/swfmake/swf_writer.h"

void CSwfWriter::Bits(uint32_t value, unsigned count) {
    // Bits are taken from the highest of the count bits down, so Bits(5, 3) followed by Bits(1, 5)
    // yields the byte 0xA1.
    for (unsigned i = count; i-- > 0;) {
        m_acc = (m_acc << 1) | ((value >> i) & 1u);
        if (++m_accBits == 8) {
            m_bytes.push_back(uint8_t(m_acc));
            m_acc = 0;
            m_accBits = 0;
        }
    }
}

void CSwfWriter::Flush() {
    if (m_accBits == 0) return;
    // Pads the low end with zeros: three pending bits 101 become 0xA0.
    m_bytes.push_back(uint8_t(m_acc << (8 - m_accBits)));
    m_acc = 0;
    m_accBits = 0;
}

// Finds the smallest n with every value in [-2^(n-1), 2^(n-1)), never less than 1. For example,
// {3} gives 3, because 2 bits only reach 1.
unsigned CSwfWriter::SignedWidth(std::initializer_list<int32_t> values) {
    unsigned width = 1;
    for (int32_t v : values) {
        unsigned n = 1;
        while (n < 32 && (v < -(int64_t(1) << (n - 1)) || v >= (int64_t(1) << (n - 1)))) ++n;
        if (n > width) width = n;
    }
    return width;
}

void CSwfWriter::Tag(uint16_t code, const std::vector<uint8_t>& body) {
    // A length below 63 fits in the six low bits. Otherwise 0x3F signals that a 32-bit length
    // follows. Code 9 with 3 bytes gives the header 0x0243.
    if (body.size() < 63) {
        U16(uint32_t(code) << 6 | uint32_t(body.size()));
    } else {
        U16(uint32_t(code) << 6 | 0x3F);
        U32(uint32_t(body.size()));
    }
    Bytes(body);
}
