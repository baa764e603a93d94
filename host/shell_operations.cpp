#include "host/shell_operations.h"

#include "engine/vosca.h"

#include <map>

/* Host classes see the machine, not the interpreter, so the records are kept
 * by machine. Every interpreter runs on the user-interface thread. */
static std::map<JsVM *, const JsShellOperations *> &records()
{
  static std::map<JsVM *, const JsShellOperations *> by_machine;
  return by_machine;
}

void js_shell_set_operations(JsInterp *interp, const JsShellOperations *operations)
{
  if (!interp)
    return;
  if (operations)
    records()[interp->vm] = operations;
  else
    records().erase(interp->vm);
}

const JsShellOperations *js_shell_operations(JsVM *vm)
{
  auto found = records().find(vm);
  return found == records().end() ? nullptr : found->second;
}

HWND js_shell_main_window(JsVM *vm)
{
  const JsShellOperations *operations = js_shell_operations(vm);
  return operations && operations->GetMainWindowHandle ? operations->GetMainWindowHandle()
                                                       : nullptr;
}
