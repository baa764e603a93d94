#include "host/dialogs.h"

#include <windows.h>

#include <commdlg.h>
#include <stdio.h>
#include <string.h>

#include "engine/builtin.h"
#include "host/font_object.h"
#include "host/registry.h"
#include "host/shell_operations.h"

enum {
  /* explorer style, resizable, no read-only box */
  FILE_DIALOG_FLAGS = OFN_EXPLORER | OFN_ENABLESIZING | OFN_HIDEREADONLY,
  FILE_NAME_SIZE = 261,
  MULTIPLE_NAMES_SIZE = 4096,
  COLOR_DIALOG_FLAGS = CC_FULLOPEN | CC_ANYCOLOR,
  FONT_DIALOG_FLAGS = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT | CF_EFFECTS,
  CUSTOM_COLORS = 16,
  POINTS_PER_INCH = 72
};

/* The dialog library's reason for the last failure or cancel, as the
 * system's message table words it. */
static void report_dialog_error(JsVM *vm)
{
  char text[JS_ERROR_TEXT_SIZE];
  if (FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                     CommDlgExtendedError(), 0, text, sizeof text, nullptr))
    snprintf(vm->error, sizeof vm->error, "%s", text);
}

/* Argument i when it is a string, as a C string (caller frees); null
 * otherwise. A zero byte inside merely ends the text early. */
static char *string_argument(JsVM *vm, JsValue *args, int32_t i)
{
  const JsValue *value = js_argument(args, i);
  return value && value->tag == VT_STRING ? js_string_to_cstring(vm, value) : nullptr;
}

/* Argument i converted to a string in place (the conversion may run the
 * script's toString); null when absent. */
static const JsValue *text_argument(JsVM *vm, JsValue *args, int32_t i)
{
  JsValue *value = js_argument(args, i);
  if (value)
    js_to_string(vm, value, value);
  return value;
}

/* Both texts are converted before either is copied, so that a toString
 * that fails leaves no copy behind. */
static int message_box(JsVM *vm, JsBuiltinInfo *, void *, JsValue *result, JsValue *args, int32_t)
{
  const JsValue *text_value = text_argument(vm, args, 1);
  const JsValue *caption_value = text_argument(vm, args, 2);
  char *text = text_value ? js_string_to_cstring(vm, text_value) : nullptr;
  char *caption = caption_value ? js_string_to_cstring(vm, caption_value) : nullptr;
  const JsValue *type = js_argument(args, 3);
  int pressed = MessageBoxA(js_shell_main_window(vm), text ? text : "",
                            caption ? caption : "Norvik",
                            type && type->tag == VT_INTEGER ? (UINT)type->u.integer : 0);
  js_sys_free(text);
  js_sys_free(caption);
  *result = js_integer(pressed);
  return 1;
}

/* The filter as the dialog takes it: description and pattern pairs
 * separated by zero bytes, two zero bytes at the end. */
static char *filter_list(JsVM *vm, const JsValue *filter)
{
  if (!filter || filter->tag != VT_STRING)
    return nullptr;
  uint32_t length = filter->u.string->length;
  char *list = (char *)js_sys_zalloc(vm, (size_t)length + 2);
  memcpy(list, filter->u.string->bytes, length);
  for (uint32_t i = 0; i < length; ++i)
    if (list[i] == '|')
      list[i] = 0;
  return list;
}

/* Row magic: 1 for the open dialog, 0 for the save dialog. The initial
 * name goes into the dialog's own name buffer; one that does not fit there
 * is refused rather than cut, which would offer another file. */
static int file_dialog(JsVM *vm, JsBuiltinInfo *, void *, JsValue *result, JsValue *args,
                       int32_t open)
{
  *result = js_boolean(0);
  const JsValue *multiple = js_argument(args, 4);
  int several = open && multiple && multiple->tag == VT_BOOLEAN && multiple->u.boolean;
  uint32_t size = several ? MULTIPLE_NAMES_SIZE : FILE_NAME_SIZE;
  const JsValue *initial = js_argument(args, 3);
  if (initial && initial->tag == VT_STRING && initial->u.string->length >= size)
    return 1;
  char *names = (char *)js_sys_zalloc(vm, size);
  if (initial && initial->tag == VT_STRING)
    memcpy(names, initial->u.string->bytes, initial->u.string->length);
  char *filter = filter_list(vm, js_argument(args, 1));
  char *title = string_argument(vm, args, 2);
  OPENFILENAMEA dialog = {};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = js_shell_main_window(vm);
  dialog.lpstrFilter = filter;
  dialog.lpstrFile = names;
  dialog.nMaxFile = size;
  dialog.lpstrTitle = title;
  dialog.Flags = FILE_DIALOG_FLAGS | (several ? OFN_ALLOWMULTISELECT : 0);
  BOOL chosen = open ? GetOpenFileNameA(&dialog) : GetSaveFileNameA(&dialog);
  js_sys_free(filter);
  js_sys_free(title);
  if (!chosen)
    report_dialog_error(vm);
  else if (several)
    js_zero_list_array(vm, names, size, result);
  else
    js_make_cstring(vm, result, names);
  js_sys_free(names);
  return 1;
}

