// Where the record readers put the files a record carries (the run folder)
// and where the writers take them from. The readers stay free of the file
// system so they can be fuzzed; the projector's run folder implements this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CEmbeddedFiles {
public:
    virtual ~CEmbeddedFiles() = default;
    // Creates or truncates subfolder\name in the run folder (subfolder may be
    // empty) with the bytes; gives the full path, or false after reporting.
    virtual bool Extract(const std::string& subfolder, const std::string& name, const uint8_t* bytes,
                         size_t length, std::string* path) = 0;
    // The content of the file at path; false when there is no such file.
    virtual bool Load(const std::string& path, std::vector<uint8_t>* bytes) = 0;
    // Shows a failure to the user (or records it where no one is watching).
    virtual void Report(const std::string& text) = 0;
};

// A stored name may only name a file directly inside the run folder: no
// separator, drive, "." or "..", control character or device name.
bool IsBareFileName(const std::string& name);

// The part of a path after its last separator.
std::string FileNameOfPath(const std::string& path);

// Reports a stored name that is not bare and gives false for it.
bool CheckBareFileName(CEmbeddedFiles& files, const std::string& name);
