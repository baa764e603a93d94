/*
 * Builds one process-wide shell operations table that fills in only the instance handle, and hands
 * it to an interpreter or takes it back.
 */
#include "tools/vosca/shell_table.h"

#include "host/shell_operations.h"

namespace {

HINSTANCE toolInstance() { return GetModuleHandleA(nullptr); }

const JsShellOperations &toolOperations() {
  static const JsShellOperations operations = [] {
    // The table is zero-initialized, so every other operation stays null.
    JsShellOperations table = {};
    table.GetInstanceHandle = toolInstance;
    return table;
  }();
  return operations;
}

}  // namespace

void handShellOperations(JsInterp *interp) { js_shell_set_operations(interp, &toolOperations()); }

void withdrawShellOperations(JsInterp *interp) { js_shell_set_operations(interp, nullptr); }
