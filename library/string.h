#ifndef VOSCA_LIBRARY_STRING_H
#define VOSCA_LIBRARY_STRING_H

#include <stdint.h>

struct JsVM;
struct JsValue;

/* The String class: serves string values, with String(v), new String(v),
 * the byte-wise methods and the HTML wrappers. */
void js_register_string(JsVM *vm);

/* Pushes n values on the machine stack, so that the collector keeps them
 * while script code runs from a routine; returns the first. The caller
 * restores vm->sp when done (a raise restores it by itself). */
JsValue *js_push_roots(JsVM *vm, const JsValue *values, uint32_t n);

/* A text that grows in steps inside a heap string held by a rooted slot, so
 * that conversions running script code between appends cannot lose it and a
 * raise leaks nothing. */
struct JsTextBuilder {
  JsValue *slot;
  uint32_t length;
  uint32_t capacity;
  uint32_t step;
};
void js_text_begin(JsVM *vm, JsTextBuilder *text, JsValue *rooted_slot, uint32_t step);
void js_text_append(JsVM *vm, JsTextBuilder *text, const char *bytes, uint32_t length);
/* The slot now holds the finished string of the appended bytes. */
void js_text_finish(JsTextBuilder *text);

#endif
