// The project file: "Field = value" lines for the settings, then optional
// sections. Lines starting with "#" or ";" are comments; paths are relative
// to the project file.
//
//   [movies]     Random = yes|no, Embedded = yes|no, movie = PATH, plugin = PATH
//                (not embedded: names relative to the projector's own folder)
//   [masks]      NAME = FILE.msk  or  NAME = FILE.bmp, #RRGGBB (the key colour)
//   [scripts]    NAME = FILE.vcs (compiled) or FILE.vcb (checked)
//   [resources]  ID = REGISTRY-KEY/PROFILE-NAME (required for a projector),
//                FP = PATH|none,
//                BK = PATH, $1 .. $4 = PATH
#pragma once

#include "shell/projector_settings.h"

#include <string>
#include <vector>

struct ProjectEntry {
    std::string name;  // movie kind ("movie", "plugin"), mask or script name
    std::string path;  // absolute; for movies that are not embedded, as written
    int line = 0;
    bool keyed = false;   // masks: made from a bitmap
    uint32_t keyRgb = 0;  // 0xRRGGBB
};

struct Project {
    std::string path;
    std::string folder;
    int lineCount = 0;
    ProjectorSettings settings{};
    uint32_t movieFlags = 0;
    std::vector<ProjectEntry> movies;
    std::vector<ProjectEntry> masks;
    std::vector<ProjectEntry> scripts;
    std::string id;
    int idLine = 0;
    std::string controlFile;  // FP; empty: none
    bool controlGiven = false;
    std::string picture;      // BK; empty: the builder's own
    std::string support[4];   // $1 to $4; empty: placeholder
};

// Reads and checks a project; on failure *error is "FILE(LINE): message".
bool ReadProject(const std::string& path, Project* project, std::string* error);
