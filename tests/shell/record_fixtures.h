// Building blocks of the record tests: an in-memory run folder and record
// bytes written by hand.
#pragma once

#include "shell/byte_stream.h"
#include "shell/embedded_files.h"

#include <map>
#include <string>
#include <vector>

// Keeps extracted files in memory under "RUN\<subfolder\>name" and serves
// loads from the same map.
class CMemoryFiles : public CEmbeddedFiles {
public:
    bool Extract(const std::string& subfolder, const std::string& name, const uint8_t* bytes, size_t length,
                 std::string* path) override {
        if (name == failingName) {
            reports.push_back("cannot create " + name);
            return false;
        }
        *path = "RUN\\" + (subfolder.empty() ? "" : subfolder + "\\") + name;
        files[*path].assign(bytes, bytes + length);
        return true;
    }
    bool Load(const std::string& path, std::vector<uint8_t>* bytes) override {
        auto found = files.find(path);
        if (found == files.end()) return false;
        *bytes = found->second;
        return true;
    }
    void Report(const std::string& text) override { reports.push_back(text); }

    std::map<std::string, std::vector<uint8_t>> files;
    std::vector<std::string> reports;
    std::string failingName;
};

inline std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// Raw UTF-16 text with an explicit count (which may lie).
inline void WriteRawText(CByteWriter& writer, uint32_t count, const std::u16string& units) {
    writer.WriteU32(count);
    for (char16_t unit : units) writer.WriteU16(uint16_t(unit));
}