/* The dialog starts from the initial colour only when told to use it
 * (CC_RGBINIT); without that flag it would start from black. */
static int choose_color(JsVM *vm, JsBuiltinInfo *, void *, JsValue *result, JsValue *args,
                        int32_t)
{
  *result = js_boolean(0);
  COLORREF custom[CUSTOM_COLORS] = {};
  CHOOSECOLORA dialog = {};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = js_shell_main_window(vm);
  dialog.lpCustColors = custom;
  dialog.Flags = COLOR_DIALOG_FLAGS;
  const JsValue *initial = js_argument(args, 1);
  if (initial && initial->tag == VT_INTEGER) {
    dialog.rgbResult = js_exchange_red_blue((uint32_t)initial->u.integer);
    dialog.Flags |= CC_RGBINIT;
  }
  if (ChooseColorA(&dialog))
    *result = js_integer((int32_t)js_exchange_red_blue(dialog.rgbResult));
  else
    report_dialog_error(vm);
  return 1;
}

static int choose_font(JsVM *vm, JsBuiltinInfo *, void *, JsValue *result, JsValue *args,
                       int32_t)
{
  *result = js_null();
  FontDescription chosen = {};
  CHOOSEFONTA dialog = {};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = js_shell_main_window(vm);
  dialog.lpLogFont = &chosen.font;
  dialog.Flags = FONT_DIALOG_FLAGS;
  if (const FontDescription *given = js_font_description(vm, js_argument(args, 1))) {
    chosen = *given;
    dialog.rgbColors = js_exchange_red_blue((uint32_t)given->color);
    HDC screen = GetDC(nullptr);
    int height = MulDiv(given->size, GetDeviceCaps(screen, LOGPIXELSY), POINTS_PER_INCH);
    ReleaseDC(nullptr, screen);
    /* sizes out of range wrap rather than overflow */
    chosen.font.lfHeight = (LONG)(0u - (uint32_t)height);
    dialog.iPointSize = (INT)((uint32_t)given->size * 10u);
  }
  if (ChooseFontA(&dialog)) {
    chosen.color = (int32_t)js_exchange_red_blue(dialog.rgbColors);
    chosen.size = dialog.iPointSize / 10;
    js_new_font_object(vm, result, &chosen);
  } else {
    report_dialog_error(vm);
  }
  return 1;
}

static int browse(JsVM *vm, JsBuiltinInfo *, void *, JsValue *result, JsValue *args, int32_t)
{
  *result = js_boolean(0);
  char *title = string_argument(vm, args, 1);
  char *initial = string_argument(vm, args, 2);
  const JsValue *computers = js_argument(args, 3);
  char path[MAX_PATH];
  if (js_browse_for_folder(js_shell_main_window(vm), title, initial,
                           computers && js_to_boolean(computers), path, sizeof path))
    js_make_cstring(vm, result, path);
  js_sys_free(title);
  js_sys_free(initial);
  return 1;
}

/* Dialogs keeps nothing: its instances are the class object again. */
static void construct(JsVM *vm, JsBuiltinInfo *info, JsValue *, JsValue *result)
{
  js_bind_instance(vm, result, info, nullptr);
}

static const JsMember DIALOGS_MEMBERS[] = {
  JS_METHOD("msgBox", message_box, 0),
  JS_METHOD("fileOpen", file_dialog, 1),
  JS_METHOD("fileSave", file_dialog, 0),
  JS_METHOD("chooseColor", choose_color, 0),
  JS_METHOD("chooseFont", choose_font, 0),
  JS_METHOD("browse", browse, 0),
  JS_METHOD("toString", js_member_object_text, 0),
};

static const JsClassDefinition DIALOGS_CLASS = {
  "Dialogs", 0, 0, JS_MEMBERS(DIALOGS_MEMBERS), nullptr, construct, nullptr,
  nullptr, nullptr, nullptr, 0, nullptr, nullptr,
};

void js_register_dialogs(JsVM *vm)
{
  js_define_class(vm, &DIALOGS_CLASS);
}
