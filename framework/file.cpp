/*
 * Implements disk files over Win32 handles, memory files over a byte vector, and the exception
 * that failures throw. CFile::Open maps the framework's flags to CreateFileA arguments and
 * remembers the path, which Throw passes on with GetLastError. CMemoryFile overrides reading,
 * writing and seeking to work on its buffer and position instead of the handle.
 */
#include "framework/file.h"

#include <algorithm>
#include <cstring>

CFileException::CFileException(DWORD error, std::string path) : m_error(error) {
    char text[512] = "";
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text, sizeof text,
                   nullptr);
    m_text = text;
    while (!m_text.empty() && (m_text.back() == '\n' || m_text.back() == '\r')) m_text.pop_back();
    // With a path, the text reads as the path, a colon and space, then the system text.
    if (!path.empty()) m_text = path + ": " + m_text;
}

// Unlike the base, this always reports a text. With maximum 5 and text "abcdefg", 4 characters are
// copied and a zero follows them; maximum 0 writes nothing.
bool CFileException::GetErrorMessage(char* buffer, size_t maximum, unsigned* helpContext) const {
    if (helpContext) *helpContext = 0;
    if (maximum == 0) return true;
    size_t length = std::min(m_text.size(), maximum - 1);
    std::memcpy(buffer, m_text.data(), length);
    buffer[length] = '\0';
    return true;
}

CFile::~CFile() {
    if (m_file != INVALID_HANDLE_VALUE) CloseHandle(m_file);
}

// Any open handle is closed first, so a failed open leaves the object closed. modeReadWrite wins
// over modeWrite, and with neither the file is read-only. m_path changes only on success.
bool CFile::Open(const std::string& path, unsigned flags, DWORD* error) {
    Close();
    DWORD access = (flags & modeReadWrite) ? GENERIC_READ | GENERIC_WRITE
                   : (flags & modeWrite)   ? GENERIC_WRITE
                                           : GENERIC_READ;
    // Without shareDenyWrite, others may both read and write the file while it is open.
    DWORD share = (flags & shareDenyWrite) ? FILE_SHARE_READ : FILE_SHARE_READ | FILE_SHARE_WRITE;
    // Without modeCreate the file must already exist.
    DWORD creation = (flags & modeCreate) ? CREATE_ALWAYS : OPEN_EXISTING;
    m_file = CreateFileA(path.c_str(), access, share, nullptr, creation, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (m_file == INVALID_HANDLE_VALUE) {
        if (error) *error = GetLastError();
        return false;
    }
    m_path = path;
    return true;
}

void CFile::Close() {
    if (m_file != INVALID_HANDLE_VALUE) CloseHandle(m_file);
    m_file = INVALID_HANDLE_VALUE;
}

void CFile::Throw() const { throw new CFileException(GetLastError(), m_path); }

size_t CFile::Read(void* buffer, size_t count) {
    DWORD read = 0;
    // Counts above 0x7FFFFFFF are cut to that amount, so a large request may return fewer bytes; 0
    // bytes read means the end of the file.
    if (!ReadFile(m_file, buffer, DWORD(std::min<size_t>(count, 0x7FFFFFFF)), &read, nullptr)) Throw();
    return read;
}

void CFile::Write(const void* bytes, size_t count) {
    DWORD written = 0;
    // A write that stores fewer bytes than asked counts as a failure and throws.
    if (!WriteFile(m_file, bytes, DWORD(count), &written, nullptr) || written != count) Throw();
}

uint64_t CFile::Seek(uint64_t offset) {
    LARGE_INTEGER distance, position;
    distance.QuadPart = LONGLONG(offset);
    // FILE_BEGIN makes offset absolute; the position the system reports is returned.
    if (!SetFilePointerEx(m_file, distance, &position, FILE_BEGIN)) Throw();
    return uint64_t(position.QuadPart);
}

uint64_t CFile::Length() const {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(m_file, &size)) Throw();
    return uint64_t(size.QuadPart);
}

// Reading at or past the end returns 0 rather than throwing: 10 bytes asked at position 8 of 12
// gives 4 and moves to 12.
size_t CMemoryFile::Read(void* buffer, size_t count) {
    size_t available = m_position < m_bytes.size() ? m_bytes.size() - m_position : 0;
    size_t taken = std::min(count, available);
    if (taken) std::memcpy(buffer, m_bytes.data() + m_position, taken);
    m_position += taken;
    return taken;
}

// Writing past the end grows the buffer with zeros: 4 bytes at position 20 of a 12-byte buffer
// resize it to 24, leaving bytes 12 to 19 zero.
void CMemoryFile::Write(const void* bytes, size_t count) {
    if (m_position + count > m_bytes.size()) m_bytes.resize(m_position + count);
    if (count) std::memcpy(m_bytes.data() + m_position, bytes, count);
    m_position += count;
}

// Any position is accepted, even beyond the end, where Read then yields 0 and Write fills the gap;
// only offsets that do not fit size_t throw.
uint64_t CMemoryFile::Seek(uint64_t offset) {
    if (offset > SIZE_MAX) throw new CFileException(ERROR_NEGATIVE_SEEK, "");
    m_position = size_t(offset);
    return offset;
}
