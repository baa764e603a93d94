// Where a run's settings, masks and movies come from: the command line, an
// options file, the per-user profile value "Settings"/"Options" or the
// resources ST, RG and ML, in that order of precedence.
#pragma once

#include "framework/profile.h"
#include "shell/movie_list.h"
#include "shell/projector_settings.h"

#include <windows.h>

#include <string>
#include <vector>

extern const char kProfileSection[];  // "Settings"
extern const char kProfileEntry[];    // "Options"

class CProjectorSources {
public:
    // files: the run folder; module: where the resources are (the
    // projector's own module by default).
    CProjectorSources(const CProfile& profile, CEmbeddedFiles& files, HMODULE module = nullptr);

    // Drive and directory the files of a list without embedded files are
    // taken from, ending with a separator; the executable's folder by default.
    void SetExecutableFolder(const std::string& folder) { m_exeFolder = folder; }

    // The whole start-up order: zero settings and empty lists, the command
    // line, then the profile or ST (the profile is written at the first run,
    // from an ST read whole only), RG, and ML when no movie was given.
    void Load(const std::vector<std::string>& arguments);

    // Movies and an options file ("/o:" in any case) from the arguments after
    // the program name; true when an options file was taken.
    bool ParseCommandLine(const std::vector<std::string>& arguments);
    // Replaces the movie list with resource ML.
    void ReadMovieList();
    // Path of the movie to open (the list is not empty); a random pick is
    // seeded with the time in seconds unless a seed is given.
    std::string PickMovie() const;
    std::string PickMovie(uint32_t seed) const;
    std::vector<std::string> ListMovies() const { return ListMoviePaths(m_movies); }

    // Stores the settings as the profile value; false when that failed.
    bool StoreInProfile();

    ProjectorSettings& Settings() { return m_settings; }
    const MovieList& Movies() const { return m_movies; }
    const std::vector<std::string>& Masks() const { return m_masks; }

private:
    // The unpacked bytes of a NORVIK resource; a missing or damaged one is
    // reported and gives false.
    bool LoadRecord(const char* name, std::vector<uint8_t>* raw);
    void ReadOptionsFile(const std::string& path);

    CProfile m_profile;
    CEmbeddedFiles& m_files;
    HMODULE m_module;
    std::string m_exeFolder;
    ProjectorSettings m_settings{};
    MovieList m_movies;
    std::vector<std::string> m_masks;
};
