/*
 * Opens a built projector as a data file and prints its resources in the project file's section
 * layout, with status notes as ";" comment lines. Each NORVIK, VOSCA and SUPPORT resource is
 * fetched by RawResource and unpacked by Unpacked, which also checks the stored CRC-32. The
 * settings, movie list and masks are then decoded with the shell's own readers. CDumpFiles stands
 * in for the embedded-file store those readers call, so embedded files are described rather than
 * written to disk.
 */
#include "tools/builder/dump.h"

#include "shell/ansi_text.h"
#include "shell/movie_list.h"
#include "shell/packed_resource.h"
#include "shell/projector_settings.h"
#include "tools/builder/resource_set.h"
#include "tools/builder/settings_text.h"

#include <windows.h>
#include <zlib.h>

#include <cstdio>
#include <vector>

namespace {

// Embedded files are not extracted: their fields show name and size.
class CDumpFiles : public CEmbeddedFiles {
public:
    // Fills the path a reader would store with the name and byte count, e.g. "sub\a.swf (1200
    // bytes)", and reports success so decoding goes on.
    bool Extract(const std::string& subfolder, const std::string& name, const uint8_t*, size_t length,
                 std::string* path) override {
        *path = (subfolder.empty() ? "" : subfolder + "\\") + name + " (" + std::to_string(length) + " bytes)";
        return true;
    }
    // Nothing is loaded back from disk while dumping.
    bool Load(const std::string&, std::vector<uint8_t>*) override { return false; }
    void Report(const std::string& text) override { std::printf("; %s\n", text.c_str()); }
};

bool RawResource(HMODULE module, const char* type, const char* name, std::vector<uint8_t>* bytes) {
    HRSRC found = FindResourceA(module, name, type);
    if (!found) return false;
    DWORD size = SizeofResource(module, found);
    // The locked bytes belong to the loaded module, so they are copied out before FreeLibrary
    // runs.
    const uint8_t* locked = static_cast<const uint8_t*>(LockResource(LoadResource(module, found)));
    if (!locked) return false;
    bytes->assign(locked, locked + size);
    return true;
}

// The unpacked bytes, or a comment line saying why there are none; the
// CRC-32 field is checked here, unlike in the projector.
bool Unpacked(HMODULE module, const char* type, const char* name, std::vector<uint8_t>* raw, std::string* note) {
    std::vector<uint8_t> bytes;
    if (!RawResource(module, type, name, &bytes)) {
        *note = "absent";
        return false;
    }
    std::string error;
    if (!UnpackBytes(bytes.data(), bytes.size(), raw, &error)) {
        *note = bytes.size() == 1 ? "placeholder" : "does not unpack: " + error;
        return false;
    }
    // The CRC-32 of the unpacked bytes is stored little-endian in bytes 12 to 15 of the packed
    // resource.
    uint32_t stored = uint32_t(bytes[12]) | uint32_t(bytes[13]) << 8 | uint32_t(bytes[14]) << 16 |
                      uint32_t(bytes[15]) << 24;
    bool crcOk = stored == uint32_t(crc32(0, raw->data(), uInt(raw->size())));
    *note = std::to_string(raw->size()) + " bytes, CRC-32 " + (crcOk ? "correct" : "WRONG");
    return true;
}

BOOL CALLBACK CollectName(HMODULE, LPCSTR, LPSTR name, LONG_PTR names) {
    // Only string names are kept; resources named by an integer id are skipped. The vector arrives
    // as the LONG_PTR parameter.
    if (!IS_INTRESOURCE(name)) reinterpret_cast<std::vector<std::string>*>(names)->push_back(name);
    return TRUE;
}

}  // namespace

bool DumpProjector(const std::string& path, std::string* error) {
    HMODULE module = LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module) {
        *error = "cannot load \"" + path + "\": " + LastErrorText();
        return false;
    }
    CDumpFiles files;
    std::vector<uint8_t> raw;
    std::string note;
    bool settingsOk = Unpacked(module, "NORVIK", "ST", &raw, &note);
    std::printf("; ST: %s\n", note.c_str());
    if (settingsOk) {
        ProjectorSettings settings{};
        CByteReader reader(raw);
        // A short settings record still prints whatever fields were read before it ended.
        if (!ReadSettings(reader, files, &settings)) std::printf("; ST ends early at byte %zu\n", reader.Position());
        std::printf("%s", FormatSettings(settings).c_str());
    }

    bool moviesOk = Unpacked(module, "NORVIK", "ML", &raw, &note);
    std::printf("\n[movies]\n; ML: %s\n", note.c_str());
    if (moviesOk) {
        MovieList list;
        CByteReader reader(raw);
        ReadMovieListRecord(reader, files, "", &list);
        std::printf("Random = %s\nEmbedded = %s\n", list.flags & MOVIES_RANDOM ? "yes" : "no",
                    list.flags & MOVIES_EMBEDDED ? "yes" : "no");
        for (const MovieEntry& entry : list.entries)
            std::printf("%s = %s\n", entry.kind == MOVIE_KIND_PLUGIN ? "plugin" : "movie", entry.path.c_str());
    }

    bool masksOk = Unpacked(module, "NORVIK", "RG", &raw, &note);
    std::printf("\n[masks]\n; RG: %s\n", note.c_str());
    if (masksOk) {
        std::vector<std::string> names;
        CByteReader reader(raw);
        ReadMaskListRecord(reader, files, &names);
        for (const std::string& name : names) std::printf("%s\n", name.c_str());
    }

    std::printf("\n[scripts]\n");
    std::vector<std::string> scripts;
    // Script resource names are not fixed, so they are enumerated from the VOSCA type.
    EnumResourceNamesA(module, "VOSCA", CollectName, LONG_PTR(&scripts));
    for (const std::string& name : scripts) {
        Unpacked(module, "VOSCA", name.c_str(), &raw, &note);
        std::printf("%s ; %s\n", name.c_str(), note.c_str());
    }

    std::printf("\n[resources]\n");
    if (RawResource(module, "NORVIK", "ID", &raw)) {
        std::vector<uint16_t> units;
        // ID is read unpacked as little-endian 16-bit units; a trailing odd byte is dropped.
        for (size_t i = 0; i + 1 < raw.size(); i += 2) units.push_back(uint16_t(raw[i] | raw[i + 1] << 8));
        std::printf("ID = %s\n", WideToAnsi(units.data(), units.size()).c_str());
    } else {
        std::printf("; ID: absent\n");
    }
    for (const char* name : {"FP", "BK"}) {
        Unpacked(module, "NORVIK", name, &raw, &note);
        std::printf("; %s: %s\n", name, note.c_str());
    }
    for (const char* name : {"$1", "$2", "$3", "$4"}) {
        Unpacked(module, "SUPPORT", name, &raw, &note);
        std::printf("; %s: %s\n", name, note.c_str());
    }
    FreeLibrary(module);
    // Missing or damaged resources show only in the notes; false is returned only when the file
    // cannot be loaded.
    return true;
}
