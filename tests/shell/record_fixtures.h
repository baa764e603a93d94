// Building blocks of the record tests: an in-memory run folder and record
// bytes written by hand.
#pragma once

#include "shell/byte_stream.h"
#include "shell/embedded_files.h"
#include "shell/projector_settings.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

// Keeps extracted files in memory under "RUN\<subfolder\>name" and serves
// loads from the same map.
class CMemoryFiles : public CEmbeddedFiles {
public:
    // Refuses the name held in failingName with a report and returns false. Any other name is
    // stored under RUN plus the optional subfolder, replacing any earlier entry, and that path is
    // returned.
    bool Extract(const std::string& subfolder, const std::string& name, const uint8_t* bytes, size_t length,
                 std::string* path) override {
        if (name == failingName) {
            reports.push_back("cannot create " + name);
            return false;
        }
        *path = "RUN\\" + (subfolder.empty() ? "" : subfolder + "\\") + name;
        files[*path].assign(bytes, bytes + length);
        return true;
    }
    // Serves any key in the map, so tests can preload source files under their original paths for
    // the writer to embed.
    bool Load(const std::string& path, std::vector<uint8_t>* bytes) override {
        auto found = files.find(path);
        if (found == files.end()) return false;
        *bytes = found->second;
        return true;
    }
    void Report(const std::string& text) override { reports.push_back(text); }

    std::map<std::string, std::vector<uint8_t>> files;
    std::vector<std::string> reports;
    std::string failingName;
};

inline std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// Raw UTF-16 text with an explicit count (which may lie).
inline void WriteRawText(CByteWriter& writer, uint32_t count, const std::u16string& units) {
    // The count is written as given, independent of units, so tests can build records whose count
    // is short, long or zero.
    writer.WriteU32(count);
    for (char16_t unit : units) writer.WriteU16(uint16_t(unit));
}

template <class T>
bool SameField(const T& a, const T& b) {
    // Compares raw object bytes, so plain fields must match byte for byte; texts use the overload
    // below instead.
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}
inline bool SameField(const SettingsText& a, const SettingsText& b) { return a == b; }

// The name of the first field that differs, or "".
inline std::string FirstDifference(const ProjectorSettings& a, const ProjectorSettings& b) {
// PROJECTOR_SETTINGS_FIELDS applies this macro to each field in order, so the first mismatch
// returns that field's name as a string.
#define COMPARE_FIELD(kind, name) \
    if (!SameField(a.name, b.name)) return #name;
    PROJECTOR_SETTINGS_FIELDS(COMPARE_FIELD)
#undef COMPARE_FIELD
    return "";
}


// Settings with every field away from zero and from its neighbours' values
// (embedded files aside).
inline ProjectorSettings DistinctiveSettings() {
    ProjectorSettings s{};
    s.ProductName = "Product";
    // Present but empty, which must stay apart from an absent optional text.
    s.ReservedText1 = "";
    s.CompanyName = "Company";
    s.LegalText = "(c) 2026";
    s.VersionText = "1.2.3";
    s.ShapeMode = 2;
    s.BorderStyle = 0x10010;
    s.BorderIcons = 0x1111;
    s.MovieScale = 0x100;
    CopyToFixedText(s.ClipShapeName, sizeof s.ClipShapeName, "star");
    CopyToFixedText(s.CaptionText, sizeof s.CaptionText, "Caption \xE9t\xE9");
    s.SizeMode = 4;
    s.CustomWidth = 0xFFFF;
    s.CustomHeight = 75;
    s.Alignment = 10;
    s.PosLeft = 12;
    s.PosTop = 0x8000;
    s.KeepRatio = 1;
    s.LeftClick = 1;
    s.RightClick = 2;
    s.KeyPress = 0x110;
    s.ExitKeys = 0x11;
    s.DisableFlags = 0x111;
    s.HotKeyCode = 0x7B;
    s.HotKeyModifiers = 0x6;
    s.MenuItems = 0x1111;
    s.BehaviourFlags = 0x1113;
    s.MiscFlags = 0x1101;
    s.BackColor = 0x00332211;
    s.WebCaption = "Web";
    s.WebAddress = "http://example.org/";
    s.MailAddress = "mailto:someone@example.org";
    s.WebColor = 0xFF0000;
    s.MailColor = 0xFFFFFFFF;
    s.WebFont = {-12, 0, 900, -900, 700, 1, 1, 0, 204, 3, 2, 1, 0x22, "Arial"};
    // Extremes such as INT32_MIN, INT32_MAX and 255 catch narrowing, and the 31 F characters below
    // fill the face buffer, just as the 259 r characters fill a fixed text.
    s.MailFont = {INT32_MIN, INT32_MAX, 0, 0, 400, 0, 0, 1, 255, 0, 0, 255, 255, ""};
    CopyToFixedText(s.MailFont.faceName, sizeof s.MailFont.faceName, std::string(31, 'F'));
    s.PictureFlags = 0x1100;
    s.ReservedAbout = 7;
    CopyToFixedText(s.ReservedAboutText, sizeof s.ReservedAboutText, std::string(259, 'r'));
    s.BuilderWord1 = 0xDEADBEEF;
    s.BuilderText1 = "builder";
    s.BuilderWord2 = 2;
    s.BuilderTime = {2026, 12, 2, 15, 23, 59, 59, 999};
    s.BuilderWord3 = 3;
    CopyToFixedText(s.BuilderText2, sizeof s.BuilderText2, "text2");
    s.BuilderShort1 = 0xFFFF;
    s.BuilderShort2 = 1;
    return s;
}
