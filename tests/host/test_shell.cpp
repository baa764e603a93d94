/*
 * Serves one static table of shell routines to the window tests. The routines that need state
 * reach the TestShell through a file-level pointer, which operations() sets. That call must come
 * before any routine runs, and a later TestShell's call takes the table over.
 */
#include "tests/host/test_shell.h"

namespace {

TestShell *current = nullptr;

HWND mainWindow() { return current->mainWindow; }
HINSTANCE instance() { return GetModuleHandleA(nullptr); }

void listMovies(JsShellMovieVisitor visit, void *data)
{
  for (const std::string &path : current->movies)
    visit(data, path.c_str());
}

void setShape(const int32_t *mode, const char *maskName)
{
  // A mode pointer wins over a mask name, so mode 3 records "mode 3"; with neither, "none" is
  // recorded.
  current->shapes.push_back(mode ? "mode " + std::to_string(*mode)
                            : maskName ? std::string("mask ") + maskName
                                       : std::string("none"));
}

int isClosePending() { return current->closePending; }
void setClosePending(int flag) { current->closePending = flag != 0; }
const char *runFolder() { return "C:\\"; }
const char *profileLocation() { return current->profile.c_str(); }

int preTranslate(MSG *message)
{
  if (message->message != current->consumedMessage)
    return 0;
  ++current->consumed;
  return 1;
}

const JsShellOperations TEST_OPERATIONS = {
  mainWindow, instance, nullptr, nullptr, nullptr, listMovies, setShape,
  isClosePending, setClosePending, runFolder, profileLocation, preTranslate,
  nullptr,  // no controls on the test's window
  nullptr,
};

}  // namespace

const JsShellOperations *TestShell::operations()
{
  current = this;
  return &TEST_OPERATIONS;
}
