/*
 * Turns a parsed Project into the named resources a projector carries, builds the separate options
 * file, and writes both outputs to disk. Each output goes to a temporary file that is then renamed
 * over the target. BuildResources reads every file the project references and packs most payloads
 * with PackBytes. It stops at the first failure with a "FILE(LINE): message" error. BuildMasks and
 * SettingsRecord are shared with BuildOptionsFile, so both outputs encode settings and masks the
 * same way. WriteProjector then copies the runtime and writes each BuiltResource into the copy
 * with the Windows resource update calls.
 */
#include "tools/builder/resource_set.h"

#include "shell/ansi_text.h"
#include "shell/byte_stream.h"
#include "shell/embedded_files.h"
#include "shell/movie_list.h"
#include "shell/packed_resource.h"
#include "shell/run_folder.h"
#include "tools/builder/mask_image.h"
#include "tools/builder/script_image.h"

#include <windows.h>

#include <cctype>

// GetLastError is read first, before any other call can change it. The FormatMessageA text ends in
// a line break, so trailing CR, LF and spaces are trimmed. When the system gives no text, the
// numeric code is returned instead, such as "system error 5".
std::string LastErrorText() {
    DWORD code = GetLastError();
    char text[512] = "";
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text, sizeof text,
                   nullptr);
    std::string message = text;
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
        message.pop_back();
    return message.empty() ? "system error " + std::to_string(code) : message;
}

namespace {

// The builder's view of embedded files: the settings writer loads them from
// the project's paths; nothing is ever extracted.
class CProjectFiles : public CEmbeddedFiles {
public:
    // Extract always fails and Report discards its text, so WriteSettings can only obtain files by
    // loading them whole from the paths it is given.
    bool Extract(const std::string&, const std::string&, const uint8_t*, size_t, std::string*) override { return false; }
    bool Load(const std::string& path, std::vector<uint8_t>* bytes) override { return ReadWholeFile(path, bytes); }
    void Report(const std::string&) override {}
};

std::string At(const Project& project, int line, const std::string& message) {
    return project.path + "(" + std::to_string(line) + "): " + message;
}

bool ReadProjectFile(const Project& project, int line, const std::string& path, std::vector<uint8_t>* bytes,
                     std::string* error) {
    // On failure the error names the path and the system's text, placed at the project line that
    // referenced the file.
    if (ReadWholeFile(path, bytes)) return true;
    *error = At(project, line, "cannot read \"" + path + "\": " + LastErrorText());
    return false;
}

// Used for every resource the projector unpacks; the ID resource and empty support slots are
// stored without it.
std::vector<uint8_t> Packed(const std::vector<uint8_t>& raw) { return PackBytes(raw.data(), raw.size()); }

// Keyed entries are bitmaps that MaskFromBitmap turns into a mask using the entry's key colour.
// Other entries must already be mask files and are stored exactly as read once CheckMaskFile
// accepts them. Masks keep the project's order, and the first failure stops the build with the
// entry's line and name.
bool BuildMasks(const Project& project, std::vector<uint8_t>* record, std::string* error) {
    std::vector<MaskRecordEntry> masks;
    for (const ProjectEntry& entry : project.masks) {
        std::vector<uint8_t> file, mask;
        if (!ReadProjectFile(project, entry.line, entry.path, &file, error)) return false;
        std::string problem;
        bool ok = entry.keyed ? MaskFromBitmap(file, entry.keyRgb, &mask, &problem) : CheckMaskFile(file, &problem);
        if (!ok) {
            *error = At(project, entry.line, "mask \"" + entry.name + "\": " + problem);
            return false;
        }
        masks.push_back({entry.name, entry.keyed ? mask : file});
    }
    // The list record is written even when the project has no masks.
    CByteWriter writer;
    WriteMaskListRecord(writer, masks);
    *record = writer.Bytes();
    return true;
}

// Serialises project.settings through a CProjectFiles, so any file WriteSettings loads is read
// from disk at this moment.
std::vector<uint8_t> SettingsRecord(const Project& project) {
    CProjectFiles files;
    CByteWriter writer;
    WriteSettings(writer, files, project.settings);
    return writer.Bytes();
}

// The cast to uint8_t keeps bytes above 0x7F from reaching toupper as negative values, which
// toupper does not accept.
std::string Upper(std::string text) {
    for (char& c : text) c = char(std::toupper(uint8_t(c)));
    return text;
}

}  // namespace

