// The "SM" container of most projector resources: a 16-byte header (magic
// "SM", version 1, raw size, packed size, CRC-32 of the raw bytes) and a
// zlib stream. The projector only unpacks; the builder and the tests pack.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct PackedResource {
    static constexpr size_t kHeaderSize = 16;
    static constexpr uint16_t kVersion = 1;
    uint32_t rawSize = 0;
    uint32_t packedSize = 0;
    uint32_t crc32 = 0;
};

// The texts of container failures and of zlib results.
extern const char kBadDataLengthText[];
extern const char kBadDataHeaderText[];
const char* ZipResultText(int zlibResult);

// Checks and inflates a container; on failure returns false with the
// failure's text and no bytes. The CRC-32 field is not checked: the zlib
// stream carries its own check. Output grows with what the stream yields,
// capped at the raw size, so a lying header claims no memory.
bool UnpackBytes(const uint8_t* bytes, size_t length, std::vector<uint8_t>* raw, std::string* error);

// A container of the given bytes at the best compression.
std::vector<uint8_t> PackBytes(const uint8_t* bytes, size_t length);
