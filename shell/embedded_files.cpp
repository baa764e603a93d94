/*
 * Checks stored file names before a record's file is written into the run folder, and takes the
 * file name part of a path.
 */
#include "shell/embedded_files.h"

#include <cctype>

namespace {

// Only the part before the first dot is compared, with trailing spaces removed and letters in
// upper case, so "con.txt" and "com1 .log" both count as device names.
bool IsDeviceName(const std::string& name) {
    std::string base = name.substr(0, name.find('.'));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    for (char& c : base) c = char(std::toupper(uint8_t(c)));
    static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$"};
    for (const char* device : kDevices)
        if (base == device) return true;
    return base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) &&
           base[3] >= '0' && base[3] <= '9';
}

}  // namespace

bool IsBareFileName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name)
        if (c == '\\' || c == '/' || c == ':' || uint8_t(c) < 0x20) return false;
    return !IsDeviceName(name);
}

std::string FileNameOfPath(const std::string& path) {
    size_t separator = path.find_last_of("\\/");
    // Gives the whole path when there is no separator, and an empty name when the path ends with
    // one: "a\\b/c.txt" gives "c.txt".
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

bool CheckBareFileName(CEmbeddedFiles& files, const std::string& name) {
    if (IsBareFileName(name)) return true;
    files.Report("Embedded file skipped, its name is not a plain file name: \"" + name + "\"");
    return false;
}
