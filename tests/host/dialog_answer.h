// Answers the system dialogs that scripts open, from a thread of its own:
// the script's thread sits in the dialog's modal loop meanwhile. The
// watcher waits for a new dialog window of this process, hands it to the
// answer (which reads what the dialog shows and presses its buttons by
// control messages) and gives up after a bounded wait, closing whatever new
// window blocks the test, so that no test waits for a person.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <set>
#include <string>
#include <thread>

#include "host/shell_operations.h"

class DialogAnswer {
 public:
  using Answer = std::function<void(HWND dialog)>;
  explicit DialogAnswer(Answer answer);
  ~DialogAnswer();

  // Stops watching; true when a dialog appeared and was answered.
  bool answered();

 private:
  void watch();

  std::set<HWND> known_;
  Answer answer_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> answered_{false};
  std::thread thread_;
};

// The first top-level window of this process of that class (other test
// processes share the desktop), or null.
HWND processWindow(const char *class_name);

// Control messages sent to a dialog of the script's thread.
std::string windowText(HWND window);
std::string itemText(HWND dialog, int id);
void setItemText(HWND dialog, int id, const std::string &text);
// Selects the combo box item that starts with `text`, as a click would.
void selectItem(HWND dialog, int id, const std::string &text);
// Presses a button: the command its click sends.
void press(HWND dialog, int id);
// The texts of the dialog's static controls, in child order, joined by "|".
std::string staticTexts(HWND dialog);
// Every child as class:id:"text", for failure messages.
std::string describe(HWND dialog);

// A program's main window for the interpreter while it lives: a hidden
// window handed through the shell operations record.
class MainWindow {
 public:
  explicit MainWindow(JsInterp *interp);
  ~MainWindow();
  HWND handle;

 private:
  JsInterp *interp_;
  JsShellOperations operations_;
};
