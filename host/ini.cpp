#include "host/ini.h"

#include <string.h>
#include <windows.h>

#include "engine/builtin.h"
#include "host/registry.h"

/* Row magic of the methods, and the number of leading text arguments each
 * one takes. */
enum IniName {
  GET_INT, GET_STRING, GET_SECTION, GET_SECTION_NAMES, WRITE_STRING, WRITE_SECTION, DELETE_KEY,
  DELETE_SECTION
};
static const int32_t TEXT_ARGUMENTS[] = {2, 2, 1, 0, 3, 1, 2, 1};

enum { BUFFER_STEP = 1024 };

/* Calls read(buffer, size) with a buffer that grows by BUFFER_STEP bytes
 * while the count it returns reaches the buffer size less `slack`, the
 * mark of a result the system had to cut. */
template <typename Read>
static char *read_growing(JsVM *vm, DWORD slack, DWORD *count, Read read)
{
  DWORD size = BUFFER_STEP;
  char *buffer = (char *)js_sys_alloc(vm, size);
  while ((*count = read(buffer, size)) >= size - slack) {
    size += BUFFER_STEP;
    buffer = (char *)js_sys_realloc(vm, buffer, size);
  }
  return buffer;
}

/* A line break in a section, key, value or entry would add lines or
 * sections to the file, which would then read back as something else. */
static int breaks_lines(const char *bytes, size_t length)
{
  return memchr(bytes, '\r', length) || memchr(bytes, '\n', length);
}

static void write_section(JsVM *vm, const char *path, const char *section, const JsValue *entries)
{
  uint8_t *bytes;
  uint32_t size;
  if (!entries || entries->tag != VT_ARRAY || !js_encode_value_data(vm, entries, &bytes, &size))
    return;
  /* the two zero bytes behind the encoded entries end the list whatever
   * its last entry ends with, so the system never reads past it */
  if (!breaks_lines((const char *)bytes, size))
    WritePrivateProfileSectionA(section, (const char *)bytes, path);
  js_sys_free(bytes);
}

/* Every method answers undefined unless it reads something; given fewer
 * texts than it takes, or values of another kind, it does nothing. */
static int method(JsVM *vm, JsBuiltinInfo *, void *data, JsValue *result, JsValue *args,
                  int32_t index)
{
  const char *path = (const char *)data;
  *result = js_undefined();
  int32_t wanted = TEXT_ARGUMENTS[index];
  if (index == DELETE_SECTION && js_argument_count(args) != 1)
    return 1;
  char *texts[3] = {};
  int usable = 1;
  for (int32_t i = 0; i < wanted; ++i)
    usable = (texts[i] = js_system_text(vm, js_argument(args, i + 1))) && usable;
  int writes = index >= WRITE_STRING;
  for (int32_t i = 0; i < wanted && usable && writes; ++i)
    usable = !breaks_lines(texts[i], strlen(texts[i]));
  if (usable) {
    const char *section = texts[0], *key = texts[1];
    DWORD count = 0;
    char *buffer = nullptr;
    switch (index) {
    case GET_INT:
      *result = js_integer((int32_t)GetPrivateProfileIntA(section, key, 0, path));
      break;
    case GET_STRING:
      buffer = read_growing(vm, 1, &count, [&](char *out, DWORD size) {
        return GetPrivateProfileStringA(section, key, "key not found", out, size, path);
      });
      js_make_string(vm, result, buffer, count);
      break;
    case GET_SECTION:
      buffer = read_growing(vm, 2, &count, [&](char *out, DWORD size) {
        return GetPrivateProfileSectionA(section, out, size, path);
      });
      js_zero_list_array(vm, buffer, count, result);
      break;
    case GET_SECTION_NAMES:
      buffer = read_growing(vm, 2, &count, [&](char *out, DWORD size) {
        return GetPrivateProfileSectionNamesA(out, size, path);
      });
      js_zero_list_array(vm, buffer, count, result);
      break;
    case WRITE_STRING: WritePrivateProfileStringA(section, key, texts[2], path); break;
    case WRITE_SECTION: write_section(vm, path, section, js_argument(args, 2)); break;
    case DELETE_KEY: WritePrivateProfileStringA(section, key, nullptr, path); break;
    default: WritePrivateProfileSectionA(section, nullptr, path); break;
    }
    js_sys_free(buffer);
  }
  for (char *text : texts)
    js_sys_free(text);
  return 1;
}

static int to_string(JsVM *vm, JsBuiltinInfo *, void *, JsValue *result, JsValue *, int32_t)
{
  js_object_text(vm, result, "INI");
  return 1;
}

static void destroy(JsBuiltinInfo *, void *data)
{
  js_sys_free(data);
}

/* The path goes to the profile functions unchanged: a bare name is the
 * file of that name where the system keeps its own (the Windows
 * directory). */
static void construct(JsVM *vm, JsBuiltinInfo *info, JsValue *args, JsValue *result)
{
  char *path = js_system_text(vm, js_argument(args, 1));
  if (path)
    js_bind_instance(vm, result, info, path);
  else
    *result = js_null();
}

static const JsMember INI_MEMBERS[] = {
  JS_INSTANCE_METHOD("getInt", method, GET_INT),
  JS_INSTANCE_METHOD("getString", method, GET_STRING),
  JS_INSTANCE_METHOD("getSection", method, GET_SECTION),
  JS_INSTANCE_METHOD("getSectionNames", method, GET_SECTION_NAMES),
  JS_INSTANCE_METHOD("writeString", method, WRITE_STRING),
  JS_INSTANCE_METHOD("writeSection", method, WRITE_SECTION),
  JS_INSTANCE_METHOD("deleteKey", method, DELETE_KEY),
  JS_INSTANCE_METHOD("deleteSection", method, DELETE_SECTION),
  JS_METHOD("toString", to_string, 0),
};

static const JsClassDefinition INI_CLASS = {
  "Ini", 0, 0, JS_MEMBERS(INI_MEMBERS), nullptr, construct, destroy,
  nullptr, nullptr, nullptr, 0, nullptr, nullptr,
};

void js_register_ini(JsVM *vm)
{
  js_define_class(vm, &INI_CLASS);
}
