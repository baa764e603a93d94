#ifndef VOSCA_HOST_REGISTRY_H
#define VOSCA_HOST_REGISTRY_H

#include <stdint.h>

struct JsVM;
struct JsValue;

/* RegKey: an open registry key by a path from one of the seven root names,
 * with its sub-keys and values. */
void js_register_reg_key(JsVM *vm);
/* RegValue: a detached registry value (name, type, raw data). */
void js_register_reg_value(JsVM *vm);

/* The registry data encoding of a value, shared with the profile files:
 * integers as 4 bytes little-endian, floats as 8-byte doubles, strings as
 * their bytes and one zero byte, arrays as their integer, float and string
 * elements in index order. 0 for any other kind, which encodes to nothing.
 * On 1 *bytes is system memory of *size bytes followed by two zero bytes
 * (room for a multi-string terminator, and a guard for readers that scan
 * for one), owned by the caller. */
int js_encode_value_data(JsVM *vm, const JsValue *value, uint8_t **bytes, uint32_t *size);

/* The array of the zero-terminated strings of a list of `size` bytes, from
 * its start up to the first empty one; the last may end at the end of the
 * list instead. Returns their count. */
uint32_t js_zero_list_array(JsVM *vm, const char *list, uint32_t size, JsValue *out);

/* A string argument as a C string for the system (caller frees it), or
 * null when the value is no string or holds a zero byte, which would make
 * the system see a shorter, different name. */
char *js_system_text(JsVM *vm, const JsValue *value);
/* Any value as a text for the system: converted to a string as scripts
 * convert it, then as js_system_text. */
char *js_converted_system_text(JsVM *vm, const JsValue *value);

/* Puts the system's message text for an error code into the error text,
 * where js_error_message finds it (empty when the system has none). */
void js_system_error_text(JsVM *vm, uint32_t code);

#endif
