/*
 * Default error text for exceptions: empty buffer, zero help context, false.
 */
#include "framework/exception.h"

bool CException::GetErrorMessage(char* buffer, size_t maximum, unsigned* helpContext) const {
    if (maximum > 0) buffer[0] = '\0';
    if (helpContext) *helpContext = 0;
    return false;
}
