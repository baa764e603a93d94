// The resources a project gives a projector, and writing them into a copy
// of the runtime.
#pragma once

#include "tools/builder/project.h"

#include <cstdint>
#include <string>
#include <vector>

struct BuiltResource {
    std::string type;
    std::string name;
    std::vector<uint8_t> bytes;
};

// Every resource of the project, packed where the projector unpacks; false
// with "FILE(LINE): message" when a file cannot be read or a script does not
// compile. controlFile: the player library used when the project names none.
bool BuildResources(const Project& project, const std::string& defaultControl, std::vector<BuiltResource>* resources,
                    std::string* error);

// The options file of a project: its settings record, then its mask list.
bool BuildOptionsFile(const Project& project, std::vector<uint8_t>* bytes, std::string* error);

// Copies the runtime to a temporary file beside output, writes the
// resources into it and renames it to output; output is left as it was on
// any failure.
bool WriteProjector(const std::string& runtime, const std::string& output, const std::vector<BuiltResource>& resources,
                    std::string* error);

// Writes bytes to a temporary file beside path and renames it to path.
bool WriteFileReplacing(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error);

// A readable text of the system's last error.
std::string LastErrorText();
