/*
 * Exception types holding a 256-byte message, taken from the system's text for the last error or
 * from a given string, and the routine that shows that text in an error box and deletes the
 * exception.
 */
#include "shell/wex_exception.h"

#include "framework/application.h"
#include "shell/packed_resource.h"

#include <windows.h>

#include <cstring>

CWexBaseException::CWexBaseException() {
    // Read first, before another call can change it.
    DWORD error = GetLastError();
    m_text[0] = '\0';
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                   GetSystemDefaultLangID(), m_text, sizeof m_text, nullptr);
    m_text[sizeof m_text - 1] = '\0';
}

CWexBaseException::CWexBaseException(const std::string& text) {
    // A 300-character text keeps its first 255.
    size_t length = text.size() < sizeof m_text ? text.size() : sizeof m_text - 1;
    std::memcpy(m_text, text.data(), length);
    m_text[length] = '\0';
}

bool CWexBaseException::GetErrorMessage(char* buffer, size_t maximum, unsigned* helpContext) const {
    if (helpContext) *helpContext = 0;
    if (maximum == 0) return true;
    // A maximum of 1 yields an empty string; 0 writes nothing.
    size_t length = strnlen(m_text, maximum - 1);
    std::memcpy(buffer, m_text, length);
    buffer[length] = '\0';
    return true;
}

CZipException::CZipException(int zlibResult) : CWexBaseException(ZipResultText(zlibResult)) {}

void ReportException(CException* exception) {
    char text[260];
    exception->GetErrorMessage(text, sizeof text);
    if (HWND main = ApplicationMainWindow()) {
        char caption[260] = "";
        GetWindowTextA(main, caption, sizeof caption);
        MessageBoxA(main, text, caption, MB_OK | MB_ICONERROR);
    }
    // Deleted even when no box was shown.
    exception->Delete();
}
