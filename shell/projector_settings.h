// The projector settings record: eight groups of fields with nothing between
// them. PROJECTOR_SETTINGS_FIELDS is the one list of the fields in record
// order; the reader, the writer, the builder's keys and its dump all expand it.
#pragma once

#include "shell/byte_stream.h"
#include "shell/embedded_files.h"

#include <cstdint>
#include <optional>
#include <string>

// A fixed text field: the text and its terminator fit in 260 bytes.
constexpr size_t kFixedTextSize = 260;
constexpr size_t kFontFaceSize = 32;

using SettingsText = std::optional<std::string>;  // absent when the record's count is 0
using SettingsFixedText = char[kFixedTextSize];

// A LOGFONT, member by member.
struct SettingsFont {
    int32_t height, width, escapement, orientation, weight;
    uint8_t italic, underline, strikeOut, charSet, outPrecision, clipPrecision, quality, pitchAndFamily;
    char faceName[kFontFaceSize];
};
static_assert(sizeof(SettingsFont) == 60, "a LOGFONT is 60 bytes");

// A SYSTEMTIME.
struct SettingsTime {
    uint16_t year, month, dayOfWeek, day, hour, minute, second, milliseconds;
};
static_assert(sizeof(SettingsTime) == 16, "a SYSTEMTIME is 16 bytes");

// Field kinds: Text (allocated text), Fixed (fixed text), U32, U16, Color
// (0x00BBGGRR), File (embedded file: the fixed-text path where it lives),
// Font and Time.
using SettingsKindText = SettingsText;
using SettingsKindFixed = SettingsFixedText;
using SettingsKindU32 = uint32_t;
using SettingsKindU16 = uint16_t;
using SettingsKindColor = uint32_t;
using SettingsKindFile = SettingsFixedText;
using SettingsKindFont = SettingsFont;
using SettingsKindTime = SettingsTime;

#define PROJECTOR_SETTINGS_FIELDS(X) \
    X(Text, ProductName)             \
    X(Text, ReservedText1)           \
    X(Text, CompanyName)             \
    X(Text, LegalText)               \
    X(Text, ReservedText4)           \
    X(Text, ReservedText5)           \
    X(Text, VersionText)             \
    X(U32, ShapeMode)                \
    X(U32, BorderStyle)              \
    X(U32, BorderIcons)              \
    X(U32, MovieScale)               \
    X(Fixed, ClipShapeName)          \
    X(Fixed, CaptionText)            \
    X(U32, SizeMode)                 \
    X(U16, CustomWidth)              \
    X(U16, CustomHeight)             \
    X(U32, Alignment)                \
    X(U16, PosLeft)                  \
    X(U16, PosTop)                   \
    X(U32, KeepRatio)                \
    X(U32, LeftClick)                \
    X(U32, RightClick)               \
    X(U32, KeyPress)                 \
    X(U32, ExitKeys)                 \
    X(U32, DisableFlags)             \
    X(U16, HotKeyCode)               \
    X(U16, HotKeyModifiers)          \
    X(U32, MenuItems)                \
    X(U32, BehaviourFlags)           \
    X(U32, MiscFlags)                \
    X(Color, BackColor)              \
    X(File, HelpFile)                \
    X(Text, WebCaption)              \
    X(Text, WebAddress)              \
    X(Text, MailCaption)             \
    X(Text, MailAddress)             \
    X(Color, WebColor)               \
    X(Color, MailColor)              \
    X(Font, WebFont)                 \
    X(Font, MailFont)                \
    X(U32, PictureFlags)             \
    X(U32, ReservedAbout)            \
    X(File, PictureFile)             \
    X(Fixed, ReservedAboutText)      \
    X(U32, BuilderWord1)             \
    X(Text, BuilderText1)            \
    X(U32, BuilderWord2)             \
    X(Time, BuilderTime)             \
    X(U32, BuilderWord3)             \
    X(Fixed, BuilderText2)           \
    X(U16, BuilderShort1)            \
    X(U16, BuilderShort2)

// Value-initialised (ProjectorSettings settings{};) every field is zero,
// every text absent, which is the state before any reading.
struct ProjectorSettings {
#define DECLARE_SETTINGS_FIELD(kind, name) SettingsKind##kind name;
    PROJECTOR_SETTINGS_FIELDS(DECLARE_SETTINGS_FIELD)
#undef DECLARE_SETTINGS_FIELD
};

// Reads one record group by group. Fields after an early end keep their
// values; embedded files go to the run folder and their fields receive the
// full paths. Returns true when the record was read whole.
bool ReadSettings(CByteReader& reader, CEmbeddedFiles& files, ProjectorSettings* settings);

// Writes the record; embedded files are taken from the paths in their fields.
void WriteSettings(CByteWriter& writer, CEmbeddedFiles& files, const ProjectorSettings& settings);

// Copies a text into a fixed field, cut to fit with its terminator.
void CopyToFixedText(char* field, size_t size, const std::string& text);
