/*
 * Exposes shell link files as the script class Shortcut and Internet shortcut files as
 * URLShortcut, built on the routines of host/shell_ole.h. It also converts link hot keys to and
 * from texts such as "CTRL+ALT+F5". Each constructor opens the object for the path in its first
 * argument and binds it as the instance's data, or gives null when that fails. The destroy hook
 * releases the object when the instance goes away. All properties of a class share one getter and
 * one setter, chosen by the row number in the member table, and changes stay in memory until save
 * writes the file.
 */
#include "host/shortcut.h"

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include "engine/builtin.h"
#include "host/registry.h"
#include "host/shell_ole.h"

// Bits of the hot key's high byte, matching the modifier codes documented in shortcut.h.
enum { SHIFT = 1, CONTROL = 2, ALT = 4, EXTENDED = 8 };

/* Named keys of hot-key texts; any other part names the key of its first
 * character. */
struct NamedKey {
  const char *name;
  uint8_t code;
  // 1 when a hot key on this key carries the EXTENDED bit in its high byte.
  uint8_t extended;
};
// A name must match a whole part, ignoring case. "F5" and "f5" both match, but "f5x" falls back to
// its first character, 'F'.
static const NamedKey NAMED_KEYS[] = {
  {"ins", VK_INSERT, 1}, {"home", VK_HOME, 1}, {"end", VK_END, 1},
  {"num 0", VK_NUMPAD0, 0}, {"num 1", VK_NUMPAD1, 0}, {"num 2", VK_NUMPAD2, 0},
  {"num 3", VK_NUMPAD3, 0}, {"num 4", VK_NUMPAD4, 0}, {"num 5", VK_NUMPAD5, 0},
  {"num 6", VK_NUMPAD6, 0}, {"num 7", VK_NUMPAD7, 0}, {"num 8", VK_NUMPAD8, 0},
  {"num 9", VK_NUMPAD9, 0}, {"f1", VK_F1, 0}, {"f2", VK_F2, 0}, {"f3", VK_F3, 0},
  {"f4", VK_F4, 0}, {"f5", VK_F5, 0}, {"f6", VK_F6, 0}, {"f7", VK_F7, 0}, {"f8", VK_F8, 0},
  {"f9", VK_F9, 0}, {"f10", VK_F10, 0}, {"f11", VK_F11, 0}, {"f12", VK_F12, 0},
};

static int same_text(const char *part, size_t length, const char *name)
{
  // The length is compared first so a prefix does not match: the part "f1" never matches the name
  // "f10".
  return strlen(name) == length && _strnicmp(part, name, length) == 0;
}

uint16_t js_hot_key_from_text(const char *text)
{
  unsigned modifiers = 0, key = 0, extended = 0;
  // Walks the "+"-separated parts. Modifiers accumulate, and each other non-empty part replaces
  // the key, so the last key part wins. For "Ctrl+Alt+F5": CONTROL (2), then ALT (4), then VK_F5
  // (0x74), which gives (6 << 8) | 0x74 = 0x0674. Empty parts, as in "ctrl++", are skipped.
  for (const char *part = text;; ++part) {
    const char *end = strchr(part, '+');
    size_t length = end ? (size_t)(end - part) : strlen(part);
    if (same_text(part, length, "ctrl"))
      modifiers |= CONTROL;
    else if (same_text(part, length, "shift"))
      modifiers |= SHIFT;
    else if (same_text(part, length, "alt"))
      modifiers |= ALT;
    else if (length) {
      // A part that names no table key uses its uppercased first character as the virtual key
      // code, which fits letters and digits: "ctrl+q" gives 'Q' (0x51).
      key = (unsigned char)toupper((unsigned char)part[0]);
      extended = 0;
      for (const NamedKey &named : NAMED_KEYS)
        if (same_text(part, length, named.name)) {
          key = named.code;
          extended = named.extended ? EXTENDED : 0;
        }
    }
    if (!end)
      break;
    // part moves onto the '+', and the loop's ++part steps past it.
    part = end;
  }
  // A key with no modifier, or modifiers with no key, give 0; the setter then leaves the link's
  // hot key unchanged.
  if (!key || !modifiers)
    return 0;
  return (uint16_t)(((modifiers | extended) << 8) | key);
}

