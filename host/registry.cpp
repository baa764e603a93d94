#include "host/registry.h"

#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include "engine/builtin.h"
#include "library/date.h"

/* ---- The value data encoding ------------------------------------------- */

/* Bytes of one integer, float or string; 0 for the kinds that encode to
 * nothing. */
static uint32_t scalar_size(const JsValue *value)
{
  switch (value->tag) {
  case VT_INTEGER: return 4;
  case VT_FLOAT: return 8;
  case VT_STRING: return value->u.string->length + 1;
  default: return 0;
  }
}

static uint8_t *put_scalar(uint8_t *out, const JsValue *value)
{
  uint64_t bits = 0;
  uint32_t count = 0;
  if (value->tag == VT_INTEGER) {
    bits = (uint32_t)value->u.integer;
    count = 4;
  } else if (value->tag == VT_FLOAT) {
    memcpy(&bits, &value->u.number, sizeof bits);
    count = 8;
  } else if (value->tag == VT_STRING) {
    memcpy(out, value->u.string->bytes, value->u.string->length);
    return out + value->u.string->length + 1; /* the zero is already there */
  }
  for (uint32_t i = 0; i < count; ++i)
    *out++ = (uint8_t)(bits >> (8 * i));
  return out;
}

static int compare_entries(const void *a, const void *b)
{
  uint32_t x = (*(JsArrayEntry *const *)a)->index, y = (*(JsArrayEntry *const *)b)->index;
  return x < y ? -1 : x > y;
}

/* The present elements of an array in index order: holes cost nothing, so a
 * huge sparse array costs only its elements. System memory, caller frees. */
static JsArrayEntry **elements_in_order(JsVM *vm, const JsArray *array, uint32_t *count)
{
  uint32_t n = 0;
  for (uint32_t chain = 0; array->elements && chain < js_array_chain_count(array); ++chain)
    for (JsArrayEntry *entry = array->elements[chain]; entry; entry = entry->next)
      ++n;
  JsArrayEntry **entries = (JsArrayEntry **)js_sys_alloc(vm, (n ? n : 1) * sizeof *entries);
  n = 0;
  for (uint32_t chain = 0; array->elements && chain < js_array_chain_count(array); ++chain)
    for (JsArrayEntry *entry = array->elements[chain]; entry; entry = entry->next)
      entries[n++] = entry;
  qsort(entries, n, sizeof *entries, compare_entries);
  *count = n;
  return entries;
}

int js_encode_value_data(JsVM *vm, const JsValue *value, uint8_t **bytes, uint32_t *size)
{
  if (value->tag == VT_ARRAY) {
    uint32_t count;
    JsArrayEntry **entries = elements_in_order(vm, value->u.array, &count);
    /* one string may fill many elements: the sum can pass 32 bits */
    uint64_t total = 0;
    for (uint32_t i = 0; i < count; ++i)
      total += scalar_size(entries[i]->value);
    if (total > UINT32_MAX - 2) {
      js_sys_free(entries);
      js_vm_raise_error(vm, "Out of memory");
    }
    uint8_t *out = (uint8_t *)js_sys_zalloc(vm, (size_t)total + 2);
    uint8_t *end = out;
    for (uint32_t i = 0; i < count; ++i)
      end = put_scalar(end, entries[i]->value);
    js_sys_free(entries);
    *bytes = out;
    *size = (uint32_t)total;
    return 1;
  }
  uint32_t total = scalar_size(value);
  if (!total)
    return 0;
  *bytes = (uint8_t *)js_sys_zalloc(vm, (size_t)total + 2);
  put_scalar(*bytes, value);
  *size = total;
  return 1;
}

char *js_system_text(JsVM *vm, const JsValue *value)
{
  if (!value || value->tag != VT_STRING ||
      memchr(value->u.string->bytes, 0, value->u.string->length))
    return nullptr;
  return js_sys_strndup(vm, value->u.string->bytes, value->u.string->length);
}

char *js_converted_system_text(JsVM *vm, const JsValue *value)
{
  JsValue text;
  js_to_string(vm, value, &text);
  return js_system_text(vm, &text);
}

