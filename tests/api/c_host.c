/* A host written in C: the interface header compiles as C, and the library
 * runs a script for it and hands back the result value. */
#include "engine/vosca.h"

#include <string.h>

int c_host_evaluates(int *result, char *error, size_t error_size)
{
  JsInterpOptions options;
  js_init_default_options(&options);
  JsInterp *interp = js_create_interp(&options);
  if (!interp)
    return 0;
  int completed = js_eval(interp, "var answer = 6 * 7; answer;");
  JsValue value;
  js_get_var(interp, "answer", &value);
  *result = value.tag == VT_INTEGER ? value.u.integer : -1;
  if (!js_eval(interp, "syntax ("))
    strncpy(error, js_error_message(interp), error_size - 1);
  js_destroy_interp(interp);
  return completed;
}
