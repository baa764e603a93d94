/*
 * Reads and writes the SM container. UnpackBytes checks the length and magic, takes the raw and
 * packed sizes from the header, and inflates the stream through Inflate, whose results match
 * zlib's uncompress. PackBytes compresses at the best level and fills the header around the
 * stream, and ZipResultText turns zlib results into the texts reported to callers.
 */
#include "shell/packed_resource.h"

#include <zlib.h>

#include <algorithm>
#include <new>

const char kBadDataLengthText[] = "Bad compressed data length";
const char kBadDataHeaderText[] = "Bad compressed data header";

const char* ZipResultText(int zlibResult) {
    switch (zlibResult) {
    case Z_BUF_ERROR: return "There was not enough room in the compress(uncompress) output buffer";
    case Z_MEM_ERROR: return "There was not enough memory for compress(uncompress)";
    case Z_DATA_ERROR: return "The compress(uncompress) input data was corrupted";
    case Z_STREAM_ERROR: return "The compress level parameter is invalid";
    default: return "Compression or uncompression failed";
    }
}

namespace {

// Little-endian 32-bit read; the header fields sit at offsets 4, 8 and 12.
uint32_t ReadLe32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

void WriteLe32(uint8_t* p, uint32_t value) {
    for (int i = 0; i < 4; i++) p[i] = uint8_t(value >> (8 * i));
}

// Inflates into a buffer that grows with the output up to capacity, and
// gives the result zlib's uncompress gives for the same input and capacity.
// Once the buffer is full a one-byte spare tells a stream that ends there
// from one that would overflow.
int Inflate(const uint8_t* input, uint32_t inputLength, uint32_t capacity, std::vector<uint8_t>* out) {
    z_stream stream{};
    stream.next_in = const_cast<Bytef*>(input);
    stream.avail_in = inputLength;
    if (inflateInit(&stream) != Z_OK) return Z_MEM_ERROR;
    int result = Z_OK;
    size_t produced = 0;
    uint8_t spare = 0;
    bool overflow = false;
    try {
        while (result == Z_OK) {
            if (produced == out->size() && produced < capacity)
                out->resize(std::min<size_t>(capacity, std::max<size_t>(65536, out->size() * 2)));
            bool full = produced == out->size();
            stream.next_out = full ? &spare : out->data() + produced;
            stream.avail_out = full ? 1 : uInt(out->size() - produced);
            result = inflate(&stream, Z_NO_FLUSH);
            if (full) {
                // A byte written into the spare means the stream has more output than the capacity
                // allows.
                overflow = stream.avail_out == 0;
                if (overflow) break;
            } else {
                // Output is counted as the bytes zlib filled in the current buffer.
                produced = out->size() - stream.avail_out;
            }
        }
    } catch (const std::bad_alloc&) {
        result = Z_MEM_ERROR;
    }
    inflateEnd(&stream);
    // Trims to what was produced; after a good end this can be less than the header's raw size.
    out->resize(produced);
    if (overflow) return Z_BUF_ERROR;
    switch (result) {
    case Z_STREAM_END: return Z_OK;
    // A stream that asks for a preset dictionary cannot be unpacked here.
    case Z_NEED_DICT: return Z_DATA_ERROR;
    case Z_BUF_ERROR: return Z_DATA_ERROR;  // the input ended with room left for output
    default: return result;
    }
}

}  // namespace

bool UnpackBytes(const uint8_t* bytes, size_t length, std::vector<uint8_t>* raw, std::string* error) {
    raw->clear();
    // A container must be longer than its header, so a header with no stream fails here.
    if (length <= PackedResource::kHeaderSize) {
        *error = kBadDataLengthText;
        return false;
    }
    // Bytes 2 and 3 hold version 1 as a little-endian 16-bit value.
    if (bytes[0] != 'S' || bytes[1] != 'M' || bytes[2] != 1 || bytes[3] != 0) {
        *error = kBadDataHeaderText;
        return false;
    }
    PackedResource header;
    header.rawSize = ReadLe32(bytes + 4);
    header.packedSize = ReadLe32(bytes + 8);
    // Length is known to exceed the header, so the subtraction cannot wrap; trailing bytes beyond
    // the packed size are allowed and ignored.
    if (length - PackedResource::kHeaderSize < header.packedSize) {
        *error = kBadDataLengthText;
        return false;
    }
    int result = Inflate(bytes + PackedResource::kHeaderSize, header.packedSize, header.rawSize, raw);
    if (result != Z_OK) {
        // A failure frees the partial output, so the caller gets no bytes.
        raw->clear();
        raw->shrink_to_fit();
        *error = ZipResultText(result);
        return false;
    }
    return true;
}

std::vector<uint8_t> PackBytes(const uint8_t* bytes, size_t length) {
    // compressBound gives the largest stream the input can need; compress2 sets packedLength to
    // the true size, which the resize keeps.
    uLongf packedLength = compressBound(uLong(length));
    std::vector<uint8_t> out(PackedResource::kHeaderSize + packedLength);
    compress2(out.data() + PackedResource::kHeaderSize, &packedLength, bytes, uLong(length), Z_BEST_COMPRESSION);
    out.resize(PackedResource::kHeaderSize + packedLength);
    out[0] = 'S';
    out[1] = 'M';
    out[2] = 1;
    out[3] = 0;
    WriteLe32(&out[4], uint32_t(length));
    WriteLe32(&out[8], uint32_t(packedLength));
    // The CRC-32 of the raw bytes fills the last header field.
    WriteLe32(&out[12], uint32_t(crc32(0L, bytes, uInt(length))));
    return out;
}
