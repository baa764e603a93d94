// The shell's exceptions, thrown by pointer, and the one way they are shown.
#pragma once

#include "framework/exception.h"

#include <string>

class CWexBaseException : public CException {
public:
    // The system's text for the calling thread's last error.
    CWexBaseException();
    // A text of the shell's own in place of the system's.
    explicit CWexBaseException(const std::string& text);
    bool GetErrorMessage(char* buffer, size_t maximum, unsigned* helpContext = nullptr) const override;
    const char* Text() const { return m_text; }

private:
    char m_text[256];  // at most 255 characters
};

class CZipException : public CWexBaseException {
public:
    explicit CZipException(const std::string& text) : CWexBaseException(text) {}
    // The text for a zlib result code.
    explicit CZipException(int zlibResult);
};

// Shows the exception's text (at most 259 characters) in an error box owned
// by the main window, captioned with its title; shows nothing while there is
// no main window. Deletes the exception.
void ReportException(CException* exception);
