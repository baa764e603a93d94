/*
 * Defines the script class Drive, whose instances each own a heap copy of one drive root such as
 * "C:\", and the disk-space query that file-system code also uses. construct checks the letter
 * against the system's logical-drive mask and binds the root as instance data, which destroy
 * frees. Every property read goes through get_drive by row index: the root-text rows are answered
 * directly, and the volume rows go to volume_property, which calls the volume and disk-space APIs
 * on each read without caching. Only volumeName has a setter, which relabels the volume.
 */
#include "host/drive.h"

#include <ctype.h>
#include <stdio.h>
#include <windows.h>

#include "engine/builtin.h"

/* Row magic of the properties. */
enum DriveName {
  DRIVES, DRIVE_LETTER, PATH, ROOT_FOLDER, DRIVE_TYPE, FILE_SYSTEM, AVAILABLE_SPACE, FREE_SPACE,
  TOTAL_SIZE, IS_READY, SERIAL_NUMBER, VOLUME_NAME
};

/* Instance data: the root text, letter, colon, backslash and terminator. */
enum { ROOT_SIZE = 4 };

int js_disk_space(const char *root, DiskSpace *space)
{
  ULARGE_INTEGER available, total, free;
  // The extended query fills all three counts, and available can be smaller than free when the
  // calling user has a quota.
  if (GetDiskFreeSpaceExA(root, &available, &total, &free)) {
    space->available = available.QuadPart;
    space->total = total.QuadPart;
    space->free = free.QuadPart;
    return 1;
  }
  DWORD sectors_per_cluster, bytes_per_sector, free_clusters, total_clusters;
  if (!GetDiskFreeSpaceA(root, &sectors_per_cluster, &bytes_per_sector, &free_clusters,
                         &total_clusters))
    return 0;
  // The cluster-count call gives no separate per-user figure, so available and free are both set
  // to the free size. For example, 8 sectors of 512 bytes make a 4096-byte cluster, and 1000 free
  // clusters give 4096000 bytes.
  uint64_t cluster_bytes = (uint64_t)sectors_per_cluster * bytes_per_sector;
  space->available = space->free = free_clusters * cluster_bytes;
  space->total = total_clusters * cluster_bytes;
  return 1;
}

static const char *drive_type_text(UINT type)
{
  static const char *const texts[] = {
    "unknown", "no root dir", "removable", "fixed", "network", "cdrom", "ram disk",
  };
  // The table follows the system's type codes 0 to 6, and any other code also reads "unknown".
  return type < sizeof texts / sizeof texts[0] ? texts[type] : "unknown";
}

/* Ready unless opening the root reports the device not ready. */
static int is_ready(const char *root)
{
  HANDLE handle = CreateFileA(root, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_FLAG_BACKUP_SEMANTICS | FILE_ATTRIBUTE_NORMAL,
                              nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    CloseHandle(handle);
    return 1;
  }
  // A failed open still counts as ready unless the error is ERROR_NOT_READY, so a denied open, for
  // example, reports 1.
  return GetLastError() != ERROR_NOT_READY;
}

static void drive_list(JsVM *vm, JsValue *result)
{
  js_make_array(vm, result, 0);
  DWORD mask = GetLogicalDrives();
  uint32_t count = 0;
  // Bit 0 of the mask is A and bit 25 is Z. A mask of 0b101 gives the array ["A:\", "C:\"], with
  // count only rising for drives that are present.
  for (int bit = 0; bit < 26; ++bit) {
    if (!(mask & (1u << bit)))
      continue;
    char root[ROOT_SIZE] = {(char)('A' + bit), ':', '\\', 0};
    JsValue text;
    // The length 3 keeps the letter, colon and backslash but not the terminator.
    js_make_string(vm, &text, root, 3);
    js_array_put(vm, result, &text, count++);
  }
}

static void volume_property(JsVM *vm, const char *root, int index, JsValue *value)
{
  // This buffer holds the file-system name or the volume label, and the serial number's decimal
  // text.
  char text[128];
  DWORD serial = 0;
  DiskSpace space;
  switch (index) {
  case FILE_SYSTEM:
    if (GetVolumeInformationA(root, nullptr, 0, nullptr, nullptr, nullptr, text, sizeof text))
      js_make_cstring(vm, value, text);
    else
      *value = js_boolean(0);
    break;
  case AVAILABLE_SPACE:
  case FREE_SPACE:
    if (js_disk_space(root, &space))
      *value = js_float((double)(index == AVAILABLE_SPACE ? space.available : space.free));
    else
      *value = js_boolean(0);
    break;
  // Unlike the other space rows, a failed query here gives NaN rather than false.
  case TOTAL_SIZE:
    *value = js_disk_space(root, &space) ? js_float((double)space.total) : js_nan();
    break;
  case SERIAL_NUMBER:
    if (GetVolumeInformationA(root, nullptr, 0, &serial, nullptr, nullptr, nullptr, 0)) {
      // The serial is printed as an unsigned decimal number, and a failed query gives an empty
      // string.
      snprintf(text, sizeof text, "%u", (unsigned)serial);
      js_make_cstring(vm, value, text);
    } else {
      js_wrap_string(vm, value, "", 0);
    }
    break;
  case VOLUME_NAME:
    if (GetVolumeInformationA(root, text, sizeof text, nullptr, nullptr, nullptr, nullptr, 0))
      js_make_cstring(vm, value, text);
    else
      js_wrap_string(vm, value, "", 0);
    break;
  default: break;
  }
}

