#include "host/file_system.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include "engine/builtin.h"
#include "host/drive.h"
#include "library/date.h"

/* Row magic of the methods and properties. */
enum EntryName {
  EXISTS, COPY, MOVE, REMOVE, ATTRIBUTES, DATE_CREATED, DATE_LAST_ACCESSED, DATE_LAST_MODIFIED,
  DRIVE, IS_ROOT_FOLDER, NAME, PARENT_PATH, PATH, SHORT_NAME, SHORT_PATH, ENTRY_SIZE, SUB_FOLDERS,
  FILES, TYPE
};

/* Every path this class keeps or builds fits the system limit of MAX_PATH
 * bytes with its terminator; a longer one is refused, never cut. */
struct EntryData {
  char path[MAX_PATH];
  int32_t is_folder; /* set at construction, never refreshed */
};

/* A string argument usable as a path: no zero byte inside (the system would
 * see a different, shorter path) and room for the terminator. */
static int path_argument(const JsValue *value, char *out)
{
  if (!value || value->tag != VT_STRING)
    return 0;
  const JsString *text = value->u.string;
  if (text->length == 0 || text->length >= MAX_PATH || memchr(text->bytes, 0, text->length))
    return 0;
  memcpy(out, text->bytes, text->length);
  out[text->length] = 0;
  return 1;
}