void js_hot_key_text(uint16_t hot_key, char *text, size_t size)
{
  if (!hot_key) {
    snprintf(text, size, "None");
    return;
  }
  // The high byte may also hold EXTENDED, which only affects how the key's name is looked up.
  unsigned modifiers = hot_key >> 8, key = hot_key & 0xFF;
  static const struct { unsigned flag; const char *name; } ORDER[] = {
    {CONTROL, "CTRL"}, {SHIFT, "SHIFT"}, {ALT, "ALT"},
  };
  size_t used = 0;
  text[0] = 0;
  for (const auto &modifier : ORDER)
    if (modifiers & modifier.flag)
      used += (size_t)snprintf(text + used, size - used, "%s%s", used ? "+" : "", modifier.name);
  if (key && used + 1 < size) {
    char name[129] = "";
    // GetKeyNameTextA takes a key-message parameter: the scan code, mapped from the virtual key,
    // in bits 16 to 23 and the extended flag in bit 24. VK_F5 gives "F5", so 0x0674 reads
    // "CTRL+ALT+F5".
    LONG parameter = (LONG)(MapVirtualKeyA(key, MAPVK_VK_TO_VSC) << 16);
    if (modifiers & EXTENDED)
      parameter |= 1L << 24;
    GetKeyNameTextA(parameter, name, 128);
    snprintf(text + used, size - used, "%s%s", used ? "+" : "", name);
  }
}

/* A text the link gave, as the result; a text it could not give leaves the
 * result undefined. */
static void give_text(JsVM *vm, JsValue *result, char *text)
{
  // Takes ownership of text and frees it in every case; a null text leaves the result the caller
  // set.
  if (text)
    js_make_cstring(vm, result, text);
  free(text);
}

/* --- Shortcut ------------------------------------------------------------ */

enum LinkProperty {
  // The first four values equal the text numbers of shell_ole.h, so the default branches of
  // get_link and set_link can pass them on as JsShellLinkText; the other properties are numbered
  // after them.
  ARGUMENTS = JS_LINK_ARGUMENTS, DESCRIPTION = JS_LINK_DESCRIPTION, TARGET_PATH = JS_LINK_TARGET,
  WORKING_DIRECTORY = JS_LINK_WORKING_DIRECTORY, FULL_NAME, HOT_KEY, ICON_LOCATION, WINDOW_STYLE
};

static int get_link(JsVM *vm, JsBuiltinInfo *, void *data, JsValue *value, int32_t which)
{
  JsShellLink *link = (JsShellLink *)data;
  *value = js_undefined();
  switch (which) {
  // The path given to the constructor, not the link's target.
  case FULL_NAME: js_make_cstring(vm, value, js_shell_link_path(link)); break;
  case HOT_KEY: {
    char text[160];
    js_hot_key_text(js_shell_link_hot_key(link), text, sizeof text);
    js_make_cstring(vm, value, text);
    break;
  }
  case ICON_LOCATION: {
    char *file = js_shell_link_text(link, JS_LINK_ICON_FILE);
    if (file) {
      // Sixteen spare bytes hold the comma, the decimal index and the terminator, as in
      // "shell32.dll,3".
      size_t size = strlen(file) + 16;
      char *text = (char *)malloc(size);
      if (text)
        snprintf(text, size, "%s,%d", file, js_shell_link_icon_index(link));
      give_text(vm, value, text);
    }
    free(file);
    break;
  }
  // 0 when the link gives no show command.
  case WINDOW_STYLE: *value = js_integer(js_shell_link_show_command(link)); break;
  default: give_text(vm, value, js_shell_link_text(link, (JsShellLinkText)which)); break;
  }
  return 1;
}

static int set_link(JsVM *vm, JsBuiltinInfo *, void *data, JsValue *value, int32_t which)
{
  JsShellLink *link = (JsShellLink *)data;
  if (which == WINDOW_STYLE) {
    // Only an integer is applied; any other kind of value is ignored without an error.
    if (value->tag == VT_INTEGER)
      js_shell_link_set_show_command(link, value->u.integer);
    return 1;
  }
  char *text = js_converted_system_text(vm, value);
  // A value that yields no text changes nothing.
  if (!text)
    return 1;
  if (which == HOT_KEY) {
    // A text naming no key together with a modifier gives 0, and the link keeps its hot key.
    if (uint16_t hot_key = js_hot_key_from_text(text))
      js_shell_link_set_hot_key(link, hot_key);
  } else if (which == ICON_LOCATION) {
    // Splitting at the last comma lets a path contain commas: "C:\a,b\icon.dll,2" gives the file
    // "C:\a,b\icon.dll" and index 2. With no comma the index is 0, and a non-numeric tail also
    // gives 0 through atoi.
    char *comma = strrchr(text, ',');
    int index = 0;
    if (comma) {
      *comma = 0;
      index = atoi(comma + 1);
    }
    js_shell_link_set_icon(link, text, index);
  } else {
    js_shell_link_set_text(link, (JsShellLinkText)which, text);
  }
  js_sys_free(text);
  return 1;
}

static int save_link(JsVM *, JsBuiltinInfo *, void *data, JsValue *result, JsValue *, int32_t)
{
  *result = js_undefined();
  // Writes to the path given to the constructor.
  js_shell_link_save((JsShellLink *)data);
  return 1;
}

