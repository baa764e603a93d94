// The header of a movie file: its frame rectangle in pixels, version,
// declared length, frame rate and count, and the background colour of its
// first background tag. Portable: the projector reads files through it, the
// tests and the fuzz target feed it bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct MovieHeader {
    int32_t left = 0, right = 0, top = 0, bottom = 0;  // pixels
    uint8_t version = 0;
    uint32_t declaredLength = 0;
    uint32_t frameRate = 0;  // integer part
    uint16_t frameCount = 0;
    int32_t backgroundColor = -1;  // 0xRRGGBB, or -1 when the movie sets none

    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
};

// A plain ("FWS") or compressed ("CWS") movie, or an executable with one
// appended (the movie, then a 4-byte word, then its length as a u32 at the
// very end). Every read is bounded by the bytes present and a compressed
// body is inflated to at most its declared length; anything that is not a
// readable movie gives the zeroed record with the colour at -1 (false).
bool ParseMovieHeader(const uint8_t* bytes, size_t length, MovieHeader* header);

// The header of a movie file on disk; the zeroed record when the file cannot
// be read or holds no movie.
MovieHeader ReadMovieHeader(const std::string& path);
