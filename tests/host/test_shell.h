// The shell operations the window and application tests hand their
// interpreters: a real main window of the test, two movies, a profile key
// of its own, a close-pending flag, a pre-translation that consumes one
// message, and records of what scripts asked of it.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "host/shell_operations.h"

struct TestShell {
  HWND mainWindow = nullptr;
  std::vector<std::string> movies;
  // What setWindowless handed over: "mode N", "mask NAME" or "none".
  std::vector<std::string> shapes;
  bool closePending = false;
  // Below HKEY_CURRENT_USER.
  std::string profile;
  // The pre-translation consumes this message and counts it.
  UINT consumedMessage = WM_APP + 7;
  int consumed = 0;

  // Routines over this record; one record is current at a time.
  const JsShellOperations *operations();
};