static int exists(const char *path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

static int is_directory(const char *path)
{
  DWORD attributes = GetFileAttributesA(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

/* Appends text to the path in out (of `length` bytes); 0 when it would not
 * fit. */
static int append(char *out, size_t *length, const char *text, size_t text_length)
{
  if (*length + text_length >= MAX_PATH)
    return 0;
  memcpy(out + *length, text, text_length);
  *length += text_length;
  out[*length] = 0;
  return 1;
}

/* `folder` + backslash + `name`, 0 when it does not fit. */
static int join(char *out, const char *folder, const char *name)
{
  size_t length = 0;
  out[0] = 0;
  size_t folder_length = strlen(folder);
  return append(out, &length, folder, folder_length) &&
         (folder_length > 0 && folder[folder_length - 1] == '\\' ? 1 : append(out, &length, "\\", 1)) &&
         append(out, &length, name, strlen(name));
}

static int is_drive_root(const char *path)
{
  const char *colon = strchr(path, ':');
  return colon && colon[1] == '\\' && colon[2] == 0;
}

/* The absolute path with backslashes, each component of a drive path in
 * the letter case and long form the file system stores, and no trailing
 * separator except on a drive root. Relative paths are made absolute
 * first; UNC paths keep their components as given. */
static int normalise(const char *input, char *out)
{
  char full[MAX_PATH];
  DWORD full_length = GetFullPathNameA(input, MAX_PATH, full, nullptr);
  if (full_length == 0 || full_length >= MAX_PATH - 1)
    return 0;
  if (full[full_length - 1] != '\\') {
    full[full_length++] = '\\';
    full[full_length] = 0;
  }
  size_t length = 0;
  const char *rest = full;
  if (full[1] == ':' && full[2] == '\\') {
    append(out, &length, full, 3);
    rest = full + 3;
    while (*rest) {
      const char *end = strchr(rest, '\\');
      size_t component_length = (size_t)(end - rest);
      if (!append(out, &length, rest, component_length))
        return 0;
      WIN32_FIND_DATAA found;
      HANDLE search = strpbrk(out + length - component_length, "*?")
                          ? INVALID_HANDLE_VALUE : FindFirstFileA(out, &found);
      if (search != INVALID_HANDLE_VALUE) {
        FindClose(search);
        length -= component_length;
        if (!append(out, &length, found.cFileName, strlen(found.cFileName)))
          return 0;
      }
      if (!append(out, &length, "\\", 1))
        return 0;
      rest = end + 1;
    }
  } else {
    append(out, &length, full, full_length);
  }
  if (!is_drive_root(out) && length > 1)
    out[--length] = 0;
  return 1;
}

/* 1 when `path` is `folder` itself or lies below it (both absolute). */
static int is_within(const char *path, const char *folder)
{
  size_t length = strlen(folder);
  if (_strnicmp(path, folder, length) != 0)
    return 0;
  return path[length] == 0 || path[length] == '\\' || folder[length - 1] == '\\';
}

/* The absolute form of path with its longest existing part in the long
 * form the file system stores, so that a short (8.3) alias compares equal
 * to the long name. */
static int long_form(const char *path, char *out)
{
  char full[MAX_PATH];
  DWORD length = GetFullPathNameA(path, MAX_PATH, full, nullptr);
  if (length == 0 || length >= MAX_PATH)
    return 0;
  strcpy(out, full);
  for (size_t cut = length; cut > 0; --cut) {
    if (full[cut] != 0 && full[cut] != '\\')
      continue;
    char existing[MAX_PATH];
    memcpy(existing, full, cut);
    existing[cut] = 0;
    char expanded[MAX_PATH];
    DWORD expanded_length = GetLongPathNameA(existing, expanded, MAX_PATH);
    if (expanded_length == 0)
      continue;
    if (expanded_length + (length - cut) >= MAX_PATH)
      return 0;
    strcpy(out, expanded);
    strcat(out, full + cut);
    return 1;
  }
  return 1;
}

static int is_separator(char c) { return c == '\\' || c == '/'; }

/* The path without a device prefix ("\\?\" or "\\.\", "\\?\UNC\" standing
 * for "\\"): the system reaches the same entries with and without it. */
static void without_device_prefix(const char *path, char *out)
{
  if (is_separator(path[0]) && is_separator(path[1]) && (path[2] == '?' || path[2] == '.') &&
      is_separator(path[3])) {
    const char *rest = path + 4;
    if (_strnicmp(rest, "UNC", 3) == 0 && is_separator(rest[3])) {
      strcpy(out, "\\\\");
      strcat(out, rest + 4);
      return;
    }
    strcpy(out, rest);
    return;
  }
  strcpy(out, path);
}

/* 1 when `dest` names the entry at `source` or a place inside it, so that a
 * copy or move there would feed on itself; also when dest cannot be
 * resolved. Both are compared without device prefixes. */
static int is_inside_source(const char *source, const char *dest)
{
  char plain_source[MAX_PATH], plain_dest[MAX_PATH], resolved[MAX_PATH];
  without_device_prefix(source, plain_source);
  without_device_prefix(dest, plain_dest);
  return !long_form(plain_dest, resolved) || is_within(resolved, plain_source);
}

/* Calls visit(found, path) for every entry directly inside folder except
 * "." and ".." (path null when the full path would be too long) until it
 * answers 0. Answers 0 when visit stopped or the folder's search pattern is
 * too long, else 1, also for a folder that cannot be listed. */
template <typename Visit> static int visit_entries(const char *folder, Visit visit)
{
  char pattern[MAX_PATH];
  if (!join(pattern, folder, "*.*"))
    return 0;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(pattern, &found);
  if (search == INVALID_HANDLE_VALUE)
    return 1;
  int ok = 1;
  do {
    if (!strcmp(found.cFileName, ".") || !strcmp(found.cFileName, ".."))
      continue;
    char path[MAX_PATH];
    ok = visit(found, join(path, folder, found.cFileName) ? path : nullptr);
  } while (ok && FindNextFileA(search, &found));
  FindClose(search);
  return ok;
}

/* Copies the tree at source into dest, creating dest when it is not a
 * directory. A sub-directory that cannot be created (also one that
 * exists) or a file that cannot be copied ends the copy with 0. */
static int copy_tree(const char *source, const char *dest)
{
  if (!is_directory(dest) && !CreateDirectoryA(dest, nullptr))
    return 0;
  return visit_entries(source, [dest](const WIN32_FIND_DATAA &found, const char *from) {
    char to[MAX_PATH];
    if (!from || !join(to, dest, found.cFileName))
      return 0;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      return CreateDirectoryA(to, nullptr) && copy_tree(from, to) ? 1 : 0;
    return CopyFileA(from, to, FALSE) ? 1 : 0;
  });
}

static uint64_t size_of_found(const WIN32_FIND_DATAA &found)
{
  return ((uint64_t)found.nFileSizeHigh << 32) | found.nFileSizeLow;
}

/* The sizes of every file in the tree below folder. */
static uint64_t tree_size(const char *folder)
{
  uint64_t total = 0;
  visit_entries(folder, [&total](const WIN32_FIND_DATAA &found, const char *child) {
    total += size_of_found(found);
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && child)
      total += tree_size(child);
    return 1;
  });
  return total;
}

static uint64_t file_size(const char *path)
{
  HANDLE file = CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return 0;
  DWORD high = 0;
  DWORD low = GetFileSize(file, &high);
  CloseHandle(file);
  if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR)
    return 0;
  return ((uint64_t)high << 32) | low;
}

static void size_property(const EntryData *entry, JsValue *result)
{
  if (!entry->is_folder) {
    *result = js_float((double)file_size(entry->path));
  } else if (is_drive_root(entry->path)) {
    DiskSpace space;
    *result = js_disk_space(entry->path, &space)
                  ? js_float((double)(space.total - space.available)) : js_boolean(0);
  } else {
    *result = js_float((double)tree_size(entry->path));
  }
}

/* The full paths of the entries directly inside the folder whose directory
 * attribute is `folders`, in the order the system lists them. */
static void list_entries(JsVM *vm, const EntryData *entry, int folders, JsValue *result)
{
  js_make_array(vm, result, 0);
  uint32_t count = 0;
  visit_entries(entry->path, [&](const WIN32_FIND_DATAA &found, const char *child) {
    if (child && ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) == (folders != 0)) {
      JsValue text;
      js_make_cstring(vm, &text, child);
      js_array_put(vm, result, &text, count++);
    }
    return 1;
  });
}

