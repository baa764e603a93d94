#ifndef VOSCA_TESTS_HOST_AUTOMATION_SUPPORT_H
#define VOSCA_TESTS_HOST_AUTOMATION_SUPPORT_H

#include <string>

// The engine side of the automation object test: an interpreter, run and
// destroyed where the engine headers may be included (the test itself
// includes the OLE headers, host/README.md).
void automation_test_start();
// Runs a script; its last value as a script converts it to a string, or
// the error text prefixed with "error: ".
std::string automation_test_run(const std::string &script);
void automation_test_collect();
void automation_test_stop();

#endif
