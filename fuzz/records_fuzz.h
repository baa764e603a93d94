// The run folder of the record fuzz targets: extraction only reads the bytes
// it is handed and gives the stored name as the path, so that a record
// written from what was read reads back the same; nothing touches the disk.
#pragma once

#include "shell/embedded_files.h"

class CFuzzFiles : public CEmbeddedFiles {
public:
    bool Extract(const std::string& subfolder, const std::string& name, const uint8_t* bytes, size_t length,
                 std::string* path) override {
        uint8_t sum = 0;
        for (size_t i = 0; i < length; i++) sum = uint8_t(sum + bytes[i]);
        *path = subfolder.empty() ? name : subfolder + "\\" + name;
        return sum != 0xFF;  // some extractions fail, as on a full disk
    }
    bool Load(const std::string& path, std::vector<uint8_t>* bytes) override {
        static const char kContent[] = "embedded";
        bytes->assign(kContent, kContent + sizeof kContent - 1);
        return !path.empty();
    }
    void Report(const std::string&) override {}
};
