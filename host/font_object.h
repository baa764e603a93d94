#ifndef VOSCA_HOST_FONT_OBJECT_H
#define VOSCA_HOST_FONT_OBJECT_H

#include <windows.h>

#include <stdint.h>

struct JsVM;
struct JsValue;

/* What a FontObject holds: the system's logical font, the colour as
 * scripts write it (0xRRGGBB) and the size in points. */
struct FontDescription {
  LOGFONTA font;
  int32_t color;
  int32_t size;
};

/* FontObject: a font description for the font dialog, and the list of the
 * installed fonts. */
void js_register_font_object(JsVM *vm);

/* The description of a FontObject value, or null for any other value. */
FontDescription *js_font_description(JsVM *vm, const JsValue *value);
/* *target becomes a new FontObject holding a copy of `description`; null
 * when the class is not bound. */
void js_new_font_object(JsVM *vm, JsValue *target, const FontDescription *description);

/* Script colours (0xRRGGBB) and the system's (0x00BBGGRR) differ in the
 * order of red and blue; the same exchange converts both ways. */
inline uint32_t js_exchange_red_blue(uint32_t color)
{
  return (color & 0xFF00FF00u) | ((color & 0xFFu) << 16) | ((color >> 16) & 0xFFu);
}

#endif
