// The movie header reader over plain, compressed, damaged and appended
// movies: every read is bounded by the bytes present.
#include "shell/movie_header.h"
#include "tools/swfmake/swf_writer.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>

namespace {

struct MovieParts {
    char signature = 'F';
    int32_t xMin = 0, xMax = 550 * 20, yMin = 0, yMax = 400 * 20;
    uint32_t rate = 0x0C80;  // 12.5 frames per second
    uint32_t frames = 7;
    // Tags after the frame rectangle, as framed by the writer.
    std::function<void(CSwfWriter&)> tags = [](CSwfWriter& w) {
        w.Tag(2, std::vector<uint8_t>(70, 0xAA));  // a long-header tag before the colour
        w.Tag(9, {0x12, 0x34, 0x56});
        w.Tag(0, {});
    };
    int declaredAdjust = 0;  // added to the true length
};

// Builds an uncompressed or 'C'-compressed movie: first the frame rectangle (a 5-bit field width,
// then four signed fields), then rate, frame count and tags. The 8-byte header goes in front:
// signature, "WS", version 6, then the declared length. Only the body after those 8 bytes is
// compressed.
std::vector<uint8_t> Movie(const MovieParts& parts) {
    CSwfWriter body;
    unsigned bits = CSwfWriter::SignedWidth({parts.xMin, parts.xMax, parts.yMin, parts.yMax});
    body.Bits(bits, 5);
    for (int32_t v : {parts.xMin, parts.xMax, parts.yMin, parts.yMax}) body.SignedBits(v, bits);
    body.U16(parts.rate);
    body.U16(parts.frames);
    parts.tags(body);
    std::vector<uint8_t> plain = body.Data();
    // The sum is taken in 64 bits so that a negative adjust is subtracted before the cut to 32
    // bits; a 100-byte body with adjust -3 declares 105.
    uint32_t declared = uint32_t(int64_t(plain.size()) + 8 + parts.declaredAdjust);
    std::vector<uint8_t> movie = {uint8_t(parts.signature), 'W', 'S', 6};
    // The declared length is stored little-endian, low byte first.
    for (int i = 0; i < 4; i++) movie.push_back(uint8_t(declared >> (8 * i)));
    // Compression comes after the declared length is fixed, so a 'C' movie still declares its
    // inflated size plus the header.
    if (parts.signature == 'C') {
        uLongf packedLength = compressBound(uLong(plain.size()));
        std::vector<uint8_t> packed(packedLength);
        compress(packed.data(), &packedLength, plain.data(), uLong(plain.size()));
        packed.resize(packedLength);
        plain = packed;
    }
    movie.insert(movie.end(), plain.begin(), plain.end());
    return movie;
}

// An executable with the movie appended, then a marker word and its length.
std::vector<uint8_t> Appended(const std::vector<uint8_t>& movie, uint32_t length) {
    // The stub is 4096 bytes: "MZ" padded with 0x90. The movie follows, then the marker and the
    // length, both little-endian. The cases expect the reader to step back `length` bytes from the
    // trailer: the exact size finds the signature, one byte less does not.
    std::vector<uint8_t> file = {'M', 'Z'};
    file.resize(4096, 0x90);
    file.insert(file.end(), movie.begin(), movie.end());
    for (uint32_t word : {0xFA123456u, length})
        for (int i = 0; i < 4; i++) file.push_back(uint8_t(word >> (8 * i)));
    return file;
}

// Expected results of one input. Width and height are in pixels, and color -1 means no colour was
// read. Unreadable cases expect the zeroed record.
struct HeaderCase {
    const char* name;
    std::vector<uint8_t> bytes;
    bool readable;
    int32_t width, height, color;
    uint32_t rate, frames;
};

std::vector<HeaderCase> Cases() {
    MovieParts plain;
    MovieParts compressed;
    compressed.signature = 'C';
    MovieParts noColor;
    noColor.tags = [](CSwfWriter& w) {
        w.Tag(1, {});
        w.Tag(0, {});
    };
    // Width is (xMax - xMin) / 20 in twips: (3999 + 40) / 20 = 201.95, expected as 201. Height is
    // 2000 / 20 = 100.
    MovieParts offsetFrame;
    offsetFrame.xMin = -40;  // two pixels left of the origin
    offsetFrame.xMax = 199 * 20 + 19;  // truncated toward zero
    offsetFrame.yMin = 0;
    offsetFrame.yMax = 100 * 20;
    MovieParts longer;
    longer.declaredAdjust = 1 << 30;  // declares far more than the file holds
    // The compressed copy declares the same excess, so inflating runs out of data long before the
    // declared length is reached.
    MovieParts compressedLonger = longer;
    compressedLonger.signature = 'C';
    MovieParts shorter;
    // The end tag takes the last 2 bytes, so cutting 3 removes it and the colour tag's last byte.
    shorter.declaredAdjust = -3;  // ends inside the colour tag's body
    MovieParts lyingTag;
    lyingTag.tags = [](CSwfWriter& w) {
        // Code 2 with the length field at 0x3F takes the long form: a 32-bit length follows.
        // Skipping that many bytes passes the end of the file, so the colour tag after it is never
        // reached.
        w.U16(2 << 6 | 0x3F);  // a long tag claiming 4 GB
        w.U32(0xFFFFFFF0u);
        w.Tag(9, {1, 2, 3});
    };
    MovieParts shortColor;
    shortColor.tags = [](CSwfWriter& w) {
        // The header claims a 3-byte body but only one byte follows and the data ends there.
        w.U16(9 << 6 | 3);
        w.U8(0x12);
    };

    std::vector<uint8_t> movie = Movie(plain);
    // At these values the rectangle needs more than the two bytes kept after the header.
    std::vector<uint8_t> truncatedRect(movie.begin(), movie.begin() + 10);
    std::vector<uint8_t> truncatedCompressed = Movie(compressed);
    truncatedCompressed.resize(8 + 3);  // the zlib header and one byte

    return {
        {"plain", movie, true, 550, 400, 0x123456, 12, 7},
        {"compressed", Movie(compressed), true, 550, 400, 0x123456, 12, 7},
        {"no colour tag", Movie(noColor), true, 550, 400, -1, 12, 7},
        {"frame off the origin", Movie(offsetFrame), true, 201, 100, 0x123456, 12, 7},
        {"declared length beyond the file", Movie(longer), true, 550, 400, 0x123456, 12, 7},
        {"compressed, declared beyond the data", Movie(compressedLonger), true, 550, 400, 0x123456, 12, 7},
        {"declared length before the colour", Movie(shorter), true, 550, 400, -1, 12, 7},
        {"tag length beyond the file", Movie(lyingTag), true, 550, 400, -1, 12, 7},
        {"colour tag cut short", Movie(shortColor), true, 550, 400, -1, 12, 7},
        {"truncated in the frame rectangle", truncatedRect, false, 0, 0, -1, 0, 0},
        {"compressed, truncated", truncatedCompressed, false, 0, 0, -1, 0, 0},
        {"appended to an executable", Appended(movie, uint32_t(movie.size())), true, 550, 400, 0x123456, 12, 7},
        {"appended, compressed", Appended(Movie(compressed), uint32_t(Movie(compressed).size())), true, 550, 400,
         0x123456, 12, 7},
        {"appended length beyond the file", Appended(movie, 0xFFFFFFF0u), false, 0, 0, -1, 0, 0},
        {"appended length pointing at no movie", Appended(movie, uint32_t(movie.size()) - 1), false, 0, 0, -1, 0, 0},
        {"not a movie", std::vector<uint8_t>(100, 'x'), false, 0, 0, -1, 0, 0},
        {"empty", {}, false, 0, 0, -1, 0, 0},
        {"signature only", {'F', 'W', 'S'}, false, 0, 0, -1, 0, 0},
    };
}

TEST(MovieHeader, ReadsWhatIsPresentAndNothingBeyond) {
    for (const HeaderCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        MovieHeader header;
        header.right = 99;  // the reader starts from the zeroed record
        EXPECT_EQ(ParseMovieHeader(c.bytes.data(), c.bytes.size(), &header), c.readable);
        EXPECT_EQ(header.Width(), c.width);
        EXPECT_EQ(header.Height(), c.height);
        EXPECT_EQ(header.backgroundColor, c.color);
        EXPECT_EQ(header.frameRate, c.rate);
        EXPECT_EQ(header.frameCount, c.frames);
        // The readable cases carry version 6 from byte 3 of Movie(). A failed read leaves 0.
        EXPECT_EQ(header.version, c.readable ? 6 : 0);
    }
}

TEST(MovieHeader, CompressedBodyInflatesOnlyToTheDeclaredLength) {
    // The colour tag lies beyond the declared length: inflating stops first.
    MovieParts parts;
    parts.signature = 'C';
    // Seven bytes are exactly the end tag (2) and the colour tag (2-byte header plus 3), so the
    // declared length stops just before the colour.
    parts.declaredAdjust = -7;
    std::vector<uint8_t> movie = Movie(parts);
    MovieHeader header;
    ASSERT_TRUE(ParseMovieHeader(movie.data(), movie.size(), &header));
    EXPECT_EQ(header.Width(), 550);
    EXPECT_EQ(header.backgroundColor, -1);
}

TEST(MovieHeader, MissingFileGivesTheZeroedRecord) {
    // The path names no file, so only the zeroed record can come back, with colour -1.
    MovieHeader header = ReadMovieHeader("no-such-movie-file.swf");
    EXPECT_EQ(header.Width(), 0);
    EXPECT_EQ(header.declaredLength, 0u);
    EXPECT_EQ(header.backgroundColor, -1);
}

}  // namespace
