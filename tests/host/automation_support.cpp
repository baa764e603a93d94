/*
 * Holds one interpreter in a file-level pointer. Call start first and stop last. A run's result
 * reaches the test as text, or as the engine's error message.
 */
#include "tests/host/automation_support.h"

#include "engine/heap.h"
#include "engine/vosca.h"

static JsInterp *interp;

void automation_test_start() { interp = js_create_interp(nullptr); }

std::string automation_test_run(const std::string &script)
{
  if (!js_eval(interp, script.c_str()))
    return std::string("error: ") + js_error_message(interp);
  JsValue value;
  js_result(interp, &value);
  js_set_var(interp, "__shown", &value);
  // The value goes through a script variable and `'' + value` so that the script's own string
  // conversion produces the text.
  js_eval(interp, "__shown = '' + __shown;");
  JsValue text;
  js_get_var(interp, "__shown", &text);
  return text.tag == VT_STRING ? std::string(text.u.string->bytes, text.u.string->length)
                               : "<not a string>";
}

void automation_test_collect() { js_collect(interp->vm); }

void automation_test_stop()
{
  js_destroy_interp(interp);
  interp = nullptr;
}
