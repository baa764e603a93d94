/*
 * Defines the script class "Shell", whose instances hold no native data; every member except
 * toString goes through one dispatcher that picks a case by the integer each member entry carries
 * and calls Windows process, shell, environment and system-setting functions. Text arguments pass
 * through js_system_text, which refuses non-strings and strings holding a zero byte; each C string
 * it returns is freed with js_sys_free. A rejected or failing call mostly leaves false, null or
 * undefined in the result, and only start_process also stores the system's error text. When the
 * host gives a main window, that window owns what the shell shows.
 */
#include "host/shell.h"

#include <string.h>
#include <windows.h>
#include <shellapi.h>

#include "engine/builtin.h"
#include "host/registry.h"
#include "host/shell_ole.h"
#include "host/shell_operations.h"
#include "host/window.h"

/* The program's main window owns what the shell shows; none in programs
 * without one. */
static HWND owner_window(JsVM *vm)
{
  // The operations table or its callback may be absent, so both are checked before use.
  const JsShellOperations *operations = js_shell_operations(vm);
  return operations && operations->GetMainWindowHandle ? operations->GetMainWindowHandle()
                                                       : nullptr;
}

static int integer_argument(JsValue *args, int32_t i, int32_t *out)
{
  // Only a true integer counts; a float, string or missing argument is treated as not given, so
  // its startup flag stays unset.
  const JsValue *value = js_argument(args, i);
  if (!value || value->tag != VT_INTEGER)
    return 0;
  *out = value->u.integer;
  return 1;
}

/* Starts a command line as run and runAndWait do: no inherited handles,
 * normal priority, and the window placement the optional integers give.
 * On failure the system's text is in the error text. */
static int start_process(JsVM *vm, JsValue *args, PROCESS_INFORMATION *process)
{
  char *command = js_system_text(vm, js_argument(args, 1));
  if (!command)
    return 0;
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  int32_t show, x, y, width, height;
  if (integer_argument(args, 2, &show)) {
    startup.dwFlags |= STARTF_USESHOWWINDOW;
    startup.wShowWindow = (WORD)show;
  }
  // Position and size each take effect only when both of their integers are given; one alone
  // leaves that setting to the system.
  if (integer_argument(args, 3, &x) && integer_argument(args, 4, &y)) {
    startup.dwFlags |= STARTF_USEPOSITION;
    startup.dwX = (DWORD)x;
    startup.dwY = (DWORD)y;
  }
  if (integer_argument(args, 5, &width) && integer_argument(args, 6, &height)) {
    startup.dwFlags |= STARTF_USESIZE;
    startup.dwXSize = (DWORD)width;
    startup.dwYSize = (DWORD)height;
  }
  // With no application name, the system takes the program from the start of the command line. On
  // success the caller owns both handles in the process information and must close them.
  int started = CreateProcessA(nullptr, command, nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS,
                               nullptr, nullptr, &startup, process);
  if (!started)
    js_system_error_text(vm, GetLastError());
  js_sys_free(command);
  return started;
}

// EnumThreadWindows calls this once per top-level window of the thread; answering FALSE stops the
// walk, so only the first live window is kept.
static BOOL CALLBACK take_first_window(HWND window, LPARAM found)
{
  if (!IsWindow(window))
    return TRUE;
  *(HWND *)found = window;
  return FALSE;
}

static void run(JsVM *vm, JsValue *args, JsValue *result)
{
  PROCESS_INFORMATION process;
  *result = js_null();
  if (!start_process(vm, args, &process))
    return;
  // Gives the new program up to ten seconds to become idle so its first window likely exists; a
  // timeout or a program without input handling does not stop the search, which may then find
  // nothing.
  WaitForInputIdle(process.hProcess, 10000);
  HWND window = nullptr;
  EnumThreadWindows(process.dwThreadId, take_first_window, (LPARAM)&window);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  // With no window found, the result stays null even though the process started.
  if (window)
    NewWindowObject(vm, window, result);
}

/* Waits for the process while answering the thread's window messages: a
 * window of this thread that stopped answering would freeze, and a started
 * program that sends it a message would wait for us as we wait for it. A
 * quit message ends the wait and stays queued for the program's loop. */
static void wait_for_process(JsVM *vm, HANDLE process)
{
  const JsShellOperations *operations = js_shell_operations(vm);
  for (;;) {
    // Index 0 (the process ended) and any failure both end the wait; only index 1, new input in
    // the queue, goes on to read messages.
    DWORD woken = MsgWaitForMultipleObjects(1, &process, FALSE, INFINITE, QS_ALLINPUT);
    if (woken != WAIT_OBJECT_0 + 1)
      return;
    MSG message;
    // Every queued message is taken before waiting again, because the wait wakes only for input
    // that arrived after the last look at the queue.
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        PostQuitMessage((int)message.wParam);
        return;
      }
      // A callback that answers true has handled the message itself, so it is neither translated
      // nor dispatched.
      if (operations && operations->PreTranslateMessage &&
          operations->PreTranslateMessage(&message))
        continue;
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
  }
}

static void run_and_wait(JsVM *vm, JsValue *args)
{
  PROCESS_INFORMATION process;
  if (!start_process(vm, args, &process))
    return;
  // Only the process handle is needed for the wait, so the thread handle is closed first.
  CloseHandle(process.hThread);
  wait_for_process(vm, process.hProcess);
  CloseHandle(process.hProcess);
}

/* Special folders by name (compared in lower case). */
enum { WINDOWS_FOLDER = -1, SYSTEM_FOLDER = -2, TEMP_FOLDER = -3, PROGRAM_FILES = -4 };
// Positive numbers go to js_shell_folder_path; the negative ones are the enum above and are
// resolved in folder_path.
static const struct {
  const char *name;
  int folder;
} SPECIAL_FOLDERS[] = {
  {"appdata", 26}, {"cookies", 33}, {"desktop", 16}, {"desktop all", 25}, {"favorites", 6},
  {"fonts", 20}, {"history", 34}, {"internet cache", 32}, {"my documents", 5},
  {"nethood", 19}, {"printers", 4}, {"programs", 2}, {"programs all", 23}, {"recent", 8},
  {"sendto", 9}, {"startmenu", 11}, {"startmenu all", 22}, {"startup", 7},
  {"startup all", 24}, {"templates", 21}, {"windows", WINDOWS_FOLDER},
  {"system", SYSTEM_FOLDER}, {"temp", TEMP_FOLDER}, {"program files", PROGRAM_FILES},
};

// Answers 1 only when path holds a whole path: a zero length is a failure, and a length of
// MAX_PATH or more is the size the system needed, meaning the text did not fit.
static int folder_path(int folder, char *path)
{
  DWORD length = 0;
  switch (folder) {
  case WINDOWS_FOLDER: length = GetWindowsDirectoryA(path, MAX_PATH); break;
  case SYSTEM_FOLDER: length = GetSystemDirectoryA(path, MAX_PATH); break;
  // Tries TMP, then TEMP, then falls back to the Windows folder.
  case TEMP_FOLDER:
    length = GetEnvironmentVariableA("TMP", path, MAX_PATH);
    if (!length || length >= MAX_PATH)
      length = GetEnvironmentVariableA("TEMP", path, MAX_PATH);
    if (!length || length >= MAX_PATH)
      length = GetWindowsDirectoryA(path, MAX_PATH);
    break;
  case PROGRAM_FILES: length = GetEnvironmentVariableA("ProgramFiles", path, MAX_PATH); break;
  default: return js_shell_folder_path(folder, path);
  }
  return length && length < MAX_PATH;
}

static void special_folder(JsVM *vm, JsValue *args, JsValue *result)
{
  *result = js_boolean(0);
  char *name = js_system_text(vm, js_argument(args, 1));
  if (!name)
    return;
  char path[MAX_PATH + 1];
  // Names in the table are unique, so at most one entry matches; an unknown name or a failed
  // lookup leaves false.
  for (const auto &special : SPECIAL_FOLDERS)
    if (_stricmp(name, special.name) == 0 && folder_path(special.folder, path))
      js_make_cstring(vm, result, path);
  js_sys_free(name);
}

/* Calls read(buffer, size), which answers the size it needs when the buffer
 * is too small, until the text fits; the text's length, 0 on failure. */
template <typename Read>
static DWORD read_whole(JsVM *vm, char **buffer, Read read)
{
  // Example with a 300-byte variable: the first read into 260 bytes answers 300, the buffer grows
  // to 300, and the second read answers 299, the length without the terminator, which ends the
  // loop. A failing read answers 0 and also ends it.
  DWORD size = MAX_PATH, needed;
  *buffer = (char *)js_sys_alloc(vm, size);
  while ((needed = read(*buffer, size)) > size) {
    size = needed;
    *buffer = (char *)js_sys_realloc(vm, *buffer, size);
  }
  return needed;
}

static void environment_names(JsVM *vm, JsValue *result)
{
  // The block is a run of "name=value" strings, each ended by a zero byte, with an empty string
  // after the last.
  char *block = GetEnvironmentStringsA();
  if (!block) {
    *result = js_boolean(0);
    return;
  }
  js_make_array(vm, result, 0);
  uint32_t count = 0;
  for (const char *entry = block; *entry; entry += strlen(entry) + 1) {
    /* names of the drives' current folders begin with "=" */
    const char *end = strchr(entry + 1, '=');
    // An entry without "=" is taken whole as a name.
    size_t length = end ? (size_t)(end - entry) : strlen(entry);
    JsValue name;
    js_make_string(vm, &name, entry, (uint32_t)length);
    js_array_put(vm, result, &name, count++);
  }
  FreeEnvironmentStringsA(block);
}

static void environment_variable(JsVM *vm, JsValue *args, JsValue *result)
{
  *result = js_boolean(0);
  char *name = js_system_text(vm, js_argument(args, 1));
  if (!name)
    return;
  char *value;
  DWORD length = read_whole(vm, &value, [&](char *out, DWORD size) {
    return GetEnvironmentVariableA(name, out, size);
  });
  /* an empty variable needs room for its terminator; a missing one none */
  if (length || GetEnvironmentVariableA(name, nullptr, 0))
    js_make_string(vm, result, value, length);
  js_sys_free(value);
  js_sys_free(name);
}

static void set_environment_variable(JsVM *vm, JsValue *args, JsValue *result)
{
  *result = js_boolean(0);
  // Without both a name and a value the call answers false rather than setting anything.
  if (js_argument_count(args) < 2)
    return;
  // Unlike the other methods, name and value may be any value, converted to strings as scripts
  // convert them.
  char *name = js_converted_system_text(vm, js_argument(args, 1));
  char *value = js_converted_system_text(vm, js_argument(args, 2));
  if (name && value)
    *result = js_boolean(SetEnvironmentVariableA(name, value));
  js_sys_free(name);
  js_sys_free(value);
}

static void delete_environment_variable(JsVM *vm, JsValue *args, JsValue *result)
{
  // A name that is no string leaves the result undefined instead of false.
  if (char *name = js_system_text(vm, js_argument(args, 1))) {
    *result = js_boolean(SetEnvironmentVariableA(name, nullptr));
    js_sys_free(name);
  }
}

static void expand_environment_strings(JsVM *vm, JsValue *args, JsValue *result)
{
  *result = js_boolean(0);
  char *text = js_system_text(vm, js_argument(args, 1));
  if (!text)
    return;
  char *expanded;
  DWORD length = read_whole(vm, &expanded, [&](char *out, DWORD size) {
    return ExpandEnvironmentStringsA(text, out, size);
  });
  // The length counts the terminator, so it is dropped from the string; 0 means the expansion
  // failed.
  if (length)
    js_make_string(vm, result, expanded, length - 1);
  js_sys_free(expanded);
  js_sys_free(text);
}

static void set_wallpaper(JsVM *vm, JsValue *args, JsValue *result)
{
  char *path = js_system_text(vm, js_argument(args, 1));
  if (!path)
    return;
  const JsValue *store = js_argument(args, 2), *broadcast = js_argument(args, 3);
  // A missing store or broadcast argument counts as true, so by default the wallpaper is saved to
  // the user profile and the change is announced.
  UINT flags = (!store || js_to_boolean(store) ? SPIF_UPDATEINIFILE : 0) |
               (!broadcast || js_to_boolean(broadcast) ? SPIF_SENDCHANGE : 0);
  *result = js_boolean(SystemParametersInfoA(SPI_SETDESKWALLPAPER, 0, path, flags));
  js_sys_free(path);
}

/* Each window gets this long to answer the broadcast; a hung one is skipped
 * at once. */
enum { SETTING_CHANGE_WAIT_MS = 1000 };

static void empty_recycle_bin(JsVM *vm)
{
  // The library is loaded only for this call and freed after; without it or its entry point
  // nothing happens.
  HMODULE shell = LoadLibraryA("Shell32.dll");
  if (!shell)
    return;
  using EmptyRecycleBin = HRESULT(WINAPI *)(HWND, LPCSTR, DWORD);
  if (FARPROC entry = GetProcAddress(shell, "SHEmptyRecycleBinA"))
    reinterpret_cast<EmptyRecycleBin>(reinterpret_cast<void *>(entry))(owner_window(vm), nullptr,
                                                                       0);
  FreeLibrary(shell);
}

// OPEN, EXPLORE and PRINT must stay adjacent and in the order of VERBS, which is indexed by their
// distance from OPEN.
enum ShellMethod {
  RUN, RUN_AND_WAIT, OPEN, EXPLORE, PRINT, FIND_EXECUTABLE, GET_SPECIAL_FOLDER,
  ADD_TO_RECENT_DOCS, CLEAR_RECENT_DOCS, EMPTY_RECYCLE_BIN, GET_ENVIRONMENT_STRINGS,
  GET_ENVIRONMENT_VARIABLE, SET_ENVIRONMENT_VARIABLE, DEL_ENVIRONMENT_VARIABLE,
  EXPAND_ENVIRONMENT_STRINGS, SET_DESKTOP_WALLPAPER, SETTING_CHANGE
};

static const char *const VERBS[] = {"open", "explore", "print"};

