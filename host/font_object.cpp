/*
 * Provides the script class FontObject, whose instances each own a heap FontDescription: a
 * LOGFONTA plus a point size and a colour. Script reads and writes of its six properties go
 * through get_member and set_member, chosen by row index. getFonts lists the full names of
 * installed font families on the screen device context. js_font_description gives other host code
 * direct access to an instance's description, and js_new_font_object makes a new instance holding
 * its own copy of a given description.
 */
#include "host/font_object.h"

#include <string.h>

#include "engine/builtin.h"

enum FontMember { FACE_NAME, POINT_SIZE, COLOR, BOLD, ITALIC, UNDERLINE };

// The face limit leaves one byte of the system's face buffer for the terminator.
enum { BOLD_WEIGHT = 700, NORMAL_WEIGHT = 400, FACE_NAME_LIMIT = LF_FACESIZE - 1 };

/* Copies at most the 31 bytes a face name can hold and terminates it. */
static void set_face_name(LOGFONTA *font, const char *bytes, size_t length)
{
  // For example, a 40-byte name keeps 31 bytes. The memset beforehand leaves the final byte zero,
  // and also clears leftovers from a longer previous name.
  size_t kept = length < (size_t)FACE_NAME_LIMIT ? length : (size_t)FACE_NAME_LIMIT;
  memset(font->lfFaceName, 0, sizeof font->lfFaceName);
  memcpy(font->lfFaceName, bytes, kept);
}

static int get_member(JsVM *vm, JsBuiltinInfo *, void *data, JsValue *value, int32_t member)
{
  const FontDescription *description = (const FontDescription *)data;
  const LOGFONTA &font = description->font;
  switch (member) {
  case FACE_NAME:
    // The length is bounded by the buffer size, so a face buffer without a terminator still cannot
    // be read past its end.
    js_make_string(vm, value, font.lfFaceName, (uint32_t)strnlen(font.lfFaceName, LF_FACESIZE));
    break;
  case POINT_SIZE: *value = js_integer(description->size); break;
  case COLOR: *value = js_integer(description->color); break;
  // Only a weight of exactly 700 reads as bold, so 600 or 800 read false.
  case BOLD: *value = js_boolean(font.lfWeight == BOLD_WEIGHT); break;
  case ITALIC: *value = js_boolean(font.lfItalic); break;
  // This default serves the underline row and any index not listed above.
  default: *value = js_boolean(font.lfUnderline); break;
  }
  return 1;
}

static int set_member(JsVM *, JsBuiltinInfo *, void *data, JsValue *value, int32_t member)
{
  FontDescription *description = (FontDescription *)data;
  LOGFONTA &font = description->font;
  switch (member) {
  case FACE_NAME:
    // A non-string value is ignored, and so are non-integer values (floats included) for size and
    // colour below.
    if (value->tag == VT_STRING)
      set_face_name(&font, value->u.string->bytes, value->u.string->length);
    break;
  case POINT_SIZE:
    if (value->tag == VT_INTEGER)
      description->size = value->u.integer;
    break;
  case COLOR:
    if (value->tag == VT_INTEGER)
      description->color = value->u.integer;
    break;
  // Any truthy value sets the weight to 700 and anything else sets it to 400, so other weights are
  // lost after a write.
  case BOLD: font.lfWeight = js_to_boolean(value) ? BOLD_WEIGHT : NORMAL_WEIGHT; break;
  case ITALIC: font.lfItalic = (BYTE)js_to_boolean(value); break;
  default: font.lfUnderline = (BYTE)js_to_boolean(value); break;
  }
  return 1;
}

/* The full names found, each ended by a zero byte, in system memory. */
struct FamilyNames {
  char *bytes;
  size_t size;
  size_t capacity;
  uint32_t count;
};

static int CALLBACK collect_family(const LOGFONTA *font, const TEXTMETRICA *, DWORD, LPARAM data)
{
  // The full name is taken from the extended record, and families reported more than once are not
  // merged here.
  const char *name = (const char *)((const ENUMLOGFONTEXA *)font)->elfFullName;
  size_t length = strnlen(name, LF_FULLFACESIZE);
  FamilyNames *names = (FamilyNames *)data;
  if (names->size + length + 1 > names->capacity) {
    // The capacity grows from 0 to 65, then 195, and so on. This always fits at least one more
    // name, because a name plus its zero is at most LF_FULLFACESIZE + 1 bytes.
    size_t capacity = names->capacity * 2 + LF_FULLFACESIZE + 1;
    char *bytes = (char *)js_sys_realloc(nullptr, names->bytes, capacity);
    // Returning 0 ends the enumeration, and the names gathered so far are still returned.
    if (!bytes)
      return 0;
    names->bytes = bytes;
    names->capacity = capacity;
  }
  memcpy(names->bytes + names->size, name, length);
  names->bytes[names->size + length] = 0;
  names->size += length + 1;
  names->count++;
  return 1;
}

