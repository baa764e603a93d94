// Files on disk and in memory behind one interface. Reading, writing and
// seeking failures throw a CFileException by pointer.
#pragma once

#include "framework/exception.h"

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

class CFileException : public CException {
public:
    CFileException(DWORD error, std::string path);
    bool GetErrorMessage(char* buffer, size_t maximum, unsigned* helpContext = nullptr) const override;
    DWORD Error() const { return m_error; }

private:
    DWORD m_error;
    std::string m_text;
};

class CFile {
public:
    enum OpenFlags : unsigned {
        modeRead = 0x0,
        modeWrite = 0x1,
        modeReadWrite = 0x2,
        modeCreate = 0x1000,   // create, or truncate an existing file
        shareDenyWrite = 0x20  // others may read but not write
    };
    CFile() = default;
    virtual ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // False with the system's error code in *error when it cannot be opened.
    bool Open(const std::string& path, unsigned flags, DWORD* error = nullptr);
    virtual void Close();
    virtual size_t Read(void* buffer, size_t count);
    virtual void Write(const void* bytes, size_t count);
    // Moves to offset from the start; gives the new position.
    virtual uint64_t Seek(uint64_t offset);
    virtual uint64_t Length() const;
    const std::string& Path() const { return m_path; }

private:
    [[noreturn]] void Throw() const;

    HANDLE m_file = INVALID_HANDLE_VALUE;
    std::string m_path;
};

// A file in a growing memory buffer.
class CMemoryFile : public CFile {
public:
    CMemoryFile() = default;
    explicit CMemoryFile(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}
    void Close() override {}
    size_t Read(void* buffer, size_t count) override;
    void Write(const void* bytes, size_t count) override;
    uint64_t Seek(uint64_t offset) override;
    uint64_t Length() const override { return m_bytes.size(); }
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
    size_t m_position = 0;
};
