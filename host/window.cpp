#include "host/window.h"

#include <windowsx.h>

#include <limits.h>
#include <string.h>

#include <mutex>
#include <string>
#include <vector>

#include "engine/builtin.h"
#include "host/registry.h"
#include "host/shell_operations.h"

/* Every script object of a window shares one record per machine, which
 * holds the handlers. Records hang from a hook, one per window, in a
 * process-wide registry of 17 chains keyed by handle: the hook subclasses
 * the window once, whatever the number of machines wrapping it, and the
 * dispatcher it installs serves the records of the machines on the window's
 * own thread. Records of other threads, and windows of other threads or
 * processes, are wrapped but inert: their handlers would run the machine
 * from a thread that is not its own.
 *
 * The lock guards the chains and the links between hooks and records. It is
 * never held while a message can be sent: a sent message re-enters the
 * dispatcher on the same thread. */

namespace {

enum Handler { ON_QUERY_CLOSE, ON_CLOSE, ON_ENTER, ON_LEAVE, ON_HOVER, HANDLER_COUNT };

constexpr UINT_PTR HOVER_TIMER = 100;
constexpr UINT HOVER_PERIOD = 500;
/* Asks the projector's frame to close. */
constexpr UINT PROJECTOR_CLOSE = 0x8064;
constexpr uintptr_t CHAIN_COUNT = 17;

struct WindowHook;

struct WindowRecord {
  JsVM *vm;
  DWORD thread;              /* the machine's thread */
  WindowHook *hook;          /* null: the record wraps no window */
  /* The handlers are marked through the script objects: once the last one
   * is swept they may be gone, even while a dispatch still holds the
   * record, so they are called only while objects remain. */
  uint32_t objects;
  uint32_t holds;            /* dispatches using the record */
  JsValue handlers[HANDLER_COUNT];
  WindowRecord *next;        /* the next record of its hook */
};

struct WindowHook {
  HWND window;
  DWORD thread;              /* the window's owner when it was wrapped */
  DWORD process;
  WNDPROC previous;          /* what the dispatcher passes messages on to */
  bool subclassed;           /* the dispatcher is in the window's chain of procedures */
  bool serving;              /* events reach the handlers */
  bool inside;               /* the pointer is over the window; timer and capture held */
  bool linked;               /* in the registry; false once the window is destroyed */
  uint32_t dispatches;       /* dispatcher calls in progress */
  WindowRecord *records;
  WindowHook *next;          /* the next hook of its chain */
};

std::mutex registry_lock;
WindowHook *chains[CHAIN_COUNT];

LRESULT CALLBACK dispatcher(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

WindowHook **chain_of(HWND window)
{
  return &chains[(uintptr_t)window % CHAIN_COUNT];
}

WindowHook *find_hook(HWND window)
{
  for (WindowHook *hook = *chain_of(window); hook; hook = hook->next)
    if (hook->window == window)
      return hook;
  return nullptr;
}

/* Takes the hook out of the registry; its records wrap no window from now
 * on, so that a window later given the same handle value gets fresh ones. */
void unlink_hook(WindowHook *hook)
{
  for (WindowHook **link = chain_of(hook->window); *link; link = &(*link)->next)
    if (*link == hook) {
      *link = hook->next;
      break;
    }
  hook->linked = false;
  for (WindowRecord *record = hook->records, *next; record; record = next) {
    next = record->next;
    record->hook = nullptr;
    record->next = nullptr;
  }
  hook->records = nullptr;
}

/* Puts the previous procedure back, but only while the dispatcher is still
 * the window's procedure and only on the window's thread: a window
 * subclassed again after us keeps the dispatcher as a pass-through, since
 * the later procedure passes its messages on to it. */
void restore_procedure(WindowHook *hook)
{
  if (hook->subclassed && GetWindowThreadProcessId(hook->window, nullptr) == GetCurrentThreadId() &&
      (WNDPROC)GetWindowLongPtrA(hook->window, GWLP_WNDPROC) == dispatcher) {
    SetWindowLongPtrA(hook->window, GWLP_WNDPROC, (LONG_PTR)hook->previous);
    hook->subclassed = false;
  }
}

/* Frees a hook that no record and no dispatch uses any more, unless it has
 * to stay as a pass-through. Gives the window whose pointer capture the
 * caller must release once the lock is dropped, or null. */
HWND settle_hook(WindowHook *hook)
{
  if (hook->records || hook->dispatches)
    return nullptr;
  HWND capture = nullptr;
  if (hook->linked) {
    if (hook->inside && hook->thread == GetCurrentThreadId()) {
      KillTimer(hook->window, HOVER_TIMER);
      hook->inside = false;
      capture = hook->window;
    }
    restore_procedure(hook);
    if (hook->subclassed)
      return capture;
    unlink_hook(hook);
  }
  delete hook;
  return capture;
}

void release_capture(HWND window)
{
  if (window && GetCapture() == window)
    ReleaseCapture();
}

/* Frees a record neither objects nor dispatches use (lock held); see
 * settle_hook for the result. */
HWND settle_record(WindowRecord *record)
{
  if (record->objects || record->holds)
    return nullptr;
  WindowHook *hook = record->hook;
  if (hook)
    for (WindowRecord **link = &hook->records; *link; link = &(*link)->next)
      if (*link == record) {
        *link = record->next;
        break;
      }
  delete record;
  return hook ? settle_hook(hook) : nullptr;
}

/* The record of this machine for the window, with one more object:
 * made on first use, when the window is also subclassed if it belongs to
 * this thread. A handle that names no window gives a record wrapping none. */
WindowRecord *wrap(JsVM *vm, HWND window)
{
  WindowRecord *record = new WindowRecord{vm, GetCurrentThreadId(), nullptr, 1, 0, {}, nullptr};
  DWORD process = 0, thread = window ? GetWindowThreadProcessId(window, &process) : 0;
  if (!thread)
    return record;
  WindowHook *fresh = new WindowHook{window, thread, process, nullptr, false, false,
                                     false, true, 0, nullptr, nullptr};
  std::lock_guard<std::mutex> hold(registry_lock);
  WindowHook *hook = find_hook(window);
  /* a window of another thread or process is not watched, so its
   * destruction goes unseen: a new owner means a new window */
  if (hook && !hook->subclassed && (hook->thread != thread || hook->process != process)) {
    unlink_hook(hook);
    settle_hook(hook);
    hook = nullptr;
  }
  if (!hook) {
    hook = fresh;
    fresh = nullptr;
    WindowHook **chain = chain_of(window);
    hook->next = *chain;
    *chain = hook;
    if (thread == GetCurrentThreadId()) {
      hook->previous =
          (WNDPROC)SetWindowLongPtrA(window, GWLP_WNDPROC, (LONG_PTR)dispatcher);
      hook->subclassed = hook->serving = hook->previous != nullptr;
    }
  }
  delete fresh;
  for (WindowRecord *known = hook->records; known; known = known->next)
    if (known->vm == vm) {
      ++known->objects;
      delete record;
      return known;
    }
  record->hook = hook;
  record->next = hook->records;
  hook->records = record;
  return record;
}

/* The window a record wraps while it exists, else null. */
HWND window_of(const WindowRecord *record)
{
  HWND window;
  {
    std::lock_guard<std::mutex> hold(registry_lock);
    window = record->hook ? record->hook->window : nullptr;
  }
  return window && IsWindow(window) ? window : nullptr;
}

/* The records a dispatch serves: those of the machines of this thread,
 * each held for the dispatch so that a handler dropping the last script
 * object leaves it intact until the dispatch ends. */
class HeldRecords {
 public:
  explicit HeldRecords(WindowHook *hook)
  {
    std::lock_guard<std::mutex> hold(registry_lock);
    for (WindowRecord *record = hook->records; record; record = record->next)
      if (record->thread == GetCurrentThreadId()) {
        ++record->holds;
        records_.push_back(record);
      }
  }
  ~HeldRecords()
  {
    for (WindowRecord *record : records_) {
      HWND capture;
      {
        std::lock_guard<std::mutex> hold(registry_lock);
        --record->holds;
        capture = settle_record(record);
      }
      release_capture(capture);
    }
  }
  HeldRecords(const HeldRecords &) = delete;
  HeldRecords &operator=(const HeldRecords &) = delete;

  bool has(Handler which) const
  {
    for (WindowRecord *record : records_)
      if (record->objects && record->handlers[which].tag == VT_FUNCTION)
        return true;
    return false;
  }

  /* Calls that handler of each record that has one, without arguments;
   * false as soon as one answers false (or fails) when `until_refused`. */
  bool call(Handler which, bool until_refused = false) const
  {
    for (WindowRecord *record : records_) {
      JsValue function = record->handlers[which];
      if (!record->objects || function.tag != VT_FUNCTION)
        continue;
      JsValue none[1] = {js_integer(0)};
      int called = js_vm_call_function(record->vm, nullptr, &function, 1, none);
      if (until_refused && !(called && js_to_boolean(&record->vm->result)))
        return false;
    }
    return true;
  }

  bool is_main_window(HWND window) const
  {
    for (WindowRecord *record : records_) {
      const JsShellOperations *operations = js_shell_operations(record->vm);
      if (operations && operations->GetMainWindowHandle &&
          operations->GetMainWindowHandle() == window)
        return true;
    }
    return false;
  }

 private:
  std::vector<WindowRecord *> records_;
};

bool pointer_over(HWND window, POINT point)
{
  RECT rect;
  return GetWindowRect(window, &rect) && PtInRect(&rect, point);
}

void leave(WindowHook *hook, const HeldRecords &held)
{
  release_capture(hook->window);
  KillTimer(hook->window, HOVER_TIMER);
  hook->inside = false;
  held.call(ON_LEAVE);
}

/* While the pointer is over the window the window holds the capture, so it
 * keeps receiving moves after the pointer left it, which is how leaving is
 * noticed. */
void serve_mouse_move(WindowHook *hook, const HeldRecords &held, LPARAM lparam)
{
  if (!held.has(ON_ENTER) && !held.has(ON_LEAVE) && !held.has(ON_HOVER))
    return;
  POINT point = {GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
  ClientToScreen(hook->window, &point);
  if (!pointer_over(hook->window, point)) {
    /* only a pointer that entered leaves: the window's own capture (a drag)
     * also brings moves from outside */
    if (hook->inside)
      leave(hook, held);
    return;
  }
  if (GetCapture() == hook->window)
    return;
  SetCapture(hook->window);
  if (hook->inside)
    return;
  SetTimer(hook->window, HOVER_TIMER, HOVER_PERIOD, nullptr);
  hook->inside = true;
  held.call(ON_ENTER);
}

/* The timer is ours only while the pointer is inside; a timer of the same
 * identifier that the window set itself is left alone. */
void serve_timer(WindowHook *hook, const HeldRecords &held)
{
  if (!hook->inside)
    return;
  POINT cursor;
  if (GetCursorPos(&cursor) && pointer_over(hook->window, cursor))
    held.call(ON_HOVER);
  else
    leave(hook, held);
}

/* true when the close goes on to the window. */
bool serve_close(WindowHook *hook, const HeldRecords &held)
{
  HWND window = hook->window;
  if (!held.call(ON_QUERY_CLOSE, true))
    return false;
  held.call(ON_CLOSE);
  if (!IsWindow(window))
    return false;
  if (!held.is_main_window(window))
    return true;
  /* the frame closes on its own message; the window is no longer served */
  hook->serving = false;
  {
    std::lock_guard<std::mutex> hold(registry_lock);
    restore_procedure(hook);
  }
  PostMessageA(window, PROJECTOR_CLOSE, 0, 0);
  return false;
}

/* true when the message goes on to the previous procedure. */
bool serve(WindowHook *hook, UINT message, WPARAM wparam, LPARAM lparam)
{
  if (message != WM_CLOSE && message != WM_MOUSEMOVE &&
      !(message == WM_TIMER && wparam == HOVER_TIMER))
    return true;
  HeldRecords held(hook);
  switch (message) {
  case WM_CLOSE: return serve_close(hook, held);
  case WM_MOUSEMOVE: serve_mouse_move(hook, held, lparam); break;
  default: serve_timer(hook, held); break;
  }
  return true;
}

/* A message reaching the dispatcher always reaches the previous procedure
 * unless a handler's rule swallows it, whether or not records remain. */
LRESULT CALLBACK dispatcher(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
  WindowHook *hook;
  {
    std::lock_guard<std::mutex> hold(registry_lock);
    hook = find_hook(window);
    if (!hook)
      return DefWindowProcA(window, message, wparam, lparam);
    ++hook->dispatches;
    if (message == WM_NCDESTROY)
      unlink_hook(hook);
  }
  LRESULT result = 0;
  if (!hook->serving || serve(hook, message, wparam, lparam))
    result = CallWindowProcA(hook->previous, window, message, wparam, lparam);
  HWND capture;
  {
    std::lock_guard<std::mutex> hold(registry_lock);
    --hook->dispatches;
    capture = settle_hook(hook);
  }
  release_capture(capture);
  return result;
}

/* Handles travel as 32-bit integers on every build; the system keeps them
 * in 32 bits and sign-extends them on 64-bit Windows. */
HWND handle_from(int32_t value)
{
  return (HWND)(intptr_t)value;
}

int32_t handle_value(HWND window)
{
  return (int32_t)(intptr_t)window;
}

/* The window a routine serves, or null for the class object and for an
 * object whose window is gone. */
HWND served_window(void *data)
{
  return data ? window_of((const WindowRecord *)data) : nullptr;
}

/* The parent a child window is placed in; null for a top-level window
 * (whose owner, if any, is no frame of reference). */
HWND parent_of(HWND window)
{
  HWND parent = GetAncestor(window, GA_PARENT);
  return parent == GetDesktopWindow() ? nullptr : parent;
}

/* The rectangle in the parent's client coordinates, or in screen
 * coordinates for a top-level window. */
RECT placement(HWND window)
{
  RECT rect = {};
  GetWindowRect(window, &rect);
  if (HWND parent = parent_of(window))
    MapWindowPoints(nullptr, parent, (POINT *)&rect, 2);
  return rect;
}

/* Edges are added and subtracted in 64 bits: script integers reach the
 * ends of the 32-bit range. */
int clamp(int64_t value)
{
  return value < INT_MIN ? INT_MIN : value > INT_MAX ? INT_MAX : (int)value;
}

std::string window_text(HWND window)
{
  int length = GetWindowTextLengthA(window);
  std::string text(length > 0 ? (size_t)length + 1 : 1, '\0');
  int got = GetWindowTextA(window, &text[0], (int)text.size());
  text.resize(got > 0 ? (size_t)got : 0);
  return text;
}

/* Integer arguments count only when given as integers. */
bool integer_argument(JsValue *args, int32_t index, int32_t *value)
{
  JsValue *argument = js_argument(args, index);
  if (!argument || argument->tag != VT_INTEGER)
    return false;
  *value = argument->u.integer;
  return true;
}

/* A 32-bit mask: an integer, or a number such as 0x80000000 that only
 * fits unsigned; 0 otherwise. */
uint32_t mask_argument(JsValue *args, int32_t index)
{
  JsValue *argument = js_argument(args, index);
  if (!argument)
    return 0;
  if (argument->tag == VT_INTEGER)
    return (uint32_t)argument->u.integer;
  return argument->tag == VT_FLOAT ? (uint32_t)js_double_to_int32(argument->u.number) : 0;
}

void make_window_array(JsVM *vm, JsValue *result, const std::vector<HWND> &windows)
{
  js_make_array(vm, result, (uint32_t)windows.size());
  for (uint32_t i = 0; i < windows.size(); ++i) {
    JsValue element;
    NewWindowObject(vm, windows[i], &element);
    js_array_put(vm, result, &element, i);
  }
}

BOOL CALLBACK collect_window(HWND window, LPARAM windows)
{
  ((std::vector<HWND> *)windows)->push_back(window);
  return TRUE;
}

enum Method { SHOW, HIDE, CLOSE, BRING_TO_TOP, GET_CHILDREN, MOVE, MODIFY_STYLE, MODIFY_STYLE_EX };

/* The methods that need a live window: on the class object and on an
 * object whose window is gone they do nothing. */
int method(JsVM *vm, JsBuiltinInfo *, void *data, JsValue *result, JsValue *args, int32_t which)
{
  *result = js_undefined();
  HWND window = served_window(data);
  if (!window)
    return 1;
  switch (which) {
  case SHOW: ShowWindow(window, SW_SHOW); break;
  case HIDE: ShowWindow(window, SW_HIDE); break;
  case CLOSE: SendNotifyMessageA(window, WM_CLOSE, 0, 0); break;
  case BRING_TO_TOP: SetForegroundWindow(window); break;
  case GET_CHILDREN: {
    std::vector<HWND> children;
    EnumChildWindows(window, collect_window, (LPARAM)&children);
    make_window_array(vm, result, children);
    break;
  }
  case MOVE: {
    RECT rect = placement(window);
    int32_t edges[4] = {rect.left, rect.top, rect.right, rect.bottom};
    for (int32_t i = 0; i < 4; ++i)
      integer_argument(args, i + 1, &edges[i]);
    MoveWindow(window, edges[0], edges[1], clamp((int64_t)edges[2] - edges[0]),
               clamp((int64_t)edges[3] - edges[1]), TRUE);
    break;
  }
  default: {
    int index = which == MODIFY_STYLE ? GWL_STYLE : GWL_EXSTYLE;
    uint32_t old_style = (uint32_t)GetWindowLongA(window, index);
    uint32_t new_style = (old_style & ~mask_argument(args, 1)) | mask_argument(args, 2);
    if (new_style != old_style) {
      SetWindowLongA(window, index, (LONG)new_style);
      SetWindowPos(window, nullptr, 0, 0, 0, 0,
                   SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED |
                       SWP_SHOWWINDOW);
    }
    break;
  }
  }
  return 1;
}

/* A string argument for the system, or null when it is missing or no
 * string; *given tells whether it was there at all. */
char *optional_text(JsVM *vm, JsValue *args, int32_t index, bool *given)
{
  JsValue *argument = js_argument(args, index);
  *given = argument && argument->tag == VT_STRING;
  return *given ? js_system_text(vm, argument) : nullptr;
}

int find(JsVM *vm, JsBuiltinInfo *, void *, JsValue *result, JsValue *args, int32_t)
{
  bool class_given, name_given;
  char *class_name = optional_text(vm, args, 1, &class_given);
  char *name = optional_text(vm, args, 2, &name_given);
  /* a text holding a zero byte names no window */
  bool usable = (class_name || !class_given) && (name || !name_given);
  NewWindowObject(vm, usable ? FindWindowA(class_name, name) : nullptr, result);
  js_sys_free(class_name);
  js_sys_free(name);
  return 1;
}

struct TitleSearch {
  std::string name;
  std::vector<HWND> found;
};

BOOL CALLBACK collect_titled(HWND window, LPARAM data)
{
  TitleSearch *search = (TitleSearch *)data;
  std::string title = search->name.empty() ? std::string() : window_text(window);
  if (search->name.empty() ||
      CompareStringA(LOCALE_SYSTEM_DEFAULT, NORM_IGNORECASE, title.data(), (int)title.size(),
                     search->name.data(), (int)search->name.size()) == CSTR_EQUAL)
    search->found.push_back(window);
  return TRUE;
}

int get_windows_by_name(JsVM *vm, JsBuiltinInfo *, void *, JsValue *result, JsValue *args,
                        int32_t)
{
  TitleSearch search;
  if (JsValue *name = js_argument(args, 1)) {
    JsValue text;
    js_to_string(vm, name, &text);
    search.name.assign(text.u.string->bytes, text.u.string->length);
  }
  EnumWindows(collect_titled, (LPARAM)&search);
  make_window_array(vm, result, search.found);
  return 1;
}

int create(JsVM *vm, JsBuiltinInfo *, void *, JsValue *result, JsValue *args, int32_t)
{
  *result = js_null();
  const JsShellOperations *operations = js_shell_operations(vm);
  HWND main = operations && operations->GetMainWindowHandle ? operations->GetMainWindowHandle()
                                                            : nullptr;
  JsValue *class_argument = js_argument(args, 1);
  if (!main || !class_argument || class_argument->tag != VT_STRING)
    return 1;
  char *class_name = js_system_text(vm, class_argument);
  HINSTANCE instance = operations->GetInstanceHandle ? operations->GetInstanceHandle() : nullptr;
  HWND window = class_name ? CreateWindowExA(0, class_name, "", WS_CHILD | WS_VISIBLE, 0, 0, 200,
                                             20, main, nullptr, instance, nullptr)
                           : nullptr;
  js_sys_free(class_name);
  if (window)
    NewWindowObject(vm, window, result);
  return 1;
}

enum Property {
  CAPTION, LEFT, TOP, WIDTH, HEIGHT, PARENT, HANDLE, CLASS_NAME, VISIBLE, ENABLE, WINDOW_STATE
};

/* Properties are not handled for an object whose window is gone. */
int get_property(JsVM *vm, JsBuiltinInfo *, void *data, JsValue *value, int32_t which)
{
  HWND window = served_window(data);
  if (!window)
    return 0;
  RECT rect = placement(window);
  switch (which) {
  case CAPTION: {
    std::string text = window_text(window);
    js_make_string(vm, value, text.data(), (uint32_t)text.size());
    break;
  }
  case LEFT: *value = js_integer(rect.left); break;
  case TOP: *value = js_integer(rect.top); break;
  case WIDTH: *value = js_integer(rect.right - rect.left); break;
  case HEIGHT: *value = js_integer(rect.bottom - rect.top); break;
  case PARENT: NewWindowObject(vm, parent_of(window), value); break;
  case HANDLE: *value = js_integer(handle_value(window)); break;
  case CLASS_NAME: {
    char name[256];
    int length = GetClassNameA(window, name, sizeof name);
    js_make_string(vm, value, name, length > 0 ? (uint32_t)length : 0);
    break;
  }
  case VISIBLE: *value = js_boolean(IsWindowVisible(window)); break;
  case ENABLE: *value = js_boolean(IsWindowEnabled(window)); break;
  default:
    js_make_cstring(vm, value, IsIconic(window)   ? "minimized"
                               : IsZoomed(window) ? "maximized"
                                                  : "normal");
    break;
  }
  return 1;
}

/* The show command a windowState text names, 0 for none. */
int show_command(JsVM *vm, const JsValue *value)
{
  static const struct {
    const char *name;
    int command;
  } STATES[] = {
    {"normal", SW_SHOWNORMAL}, {"maximized", SW_SHOWMAXIMIZED}, {"minimized", SW_SHOWMINIMIZED},
  };
  if (value->tag == VT_INTEGER)
    return value->u.integer;
  if (value->tag != VT_STRING)
    return 0;
  char *text = js_system_text(vm, value);
  int command = 0;
  for (const auto &state : STATES)
    if (text && !_stricmp(text, state.name))
      command = state.command;
  js_sys_free(text);
  return command;
}

int set_property(JsVM *vm, JsBuiltinInfo *, void *data, JsValue *value, int32_t which)
{
  HWND window = served_window(data);
  if (!window)
    return 0;
  RECT rect = placement(window);
  int64_t edges[4] = {rect.left, rect.top, rect.right, rect.bottom};
  switch (which) {
  case CAPTION: {
    JsValue text;
    js_to_string(vm, value, &text);
    char *bytes = js_string_to_cstring(vm, &text);
    SetWindowTextA(window, bytes);
    js_sys_free(bytes);
    return 1;
  }
  case PARENT:
    if (value->tag == VT_BUILTIN && js_is_instance_of(vm, value, "Window") && value->u.instance->data)
      SetParent(window, window_of((const WindowRecord *)value->u.instance->data));
    return 1;
  case ENABLE: EnableWindow(window, js_to_boolean(value)); return 1;
  case WINDOW_STATE:
    if (int command = show_command(vm, value))
      ShowWindow(window, command);
    return 1;
  default: break;
  }
  if (value->tag != VT_INTEGER)
    return 1;
  /* left and top move that edge alone; width and height move the far edge */
  switch (which) {
  case LEFT: edges[0] = value->u.integer; break;
  case TOP: edges[1] = value->u.integer; break;
  case WIDTH: edges[2] = edges[0] + value->u.integer; break;
  default: edges[3] = edges[1] + value->u.integer; break;
  }
  SetWindowPos(window, nullptr, clamp(edges[0]), clamp(edges[1]), clamp(edges[2] - edges[0]),
               clamp(edges[3] - edges[1]), SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  return 1;
}

/* Handlers are write-only; other kinds than a function are ignored. */
int get_handler(JsVM *, JsBuiltinInfo *, void *data, JsValue *value, int32_t)
{
  if (!served_window(data))
    return 0;
  *value = js_undefined();
  return 1;
}

int set_handler(JsVM *, JsBuiltinInfo *, void *data, JsValue *value, int32_t which)
{
  if (!served_window(data))
    return 0;
  if (value->tag == VT_FUNCTION)
    ((WindowRecord *)data)->handlers[which] = *value;
  return 1;
}

void construct(JsVM *vm, JsBuiltinInfo *info, JsValue *args, JsValue *result)
{
  int32_t value;
  HWND window = integer_argument(args, 1, &value) ? handle_from(value) : nullptr;
  if (window && IsWindow(window))
    js_bind_instance(vm, result, info, wrap(vm, window));
  else
    *result = js_null();
}

void destroy(JsBuiltinInfo *, void *data)
{
  HWND capture;
  {
    std::lock_guard<std::mutex> hold(registry_lock);
    --((WindowRecord *)data)->objects;
    capture = settle_record((WindowRecord *)data);
  }
  release_capture(capture);
}

void mark(JsBuiltinInfo *, void *data)
{
  if (data)
    for (const JsValue &handler : ((WindowRecord *)data)->handlers)
      js_mark_value(&handler);
}

constexpr uint32_t INSTANCE = JS_MEMBER_INSTANCE;
constexpr uint32_t READ_ONLY = JS_MEMBER_INSTANCE | JS_MEMBER_IGNORE_WRITE;

const JsMember WINDOW_MEMBERS[] = {
  JS_METHOD("show", method, SHOW),
  JS_METHOD("hide", method, HIDE),
  JS_METHOD("close", method, CLOSE),
  JS_METHOD("bringToTop", method, BRING_TO_TOP),
  JS_METHOD("getChildren", method, GET_CHILDREN),
  JS_METHOD("move", method, MOVE),
  JS_METHOD("modifyStyle", method, MODIFY_STYLE),
  JS_METHOD("modifyStyleEx", method, MODIFY_STYLE_EX),
  JS_METHOD("find", find, 0),
  JS_METHOD("create", create, 0),
  JS_METHOD("getWindowsByName", get_windows_by_name, 0),
  JS_PROPERTY("caption", get_property, set_property, CAPTION, INSTANCE),
  JS_PROPERTY("left", get_property, set_property, LEFT, INSTANCE),
  JS_PROPERTY("top", get_property, set_property, TOP, INSTANCE),
  JS_PROPERTY("width", get_property, set_property, WIDTH, INSTANCE),
  JS_PROPERTY("height", get_property, set_property, HEIGHT, INSTANCE),
  JS_PROPERTY("parent", get_property, set_property, PARENT, INSTANCE),
  JS_PROPERTY("handle", get_property, nullptr, HANDLE, READ_ONLY),
  JS_PROPERTY("className", get_property, nullptr, CLASS_NAME, READ_ONLY),
  JS_PROPERTY("visible", get_property, nullptr, VISIBLE, READ_ONLY),
  JS_PROPERTY("enable", get_property, set_property, ENABLE, INSTANCE),
  JS_PROPERTY("windowState", get_property, set_property, WINDOW_STATE, INSTANCE),
  JS_PROPERTY("onQueryClose", get_handler, set_handler, ON_QUERY_CLOSE, INSTANCE),
  JS_PROPERTY("onClose", get_handler, set_handler, ON_CLOSE, INSTANCE),
  JS_PROPERTY("onEnter", get_handler, set_handler, ON_ENTER, INSTANCE),
  JS_PROPERTY("onLeave", get_handler, set_handler, ON_LEAVE, INSTANCE),
  JS_PROPERTY("onHover", get_handler, set_handler, ON_HOVER, INSTANCE),
  JS_METHOD("toString", js_member_object_text, 0),
};

const JsClassDefinition WINDOW_CLASS = {
  "Window", JS_CLASS_CALL_CONSTRUCTS, 0, JS_MEMBERS(WINDOW_MEMBERS),
  nullptr, construct, destroy, mark,
  nullptr, nullptr,
  0, nullptr, nullptr,
};

}  // namespace

void NewWindowObject(JsVM *vm, HWND window, JsValue *target)
{
  JsValue window_class;
  js_get_global(vm, "Window", &window_class);
  if (window_class.tag != VT_BUILTIN ||
      js_class_definition(window_class.u.instance->info) != &WINDOW_CLASS) {
    *target = js_null();
    return;
  }
  js_bind_instance(vm, target, window_class.u.instance->info, wrap(vm, window));
}

void js_register_window(JsVM *vm)
{
  js_define_class(vm, &WINDOW_CLASS);
}