/* The names are gathered first and made into values afterwards: an engine
 * allocation that fails raises, which must not unwind through the system's
 * enumeration. */
static int get_fonts(JsVM *vm, JsBuiltinInfo *, void *, JsValue *result, JsValue *args, int32_t)
{
  LOGFONTA wanted = {};
  const JsValue *charset = js_argument(args, 1);
  // The charset comes from argument 1 when it is an integer. Otherwise DEFAULT_CHARSET asks for
  // every charset.
  wanted.lfCharSet = (BYTE)(charset && charset->tag == VT_INTEGER ? charset->u.integer
                                                                  : DEFAULT_CHARSET);
  const JsValue *face = js_argument(args, 2);
  // A face in argument 2 narrows the listing to that family. Without it the zeroed face name lists
  // every family.
  if (face && face->tag == VT_STRING)
    set_face_name(&wanted, face->u.string->bytes, face->u.string->length);
  FamilyNames names = {};
  HDC screen = GetDC(nullptr);
  EnumFontFamiliesExA(screen, &wanted, collect_family, (LPARAM)&names, 0);
  ReleaseDC(nullptr, screen);
  *result = js_null();
  // When nothing is found the result stays null rather than an empty array.
  if (names.count) {
    js_make_array(vm, result, names.count);
    const char *name = names.bytes;
    for (uint32_t i = 0; i < names.count; ++i) {
      JsValue text;
      uint32_t length = (uint32_t)strlen(name);
      js_make_string(vm, &text, name, length);
      js_array_put(vm, result, &text, i);
      // The loop moves past the name and its zero byte to reach the next packed name.
      name += length + 1;
    }
  }
  js_sys_free(names.bytes);
  return 1;
}

static FontDescription *new_description(JsVM *vm, const FontDescription *from)
{
  FontDescription *description = (FontDescription *)js_sys_zalloc(vm, sizeof *description);
  if (from)
    *description = *from;
  else
    description->font.lfCharSet = DEFAULT_CHARSET;
  return description;
}

static void construct(JsVM *vm, JsBuiltinInfo *info, JsValue *, JsValue *result)
{
  // The arguments are ignored, and every constructed font starts from the defaults.
  js_bind_instance(vm, result, info, new_description(vm, nullptr));
}

static void destroy(JsBuiltinInfo *, void *data)
{
  js_sys_free(data);
}

static const JsMember FONT_MEMBERS[] = {
  JS_PROPERTY("name", get_member, set_member, FACE_NAME, JS_MEMBER_INSTANCE),
  JS_PROPERTY("size", get_member, set_member, POINT_SIZE, JS_MEMBER_INSTANCE),
  JS_PROPERTY("color", get_member, set_member, COLOR, JS_MEMBER_INSTANCE),
  JS_PROPERTY("bold", get_member, set_member, BOLD, JS_MEMBER_INSTANCE),
  JS_PROPERTY("italic", get_member, set_member, ITALIC, JS_MEMBER_INSTANCE),
  JS_PROPERTY("underline", get_member, set_member, UNDERLINE, JS_MEMBER_INSTANCE),
  JS_METHOD("getFonts", get_fonts, 0),
  JS_METHOD("toString", js_member_object_text, 0),
};

static const JsClassDefinition FONT_CLASS = {
  "FontObject", 0, 0, JS_MEMBERS(FONT_MEMBERS), nullptr, construct, destroy,
  nullptr, nullptr, nullptr, 0, nullptr, nullptr,
};

void js_register_font_object(JsVM *vm)
{
  js_define_class(vm, &FONT_CLASS);
}

FontDescription *js_font_description(JsVM *vm, const JsValue *value)
{
  if (!value || !js_is_instance_of(vm, value, "FontObject"))
    return nullptr;
  // The pointer is the instance's own data, not a copy, so changes made through it show in the
  // script object.
  return (FontDescription *)value->u.instance->data;
}

void js_new_font_object(JsVM *vm, JsValue *target, const FontDescription *description)
{
  JsValue class_object;
  js_get_global(vm, "FontObject", &class_object);
  *target = js_null();
  // The target stays null when the global FontObject no longer holds a built-in class, for example
  // after a script reassigns it.
  if (class_object.tag == VT_BUILTIN)
    js_bind_instance(vm, target, class_object.u.instance->info,
                     new_description(vm, description));
}
