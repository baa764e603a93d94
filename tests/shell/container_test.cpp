// The container: checks in their order with their texts, placeholders,
// lying sizes, streams that inflate past their raw size.
#include "shell/packed_resource.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <functional>

namespace {

// Fills a buffer with a varied but repeatable byte pattern, each byte being the low eight bits of
// (i * 7) ^ (i >> 5). At i = 40 that is 280 ^ 1 = 281, stored as 25. The same length always gives
// the same bytes, so every case can compare its unpacked output with one sample.
std::vector<uint8_t> Sample(size_t length) {
    std::vector<uint8_t> bytes(length);
    for (size_t i = 0; i < length; i++) bytes[i] = uint8_t((i * 7) ^ (i >> 5));
    return bytes;
}

// Writes value little-endian over the four bytes from offset, with no bounds check, so offset + 3
// must lie inside the vector; 0x01020304 lands as 04 03 02 01.
void SetLe32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
    for (int i = 0; i < 4; i++) bytes[offset + i] = uint8_t(value >> (8 * i));
}

struct ContainerCase {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
    const char* error;  // null: unpacks to the sample
};

// Each case damages a freshly packed container of a 100000-byte sample. The offsets rely on the
// layout HeaderAsWritten checks: magic and version in bytes 0 to 3, raw size at 4, packed size at
// 8, CRC-32 at 12, and the stream from 16. The expected texts show which check fires first:
// overall length, then the header, then the packed size, then zlib's own result.
TEST(Container, CasesInTheirOrder) {
    const std::vector<uint8_t> sample = Sample(100000);
    const ContainerCase cases[] = {
        {"intact", [](std::vector<uint8_t>&) {}, nullptr},
        {"extra bytes after the stream are ignored", [](std::vector<uint8_t>& c) { c.resize(c.size() + 50, 0xEE); },
         nullptr},
        {"a wrong CRC-32 alone does not stop unpacking", [](std::vector<uint8_t>& c) { c[12] ^= 0xFF; }, nullptr},
        {"empty", [](std::vector<uint8_t>& c) { c.clear(); }, kBadDataLengthText},
        {"one-byte placeholder", [](std::vector<uint8_t>& c) { c.assign(1, 0); }, kBadDataLengthText},
        {"header only", [](std::vector<uint8_t>& c) { c.resize(16); }, kBadDataLengthText},
        {"16 bytes with a wrong header still give the length text",
         [](std::vector<uint8_t>& c) {
             // Cutting to 16 bytes before spoiling the first header byte shows that a container
             // with nothing after its header fails the length check before the header is looked
             // at.
             c.resize(16);
             c[0] = 'X';
         },
         kBadDataLengthText},
        {"wrong magic", [](std::vector<uint8_t>& c) { c[1] = 'N'; }, kBadDataHeaderText},
        {"version 2", [](std::vector<uint8_t>& c) { c[2] = 2; }, kBadDataHeaderText},
        {"version high byte", [](std::vector<uint8_t>& c) { c[3] = 1; }, kBadDataHeaderText},
        {"packed size past the end", [](std::vector<uint8_t>& c) { SetLe32(c, 8, uint32_t(c.size() - 15)); },
         kBadDataLengthText},
        {"packed size 0xFFFFFFFF", [](std::vector<uint8_t>& c) { SetLe32(c, 8, 0xFFFFFFFFu); }, kBadDataLengthText},
        {"raw size one short: inflates past it", [](std::vector<uint8_t>& c) { SetLe32(c, 4, 99999); },
         "There was not enough room in the compress(uncompress) output buffer"},
        {"raw size 0 with data", [](std::vector<uint8_t>& c) { SetLe32(c, 4, 0); },
         "There was not enough room in the compress(uncompress) output buffer"},
        {"raw size larger than the data", [](std::vector<uint8_t>& c) { SetLe32(c, 4, 100001); }, nullptr},
        {"raw size 0xFFFFFFFF claims nothing up front", [](std::vector<uint8_t>& c) { SetLe32(c, 4, 0xFFFFFFFFu); },
         nullptr},
        {"corrupted stream", [](std::vector<uint8_t>& c) { c[16] ^= 0xFF; },
         "The compress(uncompress) input data was corrupted"},
        {"Adler-32 trailer damaged", [](std::vector<uint8_t>& c) { c[c.size() - 1] ^= 0x01; },
         "The compress(uncompress) input data was corrupted"},
        {"stream cut short (packed size too small)",
         [](std::vector<uint8_t>& c) {
             // Halving the recorded stream length leaves every byte in place but tells the
             // unpacker that the stream stops midway; a 400-byte stream would be recorded as 200.
             uint32_t packed = uint32_t(c.size() - 16);
             SetLe32(c, 8, packed / 2);
         },
         "The compress(uncompress) input data was corrupted"},
        {"packed size 0", [](std::vector<uint8_t>& c) { SetLe32(c, 8, 0); },
         "The compress(uncompress) input data was corrupted"},
    };
    for (const ContainerCase& test : cases) {
        SCOPED_TRACE(test.what);
        std::vector<uint8_t> container = PackBytes(sample.data(), sample.size());
        test.damage(container);
        // The output starts non-empty so that the failing cases prove UnpackBytes clears it rather
        // than leaving old bytes behind.
        std::vector<uint8_t> raw{1, 2, 3};
        std::string error;
        bool ok = UnpackBytes(container.data(), container.size(), &raw, &error);
        if (test.error) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(error, test.error);
            EXPECT_TRUE(raw.empty());
        } else {
            ASSERT_TRUE(ok) << error;
            EXPECT_EQ(raw, sample);
        }
    }
}

