/*
 * Converts between UTF-16 units and the ANSI code page with the Windows conversion calls, each in
 * two passes: the first measures the result and the second fills it.
 */
#include "shell/ansi_text.h"

#include <windows.h>

#include <climits>

std::string WideToAnsi(const uint16_t* units, size_t count) {
    size_t length = 0;
    while (length < count && units[length] != 0) length++;
    // An empty text, or one long enough that its int length or multibyte output size could
    // overflow, yields an empty string.
    if (length == 0 || length > size_t(INT_MAX / 4)) return std::string();
    const auto* wide = reinterpret_cast<const wchar_t*>(units);
    int needed = WideCharToMultiByte(CP_ACP, 0, wide, int(length), nullptr, 0, nullptr, nullptr);
    std::string text(size_t(needed > 0 ? needed : 0), '\0');
    if (needed > 0) WideCharToMultiByte(CP_ACP, 0, wide, int(length), &text[0], needed, nullptr, nullptr);
    return text;
}

std::u16string AnsiToWide(const std::string& text) {
    // The length must fit the int the conversion call takes; otherwise the result is empty.
    if (text.empty() || text.size() > size_t(INT_MAX)) return std::u16string();
    int needed = MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), nullptr, 0);
    std::u16string wide(size_t(needed > 0 ? needed : 0), u'\0');
    if (needed > 0)
        MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), reinterpret_cast<wchar_t*>(&wide[0]), needed);
    return wide;
}