static void destroy_link(JsBuiltinInfo *, void *data)
{
  js_shell_link_release((JsShellLink *)data);
}

static void construct_link(JsVM *vm, JsBuiltinInfo *info, JsValue *args, JsValue *result)
{
  // When the first argument yields no path text, or the link object cannot be created, the result
  // is null instead of an instance.
  char *path = js_system_text(vm, js_argument(args, 1));
  JsShellLink *link = path ? js_shell_link_open(path) : nullptr;
  // The path is freed at once because the link keeps its own copy.
  js_sys_free(path);
  if (link)
    js_bind_instance(vm, result, info, link);
  else
    *result = js_null();
}

static const JsMember SHORTCUT_MEMBERS[] = {
  JS_INSTANCE_METHOD("save", save_link, 0),
  JS_PROPERTY("arguments", get_link, set_link, ARGUMENTS, JS_MEMBER_INSTANCE),
  JS_PROPERTY("description", get_link, set_link, DESCRIPTION, JS_MEMBER_INSTANCE),
  JS_PROPERTY("fullName", get_link, nullptr, FULL_NAME,
              JS_MEMBER_INSTANCE | JS_MEMBER_IGNORE_WRITE),
  JS_PROPERTY("hotKey", get_link, set_link, HOT_KEY, JS_MEMBER_INSTANCE),
  JS_PROPERTY("iconLocation", get_link, set_link, ICON_LOCATION, JS_MEMBER_INSTANCE),
  JS_PROPERTY("targetPath", get_link, set_link, TARGET_PATH, JS_MEMBER_INSTANCE),
  JS_PROPERTY("windowStyle", get_link, set_link, WINDOW_STYLE, JS_MEMBER_INSTANCE),
  JS_PROPERTY("workingDirectory", get_link, set_link, WORKING_DIRECTORY, JS_MEMBER_INSTANCE),
  JS_METHOD("toString", js_member_object_text, 0),
};

// The constructor binds each opened link to one instance, and destroy_link releases it when that
// instance is destroyed.
static const JsClassDefinition SHORTCUT_CLASS = {
  "Shortcut", 0, 0, JS_MEMBERS(SHORTCUT_MEMBERS), nullptr, construct_link, destroy_link,
  nullptr, nullptr, nullptr, 0, nullptr, nullptr,
};

void js_register_shortcut(JsVM *vm)
{
  js_define_class(vm, &SHORTCUT_CLASS);
}

/* --- URLShortcut --------------------------------------------------------- */

static int get_url(JsVM *vm, JsBuiltinInfo *, void *data, JsValue *value, int32_t)
{
  *value = js_undefined();
  // The property reads as undefined when the shortcut gives no URL.
  give_text(vm, value, js_internet_shortcut_url((JsInternetShortcut *)data));
  return 1;
}

static int set_url(JsVM *vm, JsBuiltinInfo *, void *data, JsValue *value, int32_t)
{
  // Only a value that yields a text sets the URL; any other value is ignored.
  if (char *text = js_converted_system_text(vm, value)) {
    js_internet_shortcut_set_url((JsInternetShortcut *)data, text);
    js_sys_free(text);
  }
  return 1;
}

static int save_url(JsVM *, JsBuiltinInfo *, void *data, JsValue *result, JsValue *, int32_t)
{
  *result = js_undefined();
  // Writes to the path given to the constructor.
  js_internet_shortcut_save((JsInternetShortcut *)data);
  return 1;
}

static void destroy_url(JsBuiltinInfo *, void *data)
{
  js_internet_shortcut_release((JsInternetShortcut *)data);
}

static void construct_url(JsVM *vm, JsBuiltinInfo *info, JsValue *args, JsValue *result)
{
  char *path = js_system_text(vm, js_argument(args, 1));
  // As with Shortcut, a missing path text or a failed open gives null, and the path copy is freed
  // either way.
  JsInternetShortcut *shortcut = path ? js_internet_shortcut_open(path) : nullptr;
  js_sys_free(path);
  if (shortcut)
    js_bind_instance(vm, result, info, shortcut);
  else
    *result = js_null();
}

static const JsMember URL_SHORTCUT_MEMBERS[] = {
  JS_INSTANCE_METHOD("save", save_url, 0),
  JS_PROPERTY("url", get_url, set_url, 0, JS_MEMBER_INSTANCE),
  JS_METHOD("toString", js_member_object_text, 0),
};

static const JsClassDefinition URL_SHORTCUT_CLASS = {
  "URLShortcut", 0, 0, JS_MEMBERS(URL_SHORTCUT_MEMBERS), nullptr, construct_url, destroy_url,
  nullptr, nullptr, nullptr, 0, nullptr, nullptr,
};

void js_register_url_shortcut(JsVM *vm)
{
  js_define_class(vm, &URL_SHORTCUT_CLASS);
}