TEST(Container, HeaderAsWritten) {
    const std::vector<uint8_t> sample = Sample(3000);
    std::vector<uint8_t> container = PackBytes(sample.data(), sample.size());
    ASSERT_GT(container.size(), 16u);
    EXPECT_EQ(0, std::memcmp(container.data(), "SM\x01\x00", 4));
    auto le32 = [&](size_t at) {
        return uint32_t(container[at]) | uint32_t(container[at + 1]) << 8 | uint32_t(container[at + 2]) << 16 |
               uint32_t(container[at + 3]) << 24;
    };
    EXPECT_EQ(le32(4), 3000u);
    // The packed size counts only the stream after the 16-byte header, so header plus packed size
    // is the whole container, with nothing trailing.
    EXPECT_EQ(le32(8), container.size() - 16);
    // The checksum is zlib's CRC-32 of the raw bytes, seeded with 0.
    EXPECT_EQ(le32(12), uint32_t(crc32(0, sample.data(), uInt(sample.size()))));
}

// Even with a null pointer and no length, PackBytes yields a container that unpacks successfully
// to nothing.
TEST(Container, EmptyContentRoundTrips) {
    std::vector<uint8_t> container = PackBytes(nullptr, 0);
    std::vector<uint8_t> raw;
    std::string error;
    EXPECT_TRUE(UnpackBytes(container.data(), container.size(), &raw, &error)) << error;
    EXPECT_TRUE(raw.empty());
}

TEST(Container, ZlibResultTexts) {
    EXPECT_STREQ(ZipResultText(Z_BUF_ERROR), "There was not enough room in the compress(uncompress) output buffer");
    EXPECT_STREQ(ZipResultText(Z_MEM_ERROR), "There was not enough memory for compress(uncompress)");
    EXPECT_STREQ(ZipResultText(Z_DATA_ERROR), "The compress(uncompress) input data was corrupted");
    EXPECT_STREQ(ZipResultText(Z_STREAM_ERROR), "The compress level parameter is invalid");
    // Z_VERSION_ERROR and Z_ERRNO both map to the same general failure text.
    EXPECT_STREQ(ZipResultText(Z_VERSION_ERROR), "Compression or uncompression failed");
    EXPECT_STREQ(ZipResultText(Z_ERRNO), "Compression or uncompression failed");
}

}  // namespace