/* ---- RegValue ---------------------------------------------------------- */

/* The data always has two zero bytes behind its `size` bytes, so that it
 * can take a multi-string terminator in place and no scan for a zero byte
 * runs past it. */
struct RegValueData {
  char *name; /* null: the key's default value */
  uint32_t name_length;
  uint32_t type;
  uint8_t *data; /* null when there is none */
  uint32_t size;
};

enum RegValueName { NAME, TYPE, DATA };

static void free_value(RegValueData *value)
{
  js_sys_free(value->name);
  js_sys_free(value->data);
  js_sys_free(value);
}

uint32_t js_zero_list_array(JsVM *vm, const char *list, uint32_t size, JsValue *out)
{
  js_make_array(vm, out, 0);
  uint32_t at = 0, count = 0;
  while (at < size && list[at]) {
    const char *zero = (const char *)memchr(list + at, 0, size - at);
    uint32_t length = zero ? (uint32_t)(zero - (list + at)) : size - at;
    JsValue piece;
    js_make_string(vm, &piece, list + at, length);
    js_array_put(vm, out, &piece, count++);
    at += length + 1;
  }
  return count;
}

static void data_by_type(JsVM *vm, const RegValueData *value, JsValue *out)
{
  *out = js_undefined();
  const uint8_t *bytes = value->data;
  uint32_t size = value->size;
  switch (value->type) {
  case REG_NONE:
  case REG_BINARY:
  case REG_LINK:
    if (size)
      js_make_string(vm, out, (const char *)bytes, size);
    break;
  case REG_SZ:
  case REG_EXPAND_SZ:
  case REG_RESOURCE_LIST:
    if (size) {
      const uint8_t *zero = (const uint8_t *)memchr(bytes, 0, size);
      js_make_string(vm, out, (const char *)bytes, zero ? (uint32_t)(zero - bytes) : size);
    }
    break;
  case REG_DWORD:
  case REG_DWORD_BIG_ENDIAN:
    if (size >= 4)
      *out = js_integer((int32_t)((uint32_t)bytes[0] | (uint32_t)bytes[1] << 8 |
                                  (uint32_t)bytes[2] << 16 | (uint32_t)bytes[3] << 24));
    break;
  case REG_MULTI_SZ:
    if (!js_zero_list_array(vm, (const char *)bytes, size, out))
      *out = js_undefined();
    break;
  default: break;
  }
}

static int get_value_member(JsVM *vm, JsBuiltinInfo *, void *data, JsValue *out, int32_t member)
{
  const RegValueData *value = (const RegValueData *)data;
  switch (member) {
  case NAME:
    if (value->name)
      js_make_string(vm, out, value->name, value->name_length);
    else
      *out = js_undefined();
    break;
  case TYPE: *out = js_integer((int32_t)value->type); break;
  default: data_by_type(vm, value, out); break;
  }
  return 1;
}

/* Values of another kind than the member takes are ignored. */
static int set_value_member(JsVM *vm, JsBuiltinInfo *, void *data, JsValue *in, int32_t member)
{
  RegValueData *value = (RegValueData *)data;
  uint8_t *bytes;
  uint32_t size;
  if (member == NAME && in->tag == VT_STRING) {
    char *name = js_sys_strndup(vm, in->u.string->bytes, in->u.string->length);
    js_sys_free(value->name);
    value->name = name;
    value->name_length = in->u.string->length;
  } else if (member == TYPE && in->tag == VT_INTEGER) {
    value->type = (uint32_t)in->u.integer;
  } else if (member == DATA && js_encode_value_data(vm, in, &bytes, &size)) {
    js_sys_free(value->data);
    value->data = bytes;
    value->size = size;
  }
  return 1;
}

static void destroy_value(JsBuiltinInfo *, void *data)
{
  free_value((RegValueData *)data);
}

/* A new value has no name, the type REG_SZ and no data. */
static void construct_value(JsVM *vm, JsBuiltinInfo *info, JsValue *, JsValue *result)
{
  RegValueData *value = (RegValueData *)js_sys_zalloc(vm, sizeof(RegValueData));
  value->type = REG_SZ;
  js_bind_instance(vm, result, info, value);
}