// Masks are built first, so a bad mask fails before the settings are serialised. The result is the
// unpacked settings record followed directly by the mask list record, with no separator or length
// between them.
bool BuildOptionsFile(const Project& project, std::vector<uint8_t>* bytes, std::string* error) {
    std::vector<uint8_t> masks;
    if (!BuildMasks(project, &masks, error)) return false;
    *bytes = SettingsRecord(project);
    bytes->insert(bytes->end(), masks.begin(), masks.end());
    return true;
}

bool BuildResources(const Project& project, const std::string& defaultControl, std::vector<BuiltResource>* resources,
                    std::string* error) {
    // Cleared first, so on failure the vector holds only the resources pushed before the failing
    // step.
    resources->clear();
    // An empty ID is rejected before any file is read. The error points one line past the
    // project's last line, because no line holds the missing key.
    if (project.id.empty()) {
        *error = At(project, project.lineCount + 1,
                    "no ID given in [resources]: the profile location registry-key/profile-name is required");
        return false;
    }
    // The order is fixed: ST, ML, RG, an optional FP, BK, ID, one VOSCA entry per script, then the
    // four SUPPORT slots.
    resources->push_back({"NORVIK", "ST", Packed(SettingsRecord(project))});

    std::vector<MovieRecordEntry> movies;
    for (const ProjectEntry& entry : project.movies) {
        // With MOVIES_EMBEDDED, each movie's bytes travel in the record and only its file name is
        // kept. Otherwise the full path is recorded and the bytes stay empty. An entry named
        // "plugin" gets MOVIE_KIND_PLUGIN.
        bool embedded = (project.movieFlags & MOVIES_EMBEDDED) != 0;
        MovieRecordEntry movie{entry.name == "plugin" ? uint32_t(MOVIE_KIND_PLUGIN) : uint32_t(MOVIE_KIND_MOVIE),
                               embedded ? FileNameOfPath(entry.path) : entry.path, {}};
        if (embedded && !ReadProjectFile(project, entry.line, entry.path, &movie.bytes, error)) return false;
        movies.push_back(movie);
    }
    CByteWriter movieRecord;
    WriteMovieListRecord(movieRecord, project.movieFlags, movies);
    resources->push_back({"NORVIK", "ML", Packed(movieRecord.Bytes())});

    std::vector<uint8_t> masks;
    if (!BuildMasks(project, &masks, error)) return false;
    resources->push_back({"NORVIK", "RG", Packed(masks)});

    // A control file named in the project overrides defaultControl, and when both are empty no FP
    // resource is written. A read error points at the project's last line, as no entry line is
    // kept for it.
    std::string control = project.controlGiven ? project.controlFile : defaultControl;
    if (!control.empty()) {
        std::vector<uint8_t> file;
        if (!ReadProjectFile(project, project.lineCount, control, &file, error)) return false;
        resources->push_back({"NORVIK", "FP", Packed(file)});
    }

    // BK is always present: DefaultPicture is used unless the project names a picture, whose bytes
    // then replace it entirely.
    std::vector<uint8_t> picture = DefaultPicture();
    if (!project.picture.empty() && !ReadProjectFile(project, project.lineCount, project.picture, &picture, error))
        return false;
    resources->push_back({"NORVIK", "BK", Packed(picture)});

    // Each char16_t unit of the converted ID is written low byte first, then two zero bytes end
    // the string. This resource is left unpacked.
    std::vector<uint8_t> id;
    for (char16_t unit : AnsiToWide(project.id)) {
        id.push_back(uint8_t(unit));
        id.push_back(uint8_t(unit >> 8));
    }
    id.push_back(0);
    id.push_back(0);
    resources->push_back({"NORVIK", "ID", id});

    for (const ProjectEntry& entry : project.scripts) {
        std::vector<uint8_t> file, image;
        if (!ReadProjectFile(project, entry.line, entry.path, &file, error)) return false;
        std::string problem;
        // Takes the last four characters, or the whole path when it is four or shorter, and
        // uppercases them, so "main.vcb" and "MAIN.VCB" both match.
        std::string extension = Upper(entry.path.substr(entry.path.size() > 4 ? entry.path.size() - 4 : 0));
        bool ok;
        // .VCB files count as already compiled and are only checked; every other script is
        // compiled from source.
        if (extension == ".VCB") {
            image = file;
            ok = CheckScriptImage(image, &problem);
        } else {
            ok = CompileScript(file, &image, &problem);
        }
        if (!ok) {
            *error = At(project, entry.line, "script \"" + entry.name + "\" (" + entry.path + "): " + problem);
            return false;
        }
        // Each script becomes a VOSCA resource named by its entry name in upper case.
        resources->push_back({"VOSCA", Upper(entry.name), Packed(image)});
    }

    // All four slots, $1 to $4, are written whether or not the project fills them.
    for (int slot = 0; slot < 4; slot++) {
        std::vector<uint8_t> bytes{0};  // an empty slot: fails to unpack, so counts as absent
        if (!project.support[slot].empty()) {
            if (!ReadProjectFile(project, project.lineCount, project.support[slot], &bytes, error)) return false;
            bytes = Packed(bytes);
        }
        resources->push_back({"SUPPORT", "$" + std::to_string(slot + 1), bytes});
    }
    return true;
}

