// A module with resources of the test's choosing: a copy of this test
// executable whose resources are written with UpdateResource and which is
// then loaded as a data file, as the projector's loaders see their own.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

struct TestResource {
    std::string type;
    std::string name;
    std::vector<uint8_t> bytes;
};

// A fresh empty folder below the temporary folder.
inline std::string MakeTempFolder(const char* stem) {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    static int serial = 0;
    std::string folder = std::string(temp) + stem + "-" + std::to_string(GetCurrentProcessId()) + "-" +
                         std::to_string(++serial);
    CreateDirectoryA(folder.c_str(), nullptr);
    return folder;
}

inline void RemoveTree(const std::string& folder) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::string name = found.cFileName;
            if (name == "." || name == "..") continue;
            std::string path = folder + "\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(path);
            else
                DeleteFileA(path.c_str());
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    RemoveDirectoryA(folder.c_str());
}

class CResourceModule {
public:
    CResourceModule(const std::string& folder, const std::vector<TestResource>& resources) {
        char self[MAX_PATH];
        GetModuleFileNameA(nullptr, self, MAX_PATH);
        static int serial = 0;
        m_path = folder + "\\module" + std::to_string(++serial) + ".exe";
        EXPECT_TRUE(CopyFileA(self, m_path.c_str(), FALSE));
        HANDLE update = BeginUpdateResourceA(m_path.c_str(), FALSE);
        EXPECT_NE(update, nullptr);
        for (const TestResource& resource : resources)
            EXPECT_TRUE(UpdateResourceA(update, resource.type.c_str(), resource.name.c_str(),
                                        MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL),
                                        const_cast<uint8_t*>(resource.bytes.data()), DWORD(resource.bytes.size())));
        EXPECT_TRUE(EndUpdateResourceA(update, FALSE));
        m_module = LoadLibraryExA(m_path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        EXPECT_NE(m_module, nullptr);
    }
    ~CResourceModule() {
        if (m_module) FreeLibrary(m_module);
        DeleteFileA(m_path.c_str());
    }
    HMODULE Handle() const { return m_module; }

private:
    std::string m_path;
    HMODULE m_module = nullptr;
};

inline std::vector<uint8_t> FileBytes(const std::string& path) {
    std::vector<uint8_t> bytes;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return bytes;
    uint8_t piece[4096];
    DWORD read;
    while (ReadFile(file, piece, sizeof piece, &read, nullptr) && read > 0) bytes.insert(bytes.end(), piece, piece + read);
    CloseHandle(file);
    return bytes;
}

inline bool FileExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }
