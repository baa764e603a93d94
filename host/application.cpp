#include "host/application.h"

#include <windows.h>

#include <string>
#include <vector>

#include "engine/builtin.h"
#include "host/registry.h"
#include "host/shell_operations.h"
#include "host/window.h"

/* The program's routines; all null when it handed none. */
static const JsShellOperations &operations(JsVM *vm)
{
  static const JsShellOperations none = {};
  const JsShellOperations *handed = js_shell_operations(vm);
  return handed ? *handed : none;
}

/* The class library's idle-kick message: it only wakes the program's own
 * loop, which a script's pumping stands in for. */
enum { WM_IDLE_KICK = 0x036A };

static void get_main_window(JsVM *vm, JsBuiltinInfo *, void *, JsValue *result, JsValue *)
{
  auto main_window = operations(vm).GetMainWindowHandle;
  HWND window = main_window ? main_window() : nullptr;
  if (window && IsWindow(window))
    NewWindowObject(vm, window, result);
  else
    *result = js_null();
}

/* The drive and folder of the program's file, ending in a backslash. */
static void get_app_dir(JsVM *vm, JsBuiltinInfo *, void *, JsValue *result, JsValue *)
{
  *result = js_undefined();
  std::string path(MAX_PATH, '\0');
  DWORD length;
  while ((length = GetModuleFileNameA(nullptr, &path[0], (DWORD)path.size())) == path.size())
    path.resize(path.size() * 2);
  if (!length)
    return;
  path.resize(length);
  size_t separator = path.find_last_of("\\/:");
  path.resize(separator == std::string::npos ? 0 : separator + 1);
  if (!path.empty() && path.back() == '/')
    path.back() = '\\';
  else if (path.empty() || path.back() != '\\')
    path += '\\';
  js_make_string(vm, result, path.data(), (uint32_t)path.size());
}

static void collect_movie(void *movies, const char *path)
{
  ((std::vector<std::string> *)movies)->push_back(path);
}

static void get_movies(JsVM *vm, JsBuiltinInfo *, void *, JsValue *result, JsValue *)
{
  std::vector<std::string> movies;
  if (auto list = operations(vm).ListMovies)
    list(collect_movie, &movies);
  js_make_array(vm, result, (uint32_t)movies.size());
  for (uint32_t i = 0; i < movies.size(); ++i) {
    JsValue path;
    js_make_string(vm, &path, movies[i].data(), (uint32_t)movies[i].size());
    js_array_put(vm, result, &path, i);
  }
}

static void set_windowless(JsVM *vm, JsBuiltinInfo *, void *, JsValue *result, JsValue *args)
{
  *result = js_undefined();
  auto set_shape = operations(vm).SetWindowShapeFromScript;
  if (!set_shape)
    return;
  JsValue *argument = js_argument(args, 1);
  if (argument && argument->tag == VT_INTEGER) {
    set_shape(&argument->u.integer, nullptr);
  } else if (argument && argument->tag == VT_STRING) {
    /* a name holding a zero byte would name another mask */
    if (char *mask_name = js_system_text(vm, argument)) {
      set_shape(nullptr, mask_name);
      js_sys_free(mask_name);
    }
  } else {
    set_shape(nullptr, nullptr);
  }
}

/* The profile's section key, opened (made when `create`), or null when the
 * program has no profile or the key cannot be had. A section holding
 * backslashes names a key below the profile, never one outside it. */
static HKEY open_section(JsVM *vm, const char *section, bool create)
{
  auto location = operations(vm).GetProfileLocation;
  const char *profile = location ? location() : nullptr;
  if (!profile)
    return nullptr;
  HKEY application = nullptr, key = nullptr;
  LONG opened = create ? RegCreateKeyExA(HKEY_CURRENT_USER, profile, 0, nullptr, 0, KEY_WRITE,
                                         nullptr, &application, nullptr)
                       : RegOpenKeyExA(HKEY_CURRENT_USER, profile, 0, KEY_READ, &application);
  if (opened != ERROR_SUCCESS)
    return nullptr;
  opened = create ? RegCreateKeyExA(application, section, 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                                    nullptr)
                  : RegOpenKeyExA(application, section, 0, KEY_READ, &key);
  RegCloseKey(application);
  return opened == ERROR_SUCCESS ? key : nullptr;
}