static const JsMember REG_VALUE_MEMBERS[] = {
  JS_PROPERTY("name", get_value_member, set_value_member, NAME, JS_MEMBER_INSTANCE),
  JS_PROPERTY("type", get_value_member, set_value_member, TYPE, JS_MEMBER_INSTANCE),
  JS_PROPERTY("data", get_value_member, set_value_member, DATA, JS_MEMBER_INSTANCE),
  JS_METHOD("toString", js_member_object_text, 0),
};

static const JsClassDefinition REG_VALUE_CLASS = {
  "RegValue", 0, 0, JS_MEMBERS(REG_VALUE_MEMBERS), nullptr, construct_value, destroy_value,
  nullptr, nullptr, nullptr, 0, nullptr, nullptr,
};

void js_register_reg_value(JsVM *vm)
{
  js_define_class(vm, &REG_VALUE_CLASS);
}

static int is_reg_value_class(const JsBuiltinInfo *info)
{
  return info && js_class_definition(info) == &REG_VALUE_CLASS;
}

/* The RegValue data behind a value, or null when it is none. */
static RegValueData *reg_value_of(const JsValue *value)
{
  return value && value->tag == VT_BUILTIN && is_reg_value_class(value->u.instance->info)
             ? (RegValueData *)value->u.instance->data
             : nullptr;
}

/* A RegValue made from what a key holds; it takes over `value`. The class
 * is the one bound to the global RegValue: when a script rebound that
 * name, there is none to make and the result is null. */
static void bind_value(JsVM *vm, RegValueData *value, JsValue *result)
{
  JsValue class_object;
  js_get_global(vm, "RegValue", &class_object);
  if (class_object.tag != VT_BUILTIN || !is_reg_value_class(class_object.u.instance->info)) {
    free_value(value);
    *result = js_null();
    return;
  }
  js_bind_instance(vm, result, class_object.u.instance->info, value);
}

static RegValueData *new_value(JsVM *vm, const char *name, uint32_t name_length, uint32_t type,
                               uint8_t *data, uint32_t size)
{
  RegValueData *value = (RegValueData *)js_sys_zalloc(vm, sizeof(RegValueData));
  if (name) {
    value->name = js_sys_strndup(vm, name, name_length);
    value->name_length = name_length;
  }
  value->type = type;
  value->data = data;
  value->size = size;
  return value;
}

/* ---- RegKey ------------------------------------------------------------ */

struct RegKeyData {
  HKEY key; /* owned: closed with the instance */
  int32_t new_created;
};

enum RegKeyName {
  CREATE, OPEN, DELETE_KEY, DELETE_VALUE, GET_SUBKEY_NAMES, GET_VALUES, GET_VALUE, WRITE, CLONE,
  CLASS_NAME, NEW_CREATED, LAST_WRITE_TIME
};

static const struct {
  const char *name;
  HKEY key;
} ROOTS[] = {
  {"HKCR", HKEY_CLASSES_ROOT}, {"HKCU", HKEY_CURRENT_USER},      {"HKLM", HKEY_LOCAL_MACHINE},
  {"HKU", HKEY_USERS},         {"HKPD", HKEY_PERFORMANCE_DATA}, {"HKCC", HKEY_CURRENT_CONFIG},
  {"HKDD", HKEY_DYN_DATA},
};

/* The access of `create`, by index. */
static const REGSAM CREATE_ACCESS[] = {
  KEY_ALL_ACCESS, KEY_CREATE_LINK, KEY_CREATE_SUB_KEY, KEY_ENUMERATE_SUB_KEYS, KEY_EXECUTE,
  KEY_NOTIFY,     KEY_QUERY_VALUE, KEY_READ,           KEY_SET_VALUE,          KEY_WRITE,
};

void js_system_error_text(JsVM *vm, uint32_t code)
{
  if (!FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                      (DWORD)code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), vm->error,
                      sizeof vm->error, nullptr))
    vm->error[0] = 0;
}

/* A failed registry call leaves the system's text for its code in the
 * error text. 1 on success. */
