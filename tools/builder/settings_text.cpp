/*
 * Converts between project-file text and ProjectorSettings fields, in both directions.
 * PROJECTOR_SETTINGS_FIELDS is expanded twice: once into the key chain of CSettingsParser::Set and
 * once into the line list of FormatSettings. Each field's kind therefore picks the Parse or Format
 * function with the same suffix. The parser keeps its last failure in m_error and resolves file
 * values against the project folder it was built with. QuoteText and UnquoteText let texts with
 * outer blanks or a leading quote survive a round trip.
 */
#include "tools/builder/settings_text.h"

#include <windows.h>

#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// Empty text is quoted, and so is text that starts or ends with a space or tab or starts with a
// double quote. So " a" is written in quotes, while "a b" and a"" stay bare.
std::string QuoteText(const std::string& text) {
    bool quote = !text.empty() && (text.front() == ' ' || text.back() == ' ' || text.front() == '"' ||
                                   text.front() == '\t' || text.back() == '\t');
    return quote || text.empty() ? "\"" + text + "\"" : text;
}

// Removes one pair only, and only when both ends are quotes; a lone quote is left alone. Inner
// quotes stay, so the value "a"b" yields a"b.
std::string UnquoteText(const std::string& value) {
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') return value.substr(1, value.size() - 2);
    return value;
}

namespace {

// Splits at most parts-1 times, so the last piece keeps any further commas. Each piece is then
// trimmed of spaces and tabs. With parts 14, a face written as "A, B" stays whole in piece 14. An
// empty value gives one empty piece.
std::vector<std::string> SplitCommas(const std::string& value, size_t parts) {
    std::vector<std::string> pieces;
    size_t start = 0;
    while (pieces.size() + 1 < parts) {
        size_t comma = value.find(',', start);
        if (comma == std::string::npos) break;
        pieces.push_back(value.substr(start, comma - start));
        start = comma + 1;
    }
    pieces.push_back(value.substr(start));
    for (std::string& piece : pieces) {
        size_t first = piece.find_first_not_of(" \t");
        size_t last = piece.find_last_not_of(" \t");
        piece = first == std::string::npos ? "" : piece.substr(first, last - first + 1);
    }
    return pieces;
}

}  // namespace

// Accepts an optional minus, then decimal or 0x/0X hexadecimal. The first character after the
// prefix must be a digit, so strtoull's own leading blanks and sign are refused. The whole string
// must be consumed, and magnitudes above 0xFFFFFFFF fail before the range check. For example,
// "-0x10" gives -16, while "0x" alone fails because no hex digit follows.
bool CSettingsParser::ParseNumber(const std::string& value, int64_t minimum, int64_t maximum, int64_t* number) {
    const char* text = value.c_str();
    bool negative = *text == '-';
    const char* digits = negative ? text + 1 : text;
    bool hex = digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
    char* end = nullptr;
    errno = 0;
    unsigned long long magnitude = std::strtoull(hex ? digits + 2 : digits, &end, hex ? 16 : 10);
    const char* body = hex ? digits + 2 : digits;
    bool ok = (hex ? std::isxdigit(uint8_t(*body)) : std::isdigit(uint8_t(*body))) && *end == '\0' && errno == 0 &&
              magnitude <= 0xFFFFFFFFull;
    // When ok, the magnitude fits in 32 bits, so the signed result cannot overflow.
    int64_t result = negative ? -int64_t(magnitude) : int64_t(magnitude);
    if (!ok || result < minimum || result > maximum) {
        m_error = "bad value \"" + value + "\": expected a number from " + std::to_string(minimum) + " to " +
                  std::to_string(maximum);
        return false;
    }
    *number = result;
    return true;
}

