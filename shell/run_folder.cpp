/*
 * Writes embedded files into a run folder, creating a missing subfolder on demand, and reads files
 * back whole. Write failures are reported through ReportException, not thrown, and give false. The
 * folder is stored without a trailing separator, so each join adds exactly one backslash.
 */
#include "shell/run_folder.h"

#include "shell/wex_exception.h"

#include <windows.h>

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    bytes->clear();
    uint8_t piece[4096];
    DWORD read = 0;
    bool ok;
    // Reading stops at the first call that fails or returns zero bytes, which is end of file. ok
    // tells the two apart, so a read error mid-file returns false while keeping the bytes read so
    // far.
    while ((ok = ReadFile(file, piece, sizeof piece, &read, nullptr) != FALSE) && read > 0)
        bytes->insert(bytes->end(), piece, piece + read);
    CloseHandle(file);
    return ok;
}

CRunFolder::CRunFolder(std::string folder) : m_folder(std::move(folder)) {
    // Only one trailing separator is removed: "C:\run\" becomes "C:\run".
    if (!m_folder.empty() && (m_folder.back() == '\\' || m_folder.back() == '/')) m_folder.pop_back();
}

bool CRunFolder::Extract(const std::string& subfolder, const std::string& name, const uint8_t* bytes, size_t length,
                         std::string* path) {
    std::string folder = m_folder;
    if (!subfolder.empty()) {
        folder += "\\" + subfolder;
        // A subfolder that already exists is reused. A missing one is created only one level deep,
        // below the run folder.
        if (GetFileAttributesA(folder.c_str()) == INVALID_FILE_ATTRIBUTES && !CreateDirectoryA(folder.c_str(), nullptr)) {
            ReportException(new CWexBaseException());
            return false;
        }
    }
    std::string target = folder + "\\" + name;
    HANDLE file = CreateFileA(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    bool ok = file != INVALID_HANDLE_VALUE;
    for (size_t done = 0; ok && done < length;) {
        // Writes go in pieces of at most 1024 bytes: a 2500-byte file takes 1024, 1024 and 452.
        DWORD piece = DWORD(length - done < 1024 ? length - done : 1024), written = 0;
        ok = WriteFile(file, bytes + done, piece, &written, nullptr) && written == piece;
        done += piece;
    }
    if (!ok) ReportException(new CWexBaseException());
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    // path is set only after every piece was written, and it is left untouched on failure.
    if (ok) *path = target;
    return ok;
}

bool CRunFolder::Load(const std::string& path, std::vector<uint8_t>* bytes) { return ReadWholeFile(path, bytes); }

void CRunFolder::Report(const std::string& text) { ReportException(new CWexBaseException(text)); }