static int succeeded(JsVM *vm, LONG status)
{
  if (status == ERROR_SUCCESS)
    return 1;
  js_system_error_text(vm, (uint32_t)status);
  return 0;
}

/* A key path split into its base key and sub-key path. */
struct KeyPath {
  char *text; /* the whole path, system memory */
  HKEY base;
  const char *sub_key;
};

/* A root name before the first backslash makes that root the base and the
 * rest (maybe empty: the root itself) the sub-key path; any other text is
 * relative to `key`, which the class object (null) does not have. 0 when
 * the argument is no usable text or nothing gives the base. */
static int resolve_path(JsVM *vm, const JsValue *argument, HKEY key, KeyPath *path)
{
  path->text = js_system_text(vm, argument);
  if (!path->text)
    return 0;
  const char *backslash = strchr(path->text, '\\');
  size_t prefix = backslash ? (size_t)(backslash - path->text) : 0;
  for (const auto &root : ROOTS) {
    if (backslash && strlen(root.name) == prefix && _strnicmp(root.name, path->text, prefix) == 0) {
      path->base = root.key;
      path->sub_key = backslash + 1;
      return 1;
    }
  }
  if (!key) {
    js_sys_free(path->text);
    return 0;
  }
  path->base = key;
  path->sub_key = path->text;
  return 1;
}

static void bind_key(JsVM *vm, JsBuiltinInfo *info, JsValue *result, HKEY key, int new_created)
{
  RegKeyData *data = (RegKeyData *)js_sys_alloc(vm, sizeof(RegKeyData));
  data->key = key;
  data->new_created = new_created;
  js_bind_instance(vm, result, info, data);
}

static REGSAM create_access(const JsValue *index)
{
  if (index && index->tag == VT_INTEGER && index->u.integer >= 0 &&
      index->u.integer < (int32_t)JS_COUNT(CREATE_ACCESS))
    return CREATE_ACCESS[index->u.integer];
  return KEY_ALL_ACCESS;
}

/* create, open and deleteKey: `key` is null on the class object. */
static void key_by_path(JsVM *vm, JsBuiltinInfo *info, HKEY key, JsValue *args, JsValue *result,
                        int32_t method)
{
  KeyPath path;
  *result = method == DELETE_KEY ? js_boolean(0) : js_null();
  if (!resolve_path(vm, js_argument(args, 1), key, &path))
    return;
  HKEY made;
  if (method == CREATE) {
    char default_class[] = "REG_SZ";
    char *key_class = js_system_text(vm, js_argument(args, 2));
    DWORD disposition = 0;
    LONG status = RegCreateKeyExA(path.base, path.sub_key, 0,
                                  key_class ? key_class : default_class, REG_OPTION_NON_VOLATILE,
                                  create_access(js_argument(args, 3)), nullptr, &made,
                                  &disposition);
    js_sys_free(key_class);
    if (succeeded(vm, status))
      bind_key(vm, info, result, made, disposition == REG_CREATED_NEW_KEY);
  } else if (method == OPEN) {
    const JsValue *mask = js_argument(args, 2);
    REGSAM access = mask && mask->tag == VT_INTEGER ? (REGSAM)mask->u.integer : KEY_ALL_ACCESS;
    if (succeeded(vm, RegOpenKeyExA(path.base, path.sub_key, 0, access, &made)))
      bind_key(vm, info, result, made, 0);
  } else {
    *result = js_boolean(succeeded(vm, RegDeleteKeyA(path.base, path.sub_key)));
  }
  js_sys_free(path.text);
}

static void subkey_names(JsVM *vm, HKEY key, JsValue *result)
{
  js_make_array(vm, result, 0);
  DWORD count = 0;
  if (!succeeded(vm, RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &count, nullptr, nullptr,
                                      nullptr, nullptr, nullptr, nullptr, nullptr)))
    return;
  for (DWORD i = 0; i < count; ++i) {
    char name[261];
    DWORD length = sizeof name;
    JsValue element = js_undefined();
    if (succeeded(vm, RegEnumKeyExA(key, i, name, &length, nullptr, nullptr, nullptr, nullptr)))
      js_make_string(vm, &element, name, length);
    js_array_put(vm, result, &element, i);
  }
}

