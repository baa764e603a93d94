// The run folder as the record readers see it: embedded files are written
// into it, and the settings writer reads embedded files from their paths.
#pragma once

#include "shell/embedded_files.h"

class CRunFolder : public CEmbeddedFiles {
public:
    // folder: an existing folder, with or without a trailing separator.
    explicit CRunFolder(std::string folder);
    const std::string& Path() const { return m_folder; }

    bool Extract(const std::string& subfolder, const std::string& name, const uint8_t* bytes, size_t length,
                 std::string* path) override;
    bool Load(const std::string& path, std::vector<uint8_t>* bytes) override;
    void Report(const std::string& text) override;

private:
    std::string m_folder;
};

// The whole content of a file opened for reading (others may read too);
// false when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes);
