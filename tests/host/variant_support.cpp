/*
 * Makes a machine through js_vm_create with argument 0; variant_test_release destroys it.
 */
#include "tests/host/variant_support.h"

#include "engine/vm.h"

JsVM *variant_test_machine() { return js_vm_create(0); }

void variant_test_release(JsVM *vm) { js_vm_destroy(vm); }
