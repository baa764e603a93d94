/*
 * These helpers watch for a new dialog window of this process from a background thread and answer
 * it; other helpers read and drive dialog controls by message. The constructor snapshots the
 * process's top-level windows, so only windows appearing afterwards count. The watcher polls every
 * 50 ms for a visible, new window of the system dialog class and hands the first one to the
 * answer. If no answer is given before the limit or a stop, it posts WM_CLOSE to every new window.
 * MainWindow publishes a hidden window through a file-level handle.
 */
#include "tests/host/dialog_answer.h"

#include <vector>

namespace {

const DWORD WAIT_FOR_DIALOG_MS = 15000;

std::string className(HWND window)
{
  char name[64] = "";
  // Longer class names are truncated to 63 characters, which is enough for the short names
  // compared here.
  GetClassNameA(window, name, sizeof name);
  return name;
}

BOOL CALLBACK collectWindow(HWND window, LPARAM windows)
{
  ((std::vector<HWND> *)windows)->push_back(window);
  return TRUE;
}

std::vector<HWND> processWindows()
{
  std::vector<HWND> all, ours;
  // EnumWindows yields top-level windows of every process; only those owned by this process are
  // kept.
  EnumWindows(collectWindow, (LPARAM)&all);
  for (HWND window : all) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == GetCurrentProcessId())
      ours.push_back(window);
  }
  return ours;
}

std::vector<HWND> children(HWND dialog)
{
  std::vector<HWND> found;
  // EnumChildWindows visits descendants at every depth, so nested controls are included too.
  EnumChildWindows(dialog, collectWindow, (LPARAM)&found);
  return found;
}

// Shell operations take a plain function, so only one MainWindow can be served at a time.
HWND g_mainWindow;
HWND mainWindow() { return g_mainWindow; }

}  // namespace

DialogAnswer::DialogAnswer(Answer answer) : answer_(std::move(answer))
{
  for (HWND window : processWindows())
    known_.insert(window);
  // The thread starts only after `known_` is filled, and the watcher only reads it.
  thread_ = std::thread([this] { watch(); });
}

DialogAnswer::~DialogAnswer()
{
  answered();
}

bool DialogAnswer::answered()
{
  // If the watcher is inside the answer, `join` waits for it to finish.
  stop_ = true;
  if (thread_.joinable())
    thread_.join();
  return answered_;
}

void DialogAnswer::watch()
{
  DWORD start = GetTickCount();
  // Unsigned subtraction of tick counts stays correct across a wrap-around.
  while (!stop_ && GetTickCount() - start < WAIT_FOR_DIALOG_MS) {
    for (HWND window : processWindows()) {
      if (known_.count(window) || !IsWindowVisible(window) || className(window) != "#32770")
        continue;
      // the dialog finishes its set-up (selections, callbacks) once shown
      Sleep(300);
      answer_(window);
      answered_ = true;
      return;
    }
    Sleep(50);
  }
  // This is reached only without an answer. Closing the new windows ends any modal loop, so the
  // script's thread can return.
  for (HWND window : processWindows())
    if (!known_.count(window))
      PostMessageA(window, WM_CLOSE, 0, 0);
}

HWND processWindow(const char *class_name)
{
  for (HWND window : processWindows())
    if (className(window) == class_name)
      return window;
  return nullptr;
}

std::string windowText(HWND window)
{
  // One extra character leaves room for the terminator. The resize keeps only the count returned,
  // which excludes the terminator.
  std::string text((size_t)SendMessageA(window, WM_GETTEXTLENGTH, 0, 0) + 1, '\0');
  text.resize((size_t)SendMessageA(window, WM_GETTEXT, text.size(), (LPARAM)&text[0]));
  return text;
}

std::string itemText(HWND dialog, int id)
{
  HWND item = GetDlgItem(dialog, id);
  return item ? windowText(item) : "<no control " + std::to_string(id) + ">";
}

void setItemText(HWND dialog, int id, const std::string &text)
{
  SendMessageA(GetDlgItem(dialog, id), WM_SETTEXT, 0, (LPARAM)text.c_str());
}

void selectItem(HWND dialog, int id, const std::string &text)
{
  HWND box = GetDlgItem(dialog, id);
  // `-1` searches the whole list. The change notification is sent by hand, as a real click would
  // raise it.
  SendMessageA(box, CB_SELECTSTRING, (WPARAM)-1, (LPARAM)text.c_str());
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), (LPARAM)box);
}

void press(HWND dialog, int id)
{
  // The command is posted, not sent, so the watcher thread does not wait while the dialog acts in
  // its own thread.
  PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)GetDlgItem(dialog, id));
}

std::string staticTexts(HWND dialog)
{
  std::string texts;
  for (HWND child : children(dialog))
    if (className(child) == "Static")
      texts += (texts.empty() ? "" : "|") + windowText(child);
  return texts;
}

std::string describe(HWND dialog)
{
  std::string text = "dialog \"" + windowText(dialog) + "\":";
  for (HWND child : children(dialog))
    text += " " + className(child) + ":" + std::to_string(GetDlgCtrlID(child)) + ":\"" +
            windowText(child).substr(0, 60) + "\"";
  return text;
}

MainWindow::MainWindow(JsInterp *interp) : interp_(interp), operations_()
{
  // Without WS_VISIBLE the window stays hidden.
  handle = g_mainWindow = CreateWindowExA(0, "STATIC", "main", WS_POPUP, 0, 0, 10, 10, nullptr,
                                          nullptr, nullptr, nullptr);
  operations_.GetMainWindowHandle = mainWindow;
  js_shell_set_operations(interp_, &operations_);
}

MainWindow::~MainWindow()
{
  // The operations are removed before the window is destroyed, so the interpreter is never handed
  // a dead handle.
  js_shell_set_operations(interp_, nullptr);
  DestroyWindow(handle);
  g_mainWindow = nullptr;
}
