/*
 * Gathers the settings, mask list and movie list from the command line, the profile and records
 * packed in the module's resources. Load resets all three, then takes settings from a /o: options
 * file, else the profile, else the built-in record; movies named on the command line displace the
 * built-in movie list.
 */
#include "shell/projector_sources.h"

#include "shell/resource_loader.h"
#include "shell/run_folder.h"
#include "shell/wex_exception.h"

#include <ctime>

// The settings record's fonts and time stamps are the system's own records.
static_assert(sizeof(SettingsFont) == sizeof(LOGFONTA), "a font field is a LOGFONT");
static_assert(sizeof(SettingsTime) == sizeof(SYSTEMTIME), "a time stamp field is a SYSTEMTIME");

// Load reads this entry before the built-in record and StoreInProfile writes it, so stored
// settings win from then on.
const char kProfileSection[] = "Settings";
const char kProfileEntry[] = "Options";

CProjectorSources::CProjectorSources(const CProfile& profile, CEmbeddedFiles& files, HMODULE module)
    : m_profile(profile), m_files(files), m_module(module) {
    char path[MAX_PATH] = "";
    DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    m_exeFolder.assign(path, length);
    // Keeps the folder with its trailing separator: C:\App\proj.exe gives C:\App\. With no
    // separator, npos + 1 is 0 and the string becomes empty.
    m_exeFolder.erase(m_exeFolder.find_last_of("\\/") + 1);
}

bool CProjectorSources::LoadRecord(const char* name, std::vector<uint8_t>* raw) {
    try {
        // A thrown loader failure is reported and becomes false, so callers treat it as a missing
        // record.
        return LoadPackedResource(name, kProjectorResourceType, raw, m_module);
    } catch (CException* failure) {
        ReportException(failure);
        return false;
    }
}

void CProjectorSources::Load(const std::vector<std::string>& arguments) {
    m_settings = ProjectorSettings{};
    m_movies = MovieList();
    m_masks.clear();
    // Resource masks are read only when no options file was used, since that file carries its own.
    if (!ParseCommandLine(arguments)) {
        std::vector<uint8_t> bytes;
        if (m_profile.GetBinary(kProfileSection, kProfileEntry, &bytes)) {
            CByteReader reader(bytes);
            ReadSettings(reader, m_files, &m_settings);
        } else if (LoadRecord("ST", &bytes)) {
            CByteReader reader(bytes);
            // A damaged record must not outlive a mended projector in the profile.
            if (ReadSettings(reader, m_files, &m_settings)) StoreInProfile();
        }
        if (LoadRecord("RG", &bytes)) {
            CByteReader reader(bytes);
            ReadMaskListRecord(reader, m_files, &m_masks);
        }
    }
    if (m_movies.entries.empty()) ReadMovieList();
}

bool CProjectorSources::ParseCommandLine(const std::vector<std::string>& arguments) {
    if (arguments.size() < 2) return false;
    // Index 0, the program, is skipped; each argument not starting with '/', even an empty one,
    // becomes a movie whatever this returns.
    for (size_t i = 1; i < arguments.size(); i++)
        if (arguments[i].empty() || arguments[i][0] != '/') m_movies.entries.push_back({arguments[i], MOVIE_KIND_MOVIE});
    for (size_t i = 1; i < arguments.size(); i++) {
        const std::string& argument = arguments[i];
        // The size check guarantees three characters for the case-insensitive compare, so /O:x
        // matches too.
        if (argument.size() < 3 || CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, argument.c_str(), 3, "/o:", 3) !=
                                       CSTR_EQUAL)
            continue;
        std::string path = argument.substr(3);
        if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) continue;
        ReadOptionsFile(path);
        // The first /o: with an existing path wins and returns true even if reading it fails,
        // skipping profile and built-in settings.
        return true;
    }
    return false;
}

void CProjectorSources::ReadOptionsFile(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, &bytes)) {
        ReportException(new CWexBaseException());
        return;
    }
    CByteReader reader(bytes);
    ReadSettings(reader, m_files, &m_settings);
    ReadMaskListRecord(reader, m_files, &m_masks);
}

void CProjectorSources::ReadMovieList() {
    m_movies = MovieList();
    std::vector<uint8_t> bytes;
    if (!LoadRecord("ML", &bytes)) return;
    CByteReader reader(bytes);
    ReadMovieListRecord(reader, m_files, m_exeFolder, &m_movies);
}

std::string CProjectorSources::PickMovie() const { return PickMovie(uint32_t(std::time(nullptr))); }

std::string CProjectorSources::PickMovie(uint32_t seed) const {
    return m_movies.entries[PickMovieIndex(m_movies, seed)].path;
}

bool CProjectorSources::StoreInProfile() {
    CByteWriter writer;
    WriteSettings(writer, m_files, m_settings);
    return m_profile.WriteBinary(kProfileSection, kProfileEntry, writer.Bytes().data(), writer.Bytes().size());
}
