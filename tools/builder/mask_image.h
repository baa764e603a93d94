// Window-shape masks (a u32 length and a rectangle RGNDATA in movie pixels)
// and the Windows bitmaps they are made from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The opaque pixels of an uncompressed 24- or 32-bit bitmap file, every
// pixel not of the key colour (0xRRGGBB), as one rectangle per run of a row.
bool MaskFromBitmap(const std::vector<uint8_t>& bitmap, uint32_t keyRgb, std::vector<uint8_t>* mask,
                    std::string* error);

// Checks a ready mask file: its length word, header and rectangle count.
bool CheckMaskFile(const std::vector<uint8_t>& mask, std::string* error);

// The builder's own About-box picture: a small 24-bit bitmap file.
std::vector<uint8_t> DefaultPicture();
