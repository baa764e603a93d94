// Settings fields as the project file writes them, one "Field = value" line
// each: texts as they are (in double quotes to keep outer spaces), numbers
// in decimal or 0x hexadecimal, colours as a COLORREF number or #RRGGBB,
// fonts as thirteen numbers and the face, time stamps as eight numbers,
// embedded files as a path relative to the project file.
#pragma once

#include "shell/projector_settings.h"

#include <string>

class CSettingsParser {
public:
    explicit CSettingsParser(std::string projectFolder) : m_folder(std::move(projectFolder)) {}

    // Sets the field named key from value; false with Error() for an
    // unknown key or a bad value.
    bool Set(ProjectorSettings* settings, const std::string& key, const std::string& value);
    const std::string& Error() const { return m_error; }

    // A path of the project, made absolute; "" with Error() when no such file exists.
    std::string ProjectFile(const std::string& path);
    // Numbers in decimal or 0x hexadecimal within [minimum, maximum].
    bool ParseNumber(const std::string& value, int64_t minimum, int64_t maximum, int64_t* number);
    bool ParseColor(const std::string& value, uint32_t* color);

private:
    bool ParseText(const std::string& value, SettingsText* field);
    bool ParseFixed(const std::string& value, SettingsFixedText* field);
    bool ParseU32(const std::string& value, uint32_t* field);
    bool ParseU16(const std::string& value, uint16_t* field);
    bool ParseFile(const std::string& value, SettingsFixedText* field);
    bool ParseFont(const std::string& value, SettingsFont* field);
    bool ParseTime(const std::string& value, SettingsTime* field);

    std::string m_folder;
    std::string m_error;
};

// A value as a project line writes it: quoted when outer spaces or a quote
// would otherwise be lost.
std::string QuoteText(const std::string& text);
// Takes the quotes off a quoted value.
std::string UnquoteText(const std::string& value);

// The settings as project lines; absent texts have no line, embedded files
// show their path and, when embedded, "name (N bytes)".
std::string FormatSettings(const ProjectorSettings& settings);
