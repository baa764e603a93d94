// The one place where texts cross between the UTF-16 of the records and the
// 8-bit ANSI code page the shell works in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Converts count UTF-16 units (a terminating zero, when present, ends the text).
std::string WideToAnsi(const uint16_t* units, size_t count);

// The UTF-16 units of an ANSI text, without a terminator.
std::u16string AnsiToWide(const std::string& text);
