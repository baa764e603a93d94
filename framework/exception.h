// The base of every exception of the shell. Exceptions are thrown by
// pointer and the handler that catches one calls Delete.
#pragma once

#include <cstddef>

class CException {
public:
    virtual ~CException() = default;
    // Copies the text, cut to maximum - 1 characters; sets *helpContext to 0
    // when asked for one. Returns false when the exception has no text.
    virtual bool GetErrorMessage(char* buffer, size_t maximum, unsigned* helpContext = nullptr) const;
    void Delete() { delete this; }

protected:
    CException() = default;
    CException(const CException&) = delete;
    CException& operator=(const CException&) = delete;
};
