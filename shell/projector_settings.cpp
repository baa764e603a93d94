/*
 * Reads and writes the projector settings record: ReadSettings and WriteSettings expand
 * PROJECTOR_SETTINGS_FIELDS, so each field calls the Read or Write function named after its kind,
 * in record order. A reader leaves its field untouched when the bytes cannot be read, so a short
 * record keeps earlier values. Embedded files are extracted on reading and loaded back from their
 * stored path on writing.
 */
#include "shell/projector_settings.h"

#include <cstring>

// Requires size of at least 1. A text shorter than size is copied whole; a longer one is cut to
// size - 1 bytes. Every remaining byte is zeroed: for size 260, a 300-byte text keeps 259 bytes
// plus a terminator, and a 10-byte text leaves 250 zero bytes.
void CopyToFixedText(char* field, size_t size, const std::string& text) {
    size_t length = text.size() < size ? text.size() : size - 1;
    std::memcpy(field, text.data(), length);
    std::memset(field + length, 0, size - length);
}

namespace {

void ReadText(CByteReader& reader, CEmbeddedFiles&, SettingsText& field) {
    std::string text;
    bool present;
    // A failed read leaves the field as it was; a text the record marks absent becomes nullopt,
    // which differs from an empty string.
    if (reader.ReadText(&text, &present)) field = present ? SettingsText(text) : std::nullopt;
}

void ReadFixedInto(CByteReader& reader, char* field, size_t size) {
    std::string text;
    bool present;
    if (reader.ReadText(&text, &present)) CopyToFixedText(field, size, text);
}

void ReadFixed(CByteReader& reader, CEmbeddedFiles&, SettingsFixedText& field) {
    ReadFixedInto(reader, field, sizeof field);
}

void ReadU32(CByteReader& reader, CEmbeddedFiles&, uint32_t& field) { reader.ReadU32(&field); }
void ReadU16(CByteReader& reader, CEmbeddedFiles&, uint16_t& field) { reader.ReadU16(&field); }
void ReadColor(CByteReader& reader, CEmbeddedFiles&, uint32_t& field) { reader.ReadU32(&field); }

// Read in LOGFONT member order, as WriteFont writes them: five 32-bit numbers, eight bytes, then
// the face name cut to fit its 32 bytes.
void ReadFont(CByteReader& reader, CEmbeddedFiles&, SettingsFont& font) {
    int32_t* numbers[] = {&font.height, &font.width, &font.escapement, &font.orientation, &font.weight};
    for (int32_t* number : numbers) reader.ReadI32(number);
    uint8_t* bytes[] = {&font.italic,       &font.underline,     &font.strikeOut, &font.charSet,
                        &font.outPrecision, &font.clipPrecision, &font.quality,   &font.pitchAndFamily};
    for (uint8_t* byte : bytes) reader.ReadU8(byte);
    ReadFixedInto(reader, font.faceName, sizeof font.faceName);
}

void ReadTime(CByteReader& reader, CEmbeddedFiles&, SettingsTime& time) {
    uint16_t* parts[] = {&time.year, &time.month,  &time.dayOfWeek, &time.day,
                         &time.hour, &time.minute, &time.second,    &time.milliseconds};
    for (uint16_t* part : parts) reader.ReadU16(part);
}

void ReadFile(CByteReader& reader, CEmbeddedFiles& files, SettingsFixedText& field) {
    SettingsFixedText name{};
    uint32_t length;
    const uint8_t* bytes;
    ReadFixedInto(reader, name, sizeof name);
    // The name and the file's bytes are consumed before any check, so a skipped file still leaves
    // the reader at the next field; a zero length means no file and keeps the field.
    if (!reader.ReadU32(&length) || !reader.ReadSpan(length, &bytes) || length == 0) return;
    std::string path;
    if (!CheckBareFileName(files, name) || !files.Extract("", name, bytes, length, &path)) return;
    // The path must leave room for its terminator, since a cut path would not name the extracted
    // file.
    if (path.size() >= kFixedTextSize) {
        files.Report("Embedded file skipped, its path is too long: \"" + path + "\"");
        return;
    }
    CopyToFixedText(field, sizeof field, path);
}

void WriteText(CByteWriter& writer, CEmbeddedFiles&, const SettingsText& field) {
    if (field)
        writer.WriteText(*field);
    else
        writer.WriteAbsentText();
}

void WriteU32(CByteWriter& writer, CEmbeddedFiles&, uint32_t field) { writer.WriteU32(field); }
void WriteU16(CByteWriter& writer, CEmbeddedFiles&, uint16_t field) { writer.WriteU16(field); }
void WriteColor(CByteWriter& writer, CEmbeddedFiles&, uint32_t field) { writer.WriteU32(field); }

void WriteFixedFrom(CByteWriter& writer, const char* field, size_t size) {
    // strnlen stops at size, so a field without a terminator writes at most size bytes.
    writer.WriteText(std::string(field, strnlen(field, size)));
}

void WriteFixed(CByteWriter& writer, CEmbeddedFiles&, const SettingsFixedText& field) {
    WriteFixedFrom(writer, field, sizeof field);
}

void WriteFont(CByteWriter& writer, CEmbeddedFiles&, const SettingsFont& font) {
    for (int32_t number : {font.height, font.width, font.escapement, font.orientation, font.weight})
        writer.WriteI32(number);
    for (uint8_t byte : {font.italic, font.underline, font.strikeOut, font.charSet, font.outPrecision,
                         font.clipPrecision, font.quality, font.pitchAndFamily})
        writer.WriteU8(byte);
    WriteFixedFrom(writer, font.faceName, sizeof font.faceName);
}

void WriteTime(CByteWriter& writer, CEmbeddedFiles&, const SettingsTime& time) {
    for (uint16_t part : {time.year, time.month, time.dayOfWeek, time.day, time.hour, time.minute, time.second,
                          time.milliseconds})
        writer.WriteU16(part);
}

void WriteFile(CByteWriter& writer, CEmbeddedFiles& files, const SettingsFixedText& field) {
    std::string path(field, strnlen(field, sizeof field));
    std::vector<uint8_t> bytes;
    // No path, or a file that cannot be loaded, is written as an empty name with length 0, which
    // ReadFile reads back as no file. Otherwise only the file name is stored, not its folder.
    if (path.empty() || !files.Load(path, &bytes)) {
        writer.WriteText("");
        writer.WriteU32(0);
        return;
    }
    writer.WriteText(FileNameOfPath(path));
    writer.WriteU32(uint32_t(bytes.size()));
    writer.WriteBytes(bytes.data(), bytes.size());
}

}  // namespace

#define READ_SETTINGS_FIELD(kind, name) Read##kind(reader, files, settings->name);

// Every field is attempted whatever happened before; success is judged only once, at the end, from
// the reader's state.
bool ReadSettings(CByteReader& reader, CEmbeddedFiles& files, ProjectorSettings* settings) {
    PROJECTOR_SETTINGS_FIELDS(READ_SETTINGS_FIELD)
    return !reader.Ended();
}

#define WRITE_SETTINGS_FIELD(kind, name) Write##kind(writer, files, settings.name);

void WriteSettings(CByteWriter& writer, CEmbeddedFiles& files, const ProjectorSettings& settings) {
    PROJECTOR_SETTINGS_FIELDS(WRITE_SETTINGS_FIELD)
}
