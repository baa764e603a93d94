/*
 * Parses a project file line by line into a Project. Lines before any section header belong to
 * [settings] and go to CSettingsParser, which also resolves relative file names against the
 * project's absolute folder. The other sections fill the movie flags and list, masks, scripts and
 * the [resources] fields. Movie paths are resolved only after the last line, once the Embedded
 * flag is final, and each error names the file and the line it was found on.
 */
#include "tools/builder/project.h"

#include "shell/embedded_files.h"
#include "shell/movie_list.h"
#include "tools/builder/settings_text.h"

#include <windows.h>

#include <fstream>

namespace {

std::string Trim(const std::string& text) {
    // Spaces, tabs and carriage returns are removed at both ends, so CRLF files parse like LF
    // files; an all-blank line becomes empty.
    size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

bool ParseYesNo(const std::string& value, bool* yes) {
    if (value == "yes" || value == "1") *yes = true;
    else if (value == "no" || value == "0") *yes = false;
    else return false;
    return true;
}

// A resource name of the project: not empty, no "#" first (which would make
// it a number), and usable as a file name where the projector extracts it.
bool IsResourceName(const std::string& name) { return IsBareFileName(name) && name[0] != '#' && name.find(' ') == std::string::npos; }

}  // namespace

bool ReadProject(const std::string& path, Project* project, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = path + "(0): cannot open the project file";
        return false;
    }
    char full[MAX_PATH];
    // The absolute path gives the folder that relative file names are resolved against; everything
    // from the last slash or backslash on is cut off.
    DWORD length = GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr);
    project->path = path;
    project->folder = std::string(full, length);
    project->folder.erase(project->folder.find_last_of("\\/"));
    CSettingsParser parser(project->folder);
    std::string section = "settings";
    std::string text;
    int line = 0;
    // Reports whatever line number is current when it is called, so the deferred movie pass sets
    // line first.
    auto fail = [&](const std::string& message) {
        *error = path + "(" + std::to_string(line) + "): " + message;
        return false;
    };
    while (std::getline(in, text)) {
        line++;
        text = Trim(text);
        if (text.empty() || text[0] == '#' || text[0] == ';') continue;
        if (text[0] == '[') {
            // A line opening with "[" must end with "]"; the name between them is trimmed.
            if (text.back() != ']') return fail("bad section line");
            section = Trim(text.substr(1, text.size() - 2));
            if (section != "settings" && section != "movies" && section != "masks" && section != "scripts" &&
                section != "resources")
                return fail("unknown section \"" + section + "\"");
            continue;
        }
        size_t equals = text.find('=');
        if (equals == std::string::npos) return fail("expected \"key = value\"");
        std::string key = Trim(text.substr(0, equals));
        std::string value = Trim(text.substr(equals + 1));
        if (section == "settings") {
            if (!parser.Set(&project->settings, key, value)) return fail(parser.Error());
        } else if (section == "movies") {
            bool yes;
            if (key == "Random" || key == "Embedded") {
                if (!ParseYesNo(value, &yes)) return fail("bad value \"" + value + "\": expected yes or no");
                uint32_t flag = key == "Random" ? MOVIES_RANDOM : MOVIES_EMBEDDED;
                // A later Random or Embedded line overrides an earlier one.
                project->movieFlags = yes ? project->movieFlags | flag : project->movieFlags & ~flag;
            } else if (key == "movie" || key == "plugin") {
                // Resolved at the end, when it is known whether they are embedded.
                project->movies.push_back({key, UnquoteText(value), line});
            } else {
                return fail("unknown key \"" + key + "\"");
            }
        } else if (section == "masks" || section == "scripts") {
            if (!IsResourceName(key)) return fail("bad name \"" + key + "\"");
            ProjectEntry entry{key, "", line};
            std::string file = value;
            // The last comma splits a mask's file from its key colour; script values are never
            // split.
            size_t comma = value.rfind(',');
            if (section == "masks" && comma != std::string::npos) {
                uint32_t color;
                if (!parser.ParseColor(Trim(value.substr(comma + 1)), &color)) return fail(parser.Error());
                entry.keyed = true;
                // The red and blue bytes of the parsed colour are swapped: 0x00332211 becomes
                // 0x112233.
                entry.keyRgb = ((color & 0xFF) << 16) | (color & 0xFF00) | ((color >> 16) & 0xFF);
                file = Trim(value.substr(0, comma));
            }
            entry.path = parser.ProjectFile(UnquoteText(file));
            if (entry.path.empty()) return fail(parser.Error());
            (section == "masks" ? project->masks : project->scripts).push_back(entry);
        } else if (key == "ID") {
            std::string id = UnquoteText(value);
            size_t slash = id.find('/');
            // The ID needs a slash with text on both sides, like "Key/Profile"; a repeated ID
            // replaces the earlier one.
            if (slash == std::string::npos || slash == 0 || slash + 1 == id.size())
                return fail("bad value \"" + value + "\": expected registry-key/profile-name");
            project->id = id;
            project->idLine = line;
        } else if (key == "FP") {
            project->controlGiven = true;
            // "none" leaves controlFile empty but sets controlGiven, which tells an explicit
            // absence apart from an FP that was never written.
            project->controlFile = value == "none" ? "" : parser.ProjectFile(UnquoteText(value));
            if (value != "none" && project->controlFile.empty()) return fail(parser.Error());
        } else if (key == "BK" || (key.size() == 2 && key[0] == '$' && key[1] >= '1' && key[1] <= '4')) {
            std::string file = parser.ProjectFile(UnquoteText(value));
            if (file.empty()) return fail(parser.Error());
            (key == "BK" ? project->picture : project->support[key[1] - '1']) = file;
        } else {
            return fail("unknown key \"" + key + "\"");
        }
    }
    project->lineCount = line;
    // Embedded movies are read from the project; the others are names the
    // projector finds beside itself.
    if (project->movieFlags & MOVIES_EMBEDDED) {
        for (ProjectEntry& movie : project->movies) {
            // line is reset so an error names the movie's own line rather than the end of the
            // file.
            line = movie.line;
            // Only embedded movies are resolved against the project folder; the others keep their
            // text as written.
            movie.path = parser.ProjectFile(movie.path);
            if (movie.path.empty()) return fail(parser.Error());
        }
    }
    return true;
}
