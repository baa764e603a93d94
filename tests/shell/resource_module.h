// A module with resources of the test's choosing: a copy of this test
// executable whose resources are written with UpdateResource and which is
// then loaded as a data file, as the projector's loaders see their own.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

#include <string>
#include <vector>

// Describes one resource to write into a module; type and name go to UpdateResourceA as strings,
// and the bytes are stored as given under the neutral language.
struct TestResource {
    std::string type;
    std::string name;
    std::vector<uint8_t> bytes;
};

// A fresh empty folder below the temporary folder.
inline std::string MakeTempFolder(const char* stem) {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    // The folder name joins the process id with a counter, so repeated calls in one process and
    // tests running in parallel processes each get a different folder.
    static int serial = 0;
    std::string folder = std::string(temp) + stem + "-" + std::to_string(GetCurrentProcessId()) + "-" +
                         std::to_string(++serial);
    CreateDirectoryA(folder.c_str(), nullptr);
    return folder;
}

// Deletes depth first, removing files and subfolders before the folder itself, because
// RemoveDirectoryA only removes an empty folder; skipping "." and ".." keeps the recursion from
// reaching the folder itself or its parent.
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
    // The steps run in order: copy this executable, commit the resources with EndUpdateResourceA,
    // then load the copy as a data file, so the new resources can be found through the handle
    // without running the copy's code. Failures are nonfatal expectations, so Handle can still
    // return null.
    CResourceModule(const std::string& folder, const std::vector<TestResource>& resources) {
        char self[MAX_PATH];
        GetModuleFileNameA(nullptr, self, MAX_PATH);
        // Gives each module its own file name inside the folder.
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
    // The library is freed before the delete because Windows keeps a file locked while it is
    // loaded.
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

// Any existing path counts, folders included.
inline bool FileExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// A path of the build tree as this process opens it (a Z: drive path under wine).
inline std::string WindowsPath(const std::string& path) { return vosca_test::windowsPath(path); }

struct ProgramResult {
    DWORD exitCode = 0xFFFFFFFF;
    std::string output;  // standard output and error together
};

// Runs a console program to its end, its output caught in captureFolder.
inline ProgramResult RunProgram(const std::string& commandLine, const std::string& captureFolder) {
    ProgramResult result;
    std::string capture = captureFolder + "\\program-output.txt";
    // The capture handle is inheritable and CreateProcessA is called with bInheritHandles TRUE, so
    // the child writes its standard output and error into this file.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE out = CreateFileA(capture.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = out;
    startup.hStdError = out;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    // CreateProcessA may write into its command-line buffer, so it gets a writable,
    // null-terminated copy.
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    PROCESS_INFORMATION process{};
    // If the process cannot be started, exitCode stays 0xFFFFFFFF and the output is the empty file
    // that CREATE_ALWAYS left.
    if (CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
        WaitForSingleObject(process.hProcess, INFINITE);
        GetExitCodeProcess(process.hProcess, &result.exitCode);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    }
    // The parent's handle is closed before the file is read back and deleted.
    CloseHandle(out);
    std::vector<uint8_t> bytes = FileBytes(capture);
    result.output.assign(bytes.begin(), bytes.end());
    DeleteFileA(capture.c_str());
    return result;
}