/* The volume properties on the class object pass no root: the system then
 * answers for the current directory's drive. */
static int get_drive(JsVM *vm, JsBuiltinInfo *, void *data, JsValue *value, int32_t index)
{
  const char *root = (const char *)data;
  switch (index) {
  case DRIVES: drive_list(vm, value); break;
  // Only the letter is taken, so "C:\" reads "C". path and rootFolder both read the full
  // three-character root.
  case DRIVE_LETTER: js_make_string(vm, value, root, 1); break;
  case PATH:
  case ROOT_FOLDER: js_make_string(vm, value, root, 3); break;
  case DRIVE_TYPE: js_make_cstring(vm, value, drive_type_text(GetDriveTypeA(root))); break;
  case IS_READY: *value = js_boolean(is_ready(root)); break;
  default: volume_property(vm, root, index, value); break;
  }
  // Every row is answered, including any that volume_property leaves unset.
  return 1;
}

/* Only volumeName is writable; writes to the other properties are
 * accepted and ignored. */
static int set_volume_name(JsVM *vm, JsBuiltinInfo *, void *data, JsValue *value, int32_t)
{
  JsValue text;
  js_to_string(vm, value, &text);
  char *label = js_string_to_cstring(vm, &text);
  // The label text is built from any value by string conversion, and the result of the relabel
  // call is not reported to the script.
  SetVolumeLabelA((const char *)data, label);
  js_sys_free(label);
  return 1;
}

static int to_string(JsVM *vm, JsBuiltinInfo *, void *, JsValue *result, JsValue *, int32_t)
{
  js_make_cstring(vm, result, "[Object Drive]");
  return 1;
}

static void destroy(JsBuiltinInfo *, void *data)
{
  js_sys_free(data);
}

/* A drive for a text whose first colon is its second character after an
 * existing drive's letter; null otherwise. */
static void construct(JsVM *vm, JsBuiltinInfo *info, JsValue *args, JsValue *result)
{
  *result = js_null();
  JsValue *argument = js_argument(args, 1);
  // Argument 1 is the first script argument, and a non-string gives null.
  if (!argument || argument->tag != VT_STRING)
    return;
  const JsString *text = argument->u.string;
  // The extra check on 0x80 and above keeps the letter within A to Z, so the shift by letter - 'A'
  // below stays within the 26-bit mask.
  if (text->length < 2 || text->bytes[1] != ':' || !isalpha((unsigned char)text->bytes[0]) ||
      (unsigned char)text->bytes[0] >= 0x80)
    return;
  char letter = (char)toupper((unsigned char)text->bytes[0]);
  if (!(GetLogicalDrives() & (1u << (letter - 'A'))))
    return;
  // The root is built in the same four-byte layout that get_drive reads and that destroy frees.
  char *root = (char *)js_sys_alloc(vm, ROOT_SIZE);
  root[0] = letter;
  root[1] = ':';
  root[2] = '\\';
  root[3] = 0;
  js_bind_instance(vm, result, info, root);
}

// This combination marks rows that are answered on instances only, with writes dropped.
enum { INSTANCE_PROPERTY = JS_MEMBER_INSTANCE | JS_MEMBER_IGNORE_WRITE };

static const JsMember DRIVE_MEMBERS[] = {
  JS_CONSTANT("drives", get_drive, DRIVES),
  JS_PROPERTY("driveLetter", get_drive, nullptr, DRIVE_LETTER, INSTANCE_PROPERTY),
  JS_PROPERTY("path", get_drive, nullptr, PATH, INSTANCE_PROPERTY),
  JS_PROPERTY("rootFolder", get_drive, nullptr, ROOT_FOLDER, INSTANCE_PROPERTY),
  JS_CONSTANT("driveType", get_drive, DRIVE_TYPE),
  JS_CONSTANT("fileSystem", get_drive, FILE_SYSTEM),
  JS_CONSTANT("availableSpace", get_drive, AVAILABLE_SPACE),
  JS_CONSTANT("freeSpace", get_drive, FREE_SPACE),
  JS_CONSTANT("totalSize", get_drive, TOTAL_SIZE),
  JS_CONSTANT("isReady", get_drive, IS_READY),
  JS_CONSTANT("serialNumber", get_drive, SERIAL_NUMBER),
  JS_PROPERTY("volumeName", get_drive, set_volume_name, VOLUME_NAME, 0),
  JS_METHOD("toString", to_string, 0),
};

// construct builds the root that the getters receive as data, and destroy frees it when the
// instance goes.
static const JsClassDefinition DRIVE_CLASS = {
  "Drive", JS_CLASS_CALL_CONSTRUCTS, 0, JS_MEMBERS(DRIVE_MEMBERS), nullptr, construct, destroy,
  nullptr, nullptr, nullptr, 0, nullptr, nullptr,
};

void js_register_drive(JsVM *vm)
{
  js_define_class(vm, &DRIVE_CLASS);
}