// Writes the whole buffer in one WriteFile call to path + ".building", closes it, then moves it
// over path. On any failure the temporary file is deleted and the old path file is left as it was.
bool WriteFileReplacing(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
    std::string temporary = path + ".building";
    HANDLE file = CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    bool ok = file != INVALID_HANDLE_VALUE && WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr) &&
              written == bytes.size();
    if (!ok) *error = "cannot write \"" + temporary + "\": " + LastErrorText();
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    if (ok && !MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        *error = "cannot replace \"" + path + "\": " + LastErrorText();
        ok = false;
    }
    if (!ok) DeleteFileA(temporary.c_str());
    return ok;
}

// The runtime is copied to output + ".building" and its attributes are reset to normal, so a
// read-only runtime still yields a writable copy.
bool WriteProjector(const std::string& runtime, const std::string& output, const std::vector<BuiltResource>& resources,
                    std::string* error) {
    std::string temporary = output + ".building";
    if (!CopyFileA(runtime.c_str(), temporary.c_str(), FALSE)) {
        *error = "cannot copy the runtime \"" + runtime + "\": " + LastErrorText();
        return false;
    }
    SetFileAttributesA(temporary.c_str(), FILE_ATTRIBUTE_NORMAL);
    HANDLE update = BeginUpdateResourceA(temporary.c_str(), FALSE);
    bool ok = update != nullptr;
    // Stops at the first resource that fails. Each resource is written language-neutral under its
    // type and name strings.
    for (size_t i = 0; ok && i < resources.size(); i++) {
        const BuiltResource& resource = resources[i];
        ok = UpdateResourceA(update, resource.type.c_str(), resource.name.c_str(), MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL),
                             const_cast<uint8_t*>(resource.bytes.data()), DWORD(resource.bytes.size())) != FALSE;
    }
    if (!ok) *error = "cannot write the resources of \"" + temporary + "\": " + LastErrorText();
    // EndUpdateResourceA is told to discard the changes when an update failed. Its own failure
    // becomes the error only when everything before it succeeded, so the first error is kept.
    if (update && !EndUpdateResourceA(update, ok ? FALSE : TRUE) && ok) {
        *error = "cannot write the resources of \"" + temporary + "\": " + LastErrorText();
        ok = false;
    }
    // Only a fully written copy replaces output; any failure deletes the temporary copy.
    if (ok && !MoveFileExA(temporary.c_str(), output.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        *error = "cannot replace \"" + output + "\": " + LastErrorText();
        ok = false;
    }
    if (!ok) DeleteFileA(temporary.c_str());
    return ok;
}