// Every case starts from an undefined result, and the dispatcher answers 1 whatever the case does.
static int method(JsVM *vm, JsBuiltinInfo *, void *, JsValue *result, JsValue *args,
                  int32_t which)
{
  *result = js_undefined();
  switch (which) {
  case RUN: run(vm, args, result); break;
  case RUN_AND_WAIT: run_and_wait(vm, args); break;
  case OPEN:
  case EXPLORE:
  case PRINT:
    if (char *path = js_system_text(vm, js_argument(args, 1))) {
      // ShellExecuteA's outcome is not checked; these verbs always leave the result undefined.
      ShellExecuteA(owner_window(vm), VERBS[which - OPEN], path, nullptr, nullptr, SW_SHOWNORMAL);
      js_sys_free(path);
    }
    break;
  case FIND_EXECUTABLE:
    if (char *path = js_system_text(vm, js_argument(args, 1))) {
      char program[MAX_PATH + 1] = "";
      *result = js_boolean(0);
      // FindExecutableA signals success with a value above 32; smaller values are error codes and
      // leave false.
      if ((INT_PTR)FindExecutableA(path, nullptr, program) > 32)
        js_make_cstring(vm, result, program);
      js_sys_free(path);
    }
    break;
  case GET_SPECIAL_FOLDER: special_folder(vm, args, result); break;
  case ADD_TO_RECENT_DOCS:
    if (char *path = js_system_text(vm, js_argument(args, 1))) {
      js_shell_add_recent_document(path);
      js_sys_free(path);
    }
    break;
  case CLEAR_RECENT_DOCS: js_shell_add_recent_document(nullptr); break;
  case EMPTY_RECYCLE_BIN: empty_recycle_bin(vm); break;
  case GET_ENVIRONMENT_STRINGS: environment_names(vm, result); break;
  case GET_ENVIRONMENT_VARIABLE: environment_variable(vm, args, result); break;
  case SET_ENVIRONMENT_VARIABLE: set_environment_variable(vm, args, result); break;
  case DEL_ENVIRONMENT_VARIABLE: delete_environment_variable(vm, args, result); break;
  case EXPAND_ENVIRONMENT_STRINGS: expand_environment_strings(vm, args, result); break;
  case SET_DESKTOP_WALLPAPER: set_wallpaper(vm, args, result); break;
  // Reached by settingChange and by any selector not listed above: tells every top-level window
  // that system settings changed, with no section named.
  default:
    SendMessageTimeoutA(HWND_BROADCAST, WM_WININICHANGE, 0, 0, SMTO_ABORTIFHUNG,
                        SETTING_CHANGE_WAIT_MS, nullptr);
    break;
  }
  return 1;
}

/* Every name reads undefined and takes any value without keeping it. */
static int any_property(JsVM *, JsBuiltinInfo *, void *, JsSymbol, int set, JsValue *value)
{
  // Writes are accepted and dropped, so setting a property never fails and never sticks.
  if (!set)
    *value = js_undefined();
  return 1;
}

static void construct(JsVM *vm, JsBuiltinInfo *info, JsValue *, JsValue *result)
{
  // The instance is bound to the class with no native data, which no member reads.
  js_bind_instance(vm, result, info, nullptr);
}

static const JsMember SHELL_MEMBERS[] = {
  JS_METHOD("run", method, RUN),
  JS_METHOD("runAndWait", method, RUN_AND_WAIT),
  JS_METHOD("open", method, OPEN),
  JS_METHOD("explore", method, EXPLORE),
  JS_METHOD("print", method, PRINT),
  JS_METHOD("findExecutable", method, FIND_EXECUTABLE),
  JS_METHOD("getSpecialFolder", method, GET_SPECIAL_FOLDER),
  JS_METHOD("addToRecentDocs", method, ADD_TO_RECENT_DOCS),
  JS_METHOD("clearRecentDocs", method, CLEAR_RECENT_DOCS),
  JS_METHOD("emptyRecycleBin", method, EMPTY_RECYCLE_BIN),
  JS_METHOD("getEnvironmentStrings", method, GET_ENVIRONMENT_STRINGS),
  JS_METHOD("getEnvironmentVariable", method, GET_ENVIRONMENT_VARIABLE),
  JS_METHOD("setEnvironmentVariable", method, SET_ENVIRONMENT_VARIABLE),
  JS_METHOD("delEnvironmentVariable", method, DEL_ENVIRONMENT_VARIABLE),
  JS_METHOD("expandEnvironmentStrings", method, EXPAND_ENVIRONMENT_STRINGS),
  JS_METHOD("setDesktopWallpaper", method, SET_DESKTOP_WALLPAPER),
  JS_METHOD("settingChange", method, SETTING_CHANGE),
  JS_METHOD("toString", js_member_object_text, 0),
};

// any_property is installed as the class's property handler, so any name not among the members
// reads as undefined instead of failing.
static const JsClassDefinition SHELL_CLASS = {
  "Shell", 0, 0, JS_MEMBERS(SHELL_MEMBERS), nullptr, construct, nullptr, nullptr,
  nullptr, any_property, 0, nullptr, nullptr,
};

void js_register_shell(JsVM *vm)
{
  js_define_class(vm, &SHELL_CLASS);
}
