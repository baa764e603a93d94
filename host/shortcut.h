#ifndef VOSCA_HOST_SHORTCUT_H
#define VOSCA_HOST_SHORTCUT_H

#include <stddef.h>
#include <stdint.h>

struct JsVM;

/* Shortcut: a shell link file read and written through the shell's link
 * object. URLShortcut: an Internet shortcut file, the same way. */
void js_register_shortcut(JsVM *vm);
void js_register_url_shortcut(JsVM *vm);

/* A link's hot key: the key code in the low byte, the modifiers (1 SHIFT,
 * 2 CTRL, 4 ALT, 8 extended key) in the high byte. */

/* The hot key a text such as "CTRL+ALT+F5" names; 0 unless it names a key
 * and at least one of CTRL, SHIFT and ALT (a link then keeps its own). */
uint16_t js_hot_key_from_text(const char *text);
/* The text of a hot key: its modifiers in the order CTRL, SHIFT, ALT and the
 * system's name of its key, joined with "+"; "None" for 0. */
void js_hot_key_text(uint16_t hot_key, char *text, size_t size);

#endif