static void all_values(JsVM *vm, HKEY key, JsValue *result)
{
  js_make_array(vm, result, 0);
  DWORD count = 0, longest_name = 0, longest_data = 0;
  if (!succeeded(vm, RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                      &count, &longest_name, &longest_data, nullptr, nullptr)))
    return;
  char *name = (char *)js_sys_alloc(vm, (size_t)longest_name + 1);
  uint8_t *data = (uint8_t *)js_sys_alloc(vm, (size_t)longest_data + 1);
  for (DWORD i = 0; i < count; ++i) {
    DWORD name_length = longest_name + 1, size = longest_data + 1, type = 0;
    JsValue element = js_undefined();
    if (succeeded(vm, RegEnumValueA(key, i, name, &name_length, nullptr, &type, data, &size))) {
      uint8_t *copy = (uint8_t *)js_sys_zalloc(vm, (size_t)size + 2);
      memcpy(copy, data, size);
      bind_value(vm, new_value(vm, name, name_length, type, copy, size), &element);
    }
    js_array_put(vm, result, &element, i);
  }
  js_sys_free(name);
  js_sys_free(data);
}

/* The named value, or the default value when no name is given; a name
 * that is no usable text finds nothing. */
static void one_value(JsVM *vm, HKEY key, const JsValue *argument, JsValue *result)
{
  *result = js_null();
  char *name = nullptr;
  if (argument && argument->tag == VT_STRING && !(name = js_system_text(vm, argument)))
    return;
  DWORD type = 0, size = 0;
  if (succeeded(vm, RegQueryValueExA(key, name, nullptr, &type, nullptr, &size))) {
    uint8_t *data = (uint8_t *)js_sys_zalloc(vm, (size_t)size + 2);
    if (succeeded(vm, RegQueryValueExA(key, name, nullptr, &type, data, &size)))
      bind_value(vm, new_value(vm, name, name ? (uint32_t)strlen(name) : 0, type, data, size),
                 result);
    else
      js_sys_free(data);
  }
  js_sys_free(name);
}

/* How many zero bytes end a multi-string of `size` bytes before it is
 * written: 2 below two bytes or after two non-zero bytes, 1 after a string
 * ended by one zero, else none. */
static uint32_t multi_string_padding(const uint8_t *bytes, uint32_t size)
{
  if (size < 2)
    return 2;
  uint8_t last = bytes[size - 1], before = bytes[size - 2];
  if (last && before)
    return 2;
  return !last && before ? 1 : 0;
}

/* A multi-string gets its terminator as part of the value's own data
 * before it is written. A name holding a zero byte would name another
 * value: nothing is written. */
static int write_value(JsVM *vm, HKEY key, const JsValue *argument)
{
  RegValueData *value = reg_value_of(argument);
  if (!value || !value->size || (value->name && memchr(value->name, 0, value->name_length)))
    return 0;
  if (value->type == REG_MULTI_SZ) {
    uint32_t padding = multi_string_padding(value->data, value->size);
    if (padding) {
      /* the two zero bytes behind the data become part of it */
      value->size += padding;
      uint8_t *grown = (uint8_t *)js_sys_zalloc(vm, (size_t)value->size + 2);
      memcpy(grown, value->data, value->size);
      js_sys_free(value->data);
      value->data = grown;
    }
  }
  return succeeded(vm, RegSetValueExA(key, value->name, 0, value->type, value->data, value->size));
}

static int key_method(JsVM *vm, JsBuiltinInfo *info, void *data, JsValue *result, JsValue *args,
                      int32_t method)
{
  HKEY key = data ? ((RegKeyData *)data)->key : nullptr;
  HKEY copy;
  switch (method) {
  case CREATE:
  case OPEN:
  case DELETE_KEY: key_by_path(vm, info, key, args, result, method); break;
  case DELETE_VALUE: {
    char *name = js_system_text(vm, js_argument(args, 1));
    *result = js_boolean(name && succeeded(vm, RegDeleteValueA(key, name)));
    js_sys_free(name);
    break;
  }
  case GET_SUBKEY_NAMES: subkey_names(vm, key, result); break;
  case GET_VALUES: all_values(vm, key, result); break;
  case GET_VALUE: one_value(vm, key, js_argument(args, 1), result); break;
  case WRITE: *result = js_boolean(write_value(vm, key, js_argument(args, 1))); break;
  case CLONE:
    *result = js_null();
    if (succeeded(vm, RegOpenKeyExA(key, nullptr, 0, KEY_ALL_ACCESS, &copy)))
      bind_key(vm, info, result, copy, 0);
    break;
  default: return 0;
  }
  return 1;
}

