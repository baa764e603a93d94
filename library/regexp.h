#ifndef VOSCA_LIBRARY_REGEXP_H
#define VOSCA_LIBRARY_REGEXP_H

#include <stdint.h>

struct JsVM;
struct JsValue;
struct JsString;

/* The RegExp class over PCRE2's POSIX wrapper, with the static match state
 * of the interpreter. Image literals are made through its constructor. */
void js_register_regexp(JsVM *vm);

/* A RegExp instance: a value of the class bound to "RegExp" with instance
 * data (the class object does not count). */
int js_is_regexp(JsVM *vm, const JsValue *value);

/* The routines of String.match, replace, search and split. `text` is a
 * string value kept reachable by the caller; it becomes the last input
 * (except for split, which leaves the match state alone). */
void js_regexp_match(JsVM *vm, const JsValue *text, const JsValue *regexp, JsValue *result);
void js_regexp_replace(JsVM *vm, const JsValue *text, const JsValue *regexp,
                       const JsString *replacement, JsValue *result);
void js_regexp_search(JsVM *vm, const JsValue *text, const JsValue *regexp, JsValue *result);
void js_regexp_split(JsVM *vm, const JsValue *text, const JsValue *regexp, uint32_t limit,
                     JsValue *result);

#endif