// #RRGGBB is reordered into COLORREF order, with red in the low byte, so "#112233" becomes
// 0x00332211. Any other form falls through to a plain number, and that parse's own error is
// replaced by the colour message.
bool CSettingsParser::ParseColor(const std::string& value, uint32_t* field) {
    if (value.size() == 7 && value[0] == '#') {
        char* end;
        unsigned long rgb = std::strtoul(value.c_str() + 1, &end, 16);
        if (*end == '\0') {
            *field = uint32_t(((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF));
            return true;
        }
    }
    int64_t number;
    if (!ParseNumber(value, 0, 0xFFFFFFFF, &number)) {
        m_error = "bad colour \"" + value + "\": expected #RRGGBB or a COLORREF number";
        return false;
    }
    *field = uint32_t(number);
    return true;
}

bool CSettingsParser::ParseText(const std::string& value, SettingsText* field) {
    *field = UnquoteText(value);
    return true;
}

// The text must leave room for a terminator: kFixedTextSize bytes hold at most kFixedTextSize-1
// characters.
bool CSettingsParser::ParseFixed(const std::string& value, SettingsFixedText* field) {
    std::string text = UnquoteText(value);
    if (text.size() >= kFixedTextSize) {
        m_error = "text longer than " + std::to_string(kFixedTextSize - 1) + " characters";
        return false;
    }
    CopyToFixedText(*field, sizeof *field, text);
    return true;
}

bool CSettingsParser::ParseU32(const std::string& value, uint32_t* field) {
    int64_t number;
    if (!ParseNumber(value, 0, 0xFFFFFFFF, &number)) return false;
    *field = uint32_t(number);
    return true;
}

bool CSettingsParser::ParseU16(const std::string& value, uint16_t* field) {
    int64_t number;
    if (!ParseNumber(value, 0, 0xFFFF, &number)) return false;
    *field = uint16_t(number);
    return true;
}

// A path counts as absolute when its second character is a colon or it starts with two
// backslashes; any other path is joined to the project folder. The result must name an existing
// file, not a directory, and it is not normalised.
std::string CSettingsParser::ProjectFile(const std::string& path) {
    bool absolute = path.size() >= 2 && (path[1] == ':' || (path[0] == '\\' && path[1] == '\\'));
    std::string full = absolute ? path : m_folder + "\\" + path;
    DWORD attributes = GetFileAttributesA(full.c_str());
    if (path.empty() || attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        m_error = "missing file \"" + path + "\"";
        return "";
    }
    return full;
}

// An empty value clears the field without any existence check. Otherwise the field stores the
// absolute path from ProjectFile, which must fit the fixed field.
bool CSettingsParser::ParseFile(const std::string& value, SettingsFixedText* field) {
    std::string path = UnquoteText(value);
    if (path.empty()) {
        CopyToFixedText(*field, sizeof *field, "");
        return true;
    }
    std::string full = ProjectFile(path);
    if (full.empty()) return false;
    if (full.size() >= kFixedTextSize) {
        m_error = "path longer than " + std::to_string(kFixedTextSize - 1) + " characters";
        return false;
    }
    CopyToFixedText(*field, sizeof *field, full);
    return true;
}

// Thirteen numbers come before the face: the first five are signed 32-bit and the next eight must
// be 0 to 255. They are assigned in the order of the pointer tables, which matches the order
// FormatFont writes them.
bool CSettingsParser::ParseFont(const std::string& value, SettingsFont* font) {
    std::vector<std::string> parts = SplitCommas(value, 14);
    if (parts.size() != 14) {
        m_error = "bad font \"" + value +
                  "\": expected height, width, escapement, orientation, weight, italic, underline, strike-out, "
                  "character set, output precision, clip precision, quality, pitch and family, face";
        return false;
    }
    int32_t* numbers[] = {&font->height, &font->width, &font->escapement, &font->orientation, &font->weight};
    uint8_t* bytes[] = {&font->italic,       &font->underline,     &font->strikeOut, &font->charSet,
                        &font->outPrecision, &font->clipPrecision, &font->quality,   &font->pitchAndFamily};
    int64_t number;
    for (int i = 0; i < 5; i++) {
        if (!ParseNumber(parts[size_t(i)], INT32_MIN, INT32_MAX, &number)) return false;
        *numbers[i] = int32_t(number);
    }
    for (int i = 0; i < 8; i++) {
        if (!ParseNumber(parts[size_t(5 + i)], 0, 255, &number)) return false;
        *bytes[i] = uint8_t(number);
    }
    std::string face = UnquoteText(parts[13]);
    if (face.size() >= kFontFaceSize) {
        m_error = "font face longer than " + std::to_string(kFontFaceSize - 1) + " characters";
        return false;
    }
    CopyToFixedText(font->faceName, sizeof font->faceName, face);
    return true;
}

bool CSettingsParser::ParseTime(const std::string& value, SettingsTime* time) {
    // Splitting into up to nine pieces lets a ninth value raise the count to 9, where it is
    // refused instead of being folded into the milliseconds piece.
    std::vector<std::string> parts = SplitCommas(value, 9);
    if (parts.size() != 8) {
        m_error = "bad time stamp \"" + value +
                  "\": expected year, month, day of week, day, hour, minute, second, milliseconds";
        return false;
    }
    uint16_t* fields[] = {&time->year, &time->month,  &time->dayOfWeek, &time->day,
                          &time->hour, &time->minute, &time->second,    &time->milliseconds};
    for (int i = 0; i < 8; i++)
        if (!ParseU16(parts[size_t(i)], fields[i])) return false;
    return true;
}

// Each field becomes an if that returns from Set when key equals the field's name exactly as
// declared, so matching is case-sensitive and the first matching field wins.
#define SET_SETTINGS_FIELD(kind, name) \
    if (key == #name) return Parse##kind(value, &settings->name);

bool CSettingsParser::Set(ProjectorSettings* settings, const std::string& key, const std::string& value) {
    PROJECTOR_SETTINGS_FIELDS(SET_SETTINGS_FIELD)
    m_error = "unknown key \"" + key + "\"";
    return false;
}

namespace {

// Writes eight uppercase hex digits after 0x, so 255 gives "0x000000FF", which ParseColor reads
// back as a number.
std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08" PRIX32, value);
    return text;
}

// Stops at the first NUL or after size bytes, so a field that fills its whole buffer is still read
// within bounds.
std::string FixedOf(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

void FormatText(std::string& out, const char* name, const SettingsText& field) {
    // An unset text writes no line, so parsing the output leaves that field unset.
    if (field) out += std::string(name) + " = " + QuoteText(*field) + "\n";
}
void FormatFixed(std::string& out, const char* name, const SettingsFixedText& field) {
    out += std::string(name) + " = " + QuoteText(FixedOf(field, sizeof field)) + "\n";
}
// Files are written as the stored path text, and ParseFile requires that file to exist again when
// the line is read back.
void FormatFile(std::string& out, const char* name, const SettingsFixedText& field) { FormatFixed(out, name, field); }
void FormatU32(std::string& out, const char* name, uint32_t field) {
    out += std::string(name) + " = " + std::to_string(field) + "\n";
}
void FormatU16(std::string& out, const char* name, uint16_t field) { FormatU32(out, name, field); }
void FormatColor(std::string& out, const char* name, uint32_t field) {
    out += std::string(name) + " = " + Hex(field) + "\n";
}
// Writes the thirteen numbers, each followed by a comma, then the quoted face, giving the fourteen
// parts ParseFont splits.
void FormatFont(std::string& out, const char* name, const SettingsFont& f) {
    out += std::string(name) + " =";
    for (int32_t number : {f.height, f.width, f.escapement, f.orientation, f.weight})
        out += " " + std::to_string(number) + ",";
    for (uint8_t byte : {f.italic, f.underline, f.strikeOut, f.charSet, f.outPrecision, f.clipPrecision, f.quality,
                         f.pitchAndFamily})
        out += " " + std::to_string(byte) + ",";
    out += " " + QuoteText(FixedOf(f.faceName, sizeof f.faceName)) + "\n";
}
// Writes seven numbers with commas, then the milliseconds without one, giving the eight parts
// ParseTime expects.
void FormatTime(std::string& out, const char* name, const SettingsTime& t) {
    out += std::string(name) + " =";
    for (uint16_t part : {t.year, t.month, t.dayOfWeek, t.day, t.hour, t.minute, t.second})
        out += " " + std::to_string(part) + ",";
    out += " " + std::to_string(t.milliseconds) + "\n";
}

}  // namespace

#define FORMAT_SETTINGS_FIELD(kind, name) Format##kind(out, #name, settings.name);

// Lines come out in the order of PROJECTOR_SETTINGS_FIELDS, one or none per field.
std::string FormatSettings(const ProjectorSettings& settings) {
    std::string out;
    PROJECTOR_SETTINGS_FIELDS(FORMAT_SETTINGS_FIELD)
    return out;
}