/* Each property reads undefined on the class object. */
static int get_key_property(JsVM *vm, JsBuiltinInfo *, void *data, JsValue *value, int32_t member)
{
  *value = js_undefined();
  if (!data)
    return 1;
  const RegKeyData *key = (const RegKeyData *)data;
  DWORD length = 0;
  FILETIME written;
  switch (member) {
  case CLASS_NAME:
    if (succeeded(vm, RegQueryInfoKeyA(key->key, nullptr, &length, nullptr, nullptr, nullptr,
                                       nullptr, nullptr, nullptr, nullptr, nullptr, nullptr))) {
      char *text = (char *)js_sys_zalloc(vm, (size_t)length + 1);
      ++length;
      if (succeeded(vm, RegQueryInfoKeyA(key->key, text, &length, nullptr, nullptr, nullptr,
                                         nullptr, nullptr, nullptr, nullptr, nullptr, nullptr)))
        js_make_string(vm, value, text, length);
      js_sys_free(text);
    }
    break;
  case NEW_CREATED: *value = js_boolean(key->new_created); break;
  default:
    if (succeeded(vm, RegQueryInfoKeyA(key->key, nullptr, nullptr, nullptr, nullptr, nullptr,
                                       nullptr, nullptr, nullptr, nullptr, nullptr, &written)))
      *value = js_float(js_time_from_registry_time((uint64_t)written.dwHighDateTime << 32 |
                                                   written.dwLowDateTime));
    else
      *value = js_integer(0);
    break;
  }
  return 1;
}

static void destroy_key(JsBuiltinInfo *, void *data)
{
  RegCloseKey(((RegKeyData *)data)->key);
  js_sys_free(data);
}

/* RegKey(path, access) and new RegKey(path, access): open on the class
 * object, so the path must start with a root name. */
static void construct_key(JsVM *vm, JsBuiltinInfo *info, JsValue *args, JsValue *result)
{
  key_by_path(vm, info, nullptr, args, result, OPEN);
}

static const JsMember REG_KEY_MEMBERS[] = {
  JS_METHOD("create", key_method, CREATE),
  JS_METHOD("open", key_method, OPEN),
  JS_METHOD("deleteKey", key_method, DELETE_KEY),
  JS_INSTANCE_METHOD("deleteValue", key_method, DELETE_VALUE),
  JS_INSTANCE_METHOD("getSubkeyNames", key_method, GET_SUBKEY_NAMES),
  JS_INSTANCE_METHOD("getValues", key_method, GET_VALUES),
  JS_INSTANCE_METHOD("getValue", key_method, GET_VALUE),
  JS_INSTANCE_METHOD("write", key_method, WRITE),
  JS_INSTANCE_METHOD("clone", key_method, CLONE),
  JS_CONSTANT("className", get_key_property, CLASS_NAME),
  JS_CONSTANT("newCreated", get_key_property, NEW_CREATED),
  JS_CONSTANT("lastWriteTime", get_key_property, LAST_WRITE_TIME),
  JS_METHOD("toString", js_member_object_text, 0),
};

static const JsClassDefinition REG_KEY_CLASS = {
  "RegKey", JS_CLASS_CALL_CONSTRUCTS, 0, JS_MEMBERS(REG_KEY_MEMBERS), nullptr, construct_key,
  destroy_key, nullptr, nullptr, nullptr, 0, nullptr, nullptr,
};

void js_register_reg_key(JsVM *vm)
{
  js_define_class(vm, &REG_KEY_CLASS);
}