/* The text of a string value: its bytes up to the first zero, as the
 * profile functions read it; empty for a value of another type. */
static std::string read_text_value(HKEY key, const char *name)
{
  DWORD type = 0, size = 0;
  if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
      type != REG_SZ)
    return std::string();
  std::string text(size, '\0');
  if (RegQueryValueExA(key, name, nullptr, &type, (BYTE *)&text[0], &size) != ERROR_SUCCESS ||
      type != REG_SZ)
    return std::string();
  text.resize(size);
  return text.substr(0, text.find('\0'));
}

/* Reads and writes take texts the system sees whole (no zero byte). */
static bool profile_names(JsVM *vm, JsValue *args, char **section, char **key)
{
  *section = js_system_text(vm, js_argument(args, 1));
  *key = js_system_text(vm, js_argument(args, 2));
  return *section && *key;
}

static void read_profile(JsVM *vm, JsBuiltinInfo *, void *, JsValue *result, JsValue *args)
{
  *result = js_undefined();
  char *section, *name;
  HKEY key = profile_names(vm, args, &section, &name) ? open_section(vm, section, false) : nullptr;
  if (key) {
    std::string text = read_text_value(key, name);
    RegCloseKey(key);
    if (!text.empty())
      js_make_string(vm, result, text.data(), (uint32_t)text.size());
  }
  js_sys_free(section);
  js_sys_free(name);
}

static void write_profile(JsVM *vm, JsBuiltinInfo *, void *, JsValue *result, JsValue *args)
{
  *result = js_undefined();
  if (js_argument_count(args) < 3)
    return;
  JsValue value;
  js_to_string(vm, js_argument(args, 3), &value);
  char *text = js_string_to_cstring(vm, &value);
  char *section, *name;
  HKEY key = profile_names(vm, args, &section, &name) ? open_section(vm, section, true) : nullptr;
  if (key) {
    RegSetValueExA(key, name, 0, REG_SZ, (const BYTE *)text, (DWORD)strlen(text) + 1);
    RegCloseKey(key);
  }
  js_sys_free(text);
  js_sys_free(section);
  js_sys_free(name);
}

/* Runs the queued messages until none is left (true), or until a close is
 * pending or the program is quitting (false). The quit message is posted
 * again with its exit code, so that the program's own loop still sees it
 * and ends as it would have. */
static void process_messages(JsVM *vm, JsBuiltinInfo *, void *, JsValue *result, JsValue *)
{
  MSG message;
  for (;;) {
    if (!PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      *result = js_boolean(1);
      return;
    }
    if (message.message == WM_QUIT) {
      PostQuitMessage((int)message.wParam);
      *result = js_boolean(0);
      return;
    }
    auto pre_translate = operations(vm).PreTranslateMessage;
    if (message.message != WM_IDLE_KICK && !(pre_translate && pre_translate(&message))) {
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
    auto close_pending = operations(vm).IsClosePending;
    if (close_pending && close_pending()) {
      if (auto set_close_pending = operations(vm).SetClosePending)
        set_close_pending(0);
      *result = js_boolean(0);
      return;
    }
  }
}

static const JsGlobalFunction APPLICATION_FUNCTIONS[] = {
  {"getMainWnd", get_main_window},
  {"getAppDir", get_app_dir},
  {"getMovies", get_movies},
  {"setWindowless", set_windowless},
  {"readProfile", read_profile},
  {"writeProfile", write_profile},
  {"processMsg", process_messages},
};

void js_register_application(JsVM *vm)
{
  js_define_functions(vm, JS_MEMBERS(APPLICATION_FUNCTIONS));
}
