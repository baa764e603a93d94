// Native builds (tests and fuzzing of the readers) stand in Latin-1 for the
// ANSI code page: every unit above 0xFF becomes "?".
#include "shell/ansi_text.h"

std::string WideToAnsi(const uint16_t* units, size_t count) {
    std::string text;
    for (size_t i = 0; i < count && units[i] != 0; i++) text += units[i] < 0x100 ? char(units[i]) : '?';
    return text;
}

std::u16string AnsiToWide(const std::string& text) {
    std::u16string wide;
    for (char c : text) wide += char16_t(uint8_t(c));
    return wide;
}