/* One of the three times: index 0 creation, 1 last access, 2 last write. */
static int read_time(const EntryData *entry, int which, double *time_value)
{
  HANDLE file = CreateFileA(entry->path, GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                            entry->is_folder ? FILE_FLAG_BACKUP_SEMANTICS : 0, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return 0;
  FILETIME times[3];
  int ok = GetFileTime(file, &times[0], &times[1], &times[2]);
  CloseHandle(file);
  if (!ok)
    return 0;
  *time_value = js_time_from_file_time(((uint64_t)times[which].dwHighDateTime << 32) |
                                       times[which].dwLowDateTime);
  return 1;
}

/* Sets only the one time; the other two stay as they are. */
static void write_time(JsVM *vm, const EntryData *entry, int which, const JsValue *value)
{
  double time_value;
  if (value->tag == VT_INTEGER)
    time_value = value->u.integer;
  else if (value->tag == VT_FLOAT)
    time_value = value->u.number;
  else if (!js_date_value(vm, value, &time_value))
    return;
  if (!isfinite(time_value))
    return;
  uint64_t ticks = js_file_time_from_time(time_value);
  FILETIME time;
  time.dwLowDateTime = (DWORD)ticks;
  time.dwHighDateTime = (DWORD)(ticks >> 32);
  HANDLE file = CreateFileA(entry->path, FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                            entry->is_folder ? FILE_FLAG_BACKUP_SEMANTICS : 0, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return;
  SetFileTime(file, which == 0 ? &time : nullptr, which == 1 ? &time : nullptr,
              which == 2 ? &time : nullptr);
  CloseHandle(file);
}

/* File name plus extension of a path, as the run-time splitter gives them. */
static void name_part(JsVM *vm, const char *path, JsValue *result)
{
  char name[_MAX_FNAME], extension[_MAX_EXT], text[_MAX_FNAME + _MAX_EXT];
  _splitpath(path, nullptr, nullptr, name, extension);
  strcpy(text, name);
  strcat(text, extension);
  js_make_cstring(vm, result, text);
}

/* Renames in place: the new path is the old one's drive and directory plus
 * the given text. The record changes only when the system moved it. */
static void rename_entry(EntryData *entry, const JsValue *value)
{
  char name[MAX_PATH], drive[_MAX_DRIVE], directory[_MAX_DIR], renamed[MAX_PATH];
  if (!path_argument(value, name))
    return;
  _splitpath(entry->path, drive, directory, nullptr, nullptr);
  size_t length = 0;
  renamed[0] = 0;
  if (append(renamed, &length, drive, strlen(drive)) &&
      append(renamed, &length, directory, strlen(directory)) &&
      append(renamed, &length, name, strlen(name)) && MoveFileA(entry->path, renamed))
    strcpy(entry->path, renamed);
}

static void short_path(JsVM *vm, const EntryData *entry, int name_only, JsValue *result)
{
  char shortened[MAX_PATH];
  DWORD length = GetShortPathNameA(entry->path, shortened, MAX_PATH);
  if (length == 0 || length >= MAX_PATH)
    js_wrap_string(vm, result, "", 0);
  else if (name_only)
    name_part(vm, shortened, result);
  else
    js_make_string(vm, result, shortened, length);
}

static int integer_or_float(const JsValue *value, double *out)
{
  if (value->tag == VT_INTEGER)
    *out = value->u.integer;
  else if (value->tag == VT_FLOAT)
    *out = value->u.number;
  else
    return 0;
  return 1;
}

static int copy_entry(const EntryData *entry, const char *dest)
{
  if (is_inside_source(entry->path, dest))
    return 0;
  return entry->is_folder ? copy_tree(entry->path, dest) : CopyFileA(entry->path, dest, FALSE) != 0;
}

/* Folder.exists(path) answers on the class object too. */
static int exists_row(JsVM *, JsBuiltinInfo *, void *, JsValue *result, JsValue *args, int32_t)
{
  char path[MAX_PATH];
  *result = js_boolean(path_argument(js_argument(args, 1), path) && exists(path));
  return 1;
}

static int change_row(JsVM *, JsBuiltinInfo *, void *data, JsValue *result, JsValue *args,
                      int32_t index)
{
  const EntryData *entry = (const EntryData *)data;
  char path[MAX_PATH];
  int has_path = path_argument(js_argument(args, 1), path);
  int ok = 0;
  if (index == COPY)
    ok = has_path && copy_entry(entry, path);
  else if (index == MOVE)
    ok = has_path && !(entry->is_folder && is_inside_source(entry->path, path)) &&
         MoveFileA(entry->path, path);
  else
    ok = entry->is_folder ? RemoveDirectoryA(entry->path) : DeleteFileA(entry->path);
  *result = js_boolean(ok);
  return 1;
}

static void read_property(JsVM *vm, const EntryData *entry, int index, JsValue *value)
{
  double time_value;
  switch (index) {
  case ATTRIBUTES: *value = js_integer((int32_t)GetFileAttributesA(entry->path)); break;
  case DATE_CREATED:
    *value = read_time(entry, 0, &time_value) ? js_float(time_value) : js_nan();
    break;
  case DATE_LAST_ACCESSED:
  case DATE_LAST_MODIFIED:
    *value = read_time(entry, index == DATE_LAST_ACCESSED ? 1 : 2, &time_value)
                 ? js_float(time_value) : js_boolean(0);
    break;
  case DRIVE: {
    char drive[_MAX_DRIVE];
    _splitpath(entry->path, drive, nullptr, nullptr, nullptr);
    js_make_cstring(vm, value, drive);
    break;
  }
  case IS_ROOT_FOLDER: *value = js_boolean(is_drive_root(entry->path)); break;
  case NAME: name_part(vm, entry->path, value); break;
  case PARENT_PATH: {
    const char *last = strrchr(entry->path, '\\');
    js_make_string(vm, value, entry->path,
                   (uint32_t)(last ? last - entry->path : (ptrdiff_t)strlen(entry->path)));
    break;
  }
  case PATH: js_make_cstring(vm, value, entry->path); break;
  case SHORT_NAME:
  case SHORT_PATH: short_path(vm, entry, index == SHORT_NAME, value); break;
  case ENTRY_SIZE: size_property(entry, value); break;
  case SUB_FOLDERS:
  case FILES: list_entries(vm, entry, index == SUB_FOLDERS, value); break;
  case TYPE: *value = js_integer(entry->is_folder); break;
  default: break;
  }
}

/* Writable: attributes, the three times and name; writes to the other
 * properties are accepted and ignored. */
static void write_property(JsVM *vm, EntryData *entry, int index, const JsValue *value)
{
  double number;
  if (index == ATTRIBUTES && integer_or_float(value, &number) && number > -4294967296.0 &&
      number < 4294967296.0)
    SetFileAttributesA(entry->path, (DWORD)(int64_t)number);
  else if (index >= DATE_CREATED && index <= DATE_LAST_MODIFIED)
    write_time(vm, entry, index - DATE_CREATED, value);
  else if (index == NAME)
    rename_entry(entry, value);
}

/* isRootFolder, subFolders and files are a folder's only: a file leaves
 * them to its property table. */
static int folders_only(int32_t index)
{
  return index == IS_ROOT_FOLDER || index == SUB_FOLDERS || index == FILES;
}

static int get_entry(JsVM *vm, JsBuiltinInfo *, void *data, JsValue *value, int32_t index)
{
  const EntryData *entry = (const EntryData *)data;
  if (folders_only(index) && !entry->is_folder)
    return 0;
  read_property(vm, entry, index, value);
  return 1;
}

static int set_entry(JsVM *vm, JsBuiltinInfo *, void *data, JsValue *value, int32_t index)
{
  EntryData *entry = (EntryData *)data;
  if (folders_only(index) && !entry->is_folder)
    return 0;
  write_property(vm, entry, index, value);
  return 1;
}

static void destroy(JsBuiltinInfo *, void *data)
{
  js_sys_free(data);
}

/* An entry for the path; where nothing exists a directory is created. Null
 * when that fails or the path does not fit the system limit. */
static void construct(JsVM *vm, JsBuiltinInfo *info, JsValue *args, JsValue *result)
{
  *result = js_null();
  char path[MAX_PATH], normalised[MAX_PATH];
  /* a path the entry could not keep is refused before anything is made */
  if (!path_argument(js_argument(args, 1), path) || !normalise(path, normalised))
    return;
  if (!exists(path) && !CreateDirectoryA(path, nullptr))
    return;
  EntryData *entry = (EntryData *)js_sys_zalloc(vm, sizeof(EntryData));
  strcpy(entry->path, normalised);
  entry->is_folder = is_directory(normalised);
  js_bind_instance(vm, result, info, entry);
}

#define ENTRY_PROPERTY(name, index) \
  JS_PROPERTY(name, get_entry, set_entry, index, JS_MEMBER_INSTANCE)

static const JsMember ENTRY_MEMBERS[] = {
  JS_METHOD("exists", exists_row, EXISTS),
  JS_INSTANCE_METHOD("copy", change_row, COPY),
  JS_INSTANCE_METHOD("move", change_row, MOVE),
  JS_INSTANCE_METHOD("remove", change_row, REMOVE),
  ENTRY_PROPERTY("attributes", ATTRIBUTES),
  ENTRY_PROPERTY("dateCreated", DATE_CREATED),
  ENTRY_PROPERTY("dateLastAccessed", DATE_LAST_ACCESSED),
  ENTRY_PROPERTY("dateLastModified", DATE_LAST_MODIFIED),
  ENTRY_PROPERTY("drive", DRIVE),
  ENTRY_PROPERTY("isRootFolder", IS_ROOT_FOLDER),
  ENTRY_PROPERTY("name", NAME),
  ENTRY_PROPERTY("parentPath", PARENT_PATH),
  ENTRY_PROPERTY("path", PATH),
  ENTRY_PROPERTY("shortName", SHORT_NAME),
  ENTRY_PROPERTY("shortPath", SHORT_PATH),
  ENTRY_PROPERTY("size", ENTRY_SIZE),
  ENTRY_PROPERTY("subFolders", SUB_FOLDERS),
  ENTRY_PROPERTY("files", FILES),
  ENTRY_PROPERTY("type", TYPE),
  JS_METHOD("toString", js_member_object_text, 0),
};

/* One class bound under two globals; its texts say "Folder". */
static const JsClassDefinition ENTRY_CLASS = {
  "Folder", JS_CLASS_CALL_CONSTRUCTS, 0, JS_MEMBERS(ENTRY_MEMBERS), nullptr, construct, destroy,
  nullptr, nullptr, nullptr, 0, nullptr, nullptr,
};

void js_register_file_system(JsVM *vm)
{
  JsBuiltinInfo *info = js_define_class(vm, &ENTRY_CLASS);
  js_register_class(vm, "File", info);
}
