/*
 * Gives each test a fresh machine, runs assembled text under js_vm_protect, and implements the
 * probe built-in class. Trace output reaches the current test's warnings through a file-level
 * pointer, because the trace hook is a plain function with no context. The probe routines record
 * every request in the ProbeClass counters and name lists. Probe instances are finalized heap
 * blocks whose finalizer forwards to the class destructor.
 */
#include "tests/engine/engine_fixture.h"

#include <cstring>

#include "engine/code.h"
#include "engine/heap.h"
#include "engine/symbols.h"
#include "engine/table.h"

namespace engine_test {

namespace {

// Set by recreate and cleared by TearDown, so trace output lands only in the test that owns the
// live machine.
EngineTest *current = nullptr;

// Only calls whose first argument is at least 1 and whose second is a string become warnings; all
// others are dropped.
void captureTrace(JsVM *, JsValue *args) {
  if (current && args[0].u.integer >= 1 && args[1].tag == VT_STRING)
    current->warningSink(std::string(args[1].u.string->bytes, args[1].u.string->length));
}

}  // namespace

void EngineTest::SetUp() { recreate(0); }

void EngineTest::TearDown() {
  js_vm_destroy(vm);
  vm = nullptr;
  current = nullptr;
}

// The old machine is destroyed first. If creation fails, ASSERT_NE returns early, so the trace
// hook and current are left unset.
void EngineTest::recreate(uint32_t stackValues) {
  js_vm_destroy(vm);
  vm = js_vm_create(stackValues);
  ASSERT_NE(vm, nullptr);
  vm->trace = captureTrace;
  current = this;
  warnings.clear();
}

void EngineTest::warningSink(const std::string &text) { warnings.push_back(text); }

bool EngineTest::protect(void (*body)(JsVM *, void *), void *data) {
  return js_vm_protect(vm, body, data) != 0;
}

namespace {

struct RunRequest {
  const Assembler *assembler;
  const char *name;
  bool bind;
};

// When bind is set, the function is stored in the global of that name and nothing runs. Otherwise
// error and result are cleared first, so afterwards they hold only what this run produced.
void runBody(JsVM *vm, void *data) {
  RunRequest *request = static_cast<RunRequest *>(data);
  JsCode *code = request->assembler->install(vm, request->name);
  if (request->bind) {
    js_new_function(vm, js_global(vm, js_intern_cstring(vm, request->name)), code);
    return;
  }
  JsValue function;
  js_new_function(vm, &function, code);
  vm->error[0] = 0;
  vm->result = js_undefined();
  js_vm_run_function(vm, nullptr, &function, 0, nullptr);
}

}  // namespace

bool EngineTest::run(const std::string &text) {
  Assembler assembler(text);
  RunRequest request = {&assembler, ".main", false};
  return protect(runBody, &request);
}

void EngineTest::define(const char *name, const std::string &text) {
  Assembler assembler(text);
  RunRequest request = {&assembler, name, true};
  // ASSERT_TRUE only returns from define, so the failing test stops with the machine's message.
  ASSERT_TRUE(protect(runBody, &request)) << vm->error;
}

JsValue &EngineTest::global(const char *name) { return *js_global(vm, js_intern_cstring(vm, name)); }

std::string EngineTest::text(const JsValue &value) const {
  if (value.tag != VT_STRING) return "<tag " + std::to_string(value.tag) + ">";
  return std::string(value.u.string->bytes, value.u.string->length);
}

namespace {

ProbeClass *probeOf(JsBuiltinInfo *info) { return static_cast<ProbeClass *>(info->context); }

std::string symbolText(JsVM *vm, JsSymbol s) { return js_symbol_name(vm, s); }

// probeDestroy counts only non-null data. The class object, made with null data, therefore never
// adds to destroyed; each instance made with data adds one.
void probeFinalizeInstance(void *block) {
  JsInstance *instance = static_cast<JsInstance *>(block);
  if (instance->info && instance->info->destructor) instance->info->destructor(instance->info, instance->data);
}

void probeDestroy(JsBuiltinInfo *info, void *data) {
  if (data) ++probeOf(info)->destroyed;
}

// Returns 1 when the name is answered and 0 otherwise. args[0] holds the argument count and
// args[1] the first argument, so "Item" with no arguments is declined.
int probeMethod(JsVM *vm, JsBuiltinInfo *info, void *, JsSymbol method, JsValue *result, JsValue *args) {
  std::string name = symbolText(vm, method);
  probeOf(info)->methods.push_back(name);
  if (name == "ping") { *result = js_integer(42); return 1; }
  if (name == "argc") { *result = args[0]; return 1; }
  if (name == "Item" && args[0].u.integer >= 1) { *result = args[1]; return 1; }
  if (name == "toString") { js_make_cstring(vm, result, "[object Probe]"); return 1; }
  return 0;
}

// Every name is recorded, but only "size" is answered. A write to it is accepted without storing
// anything, so reads still give 7.
int probeProperty(JsVM *vm, JsBuiltinInfo *info, void *, JsSymbol property, int set, JsValue *value) {
  std::string name = symbolText(vm, property);
  (set ? probeOf(info)->writes : probeOf(info)->reads).push_back(name);
  if (name != "size") return 0;
  if (!set) *value = js_integer(7);
  return 1;
}

void probeCall(JsVM *, JsBuiltinInfo *info, void *, JsValue *result, JsValue *args) {
  ++probeOf(info)->calls;
  *result = args[0];
}

// The new instance's data is the probe itself, so it gets a property table and is counted when
// destroyed.
void probeConstruct(JsVM *vm, JsBuiltinInfo *info, JsValue *, JsValue *result) {
  ProbeClass *probe = probeOf(info);
  ++probe->constructed;
  makeProbeInstance(vm, probe, result, probe);
}

}  // namespace

void makeProbeInstance(JsVM *vm, ProbeClass *probe, JsValue *target, void *data) {
  JsInstance *instance = static_cast<JsInstance *>(js_alloc_finalized(vm, sizeof(JsInstance)));
  instance->finalizer = probeFinalizeInstance;
  instance->info = probe->info;
  instance->data = data;
  *target = js_undefined();
  target->tag = VT_BUILTIN;
  target->u.instance = instance;
  // Only instances with data get a property table whose __proto__ points at the class prototype.
  if (data) {
    instance->properties = js_new_table(vm);
    JsValue proto = js_object(probe->info->prototype);
    js_table_set(vm, instance->properties, vm->sym_proto, &proto);
  }
}

void registerProbe(JsVM *vm, ProbeClass *probe, const char *name) {
  JsBuiltinInfo *info = static_cast<JsBuiltinInfo *>(js_alloc_finalized(vm, sizeof(JsBuiltinInfo)));
  info->call = probeCall;
  info->method = probeMethod;
  info->property = probeProperty;
  info->constructor = probeConstruct;
  info->destructor = probeDestroy;
  info->context = probe;
  probe->info = info;
  JsValue *global = js_global(vm, js_intern_cstring(vm, name));
  info->prototype = js_new_table(vm);
  JsValue null = js_null();
  // A null __proto__ ends the prototype chain at the class prototype.
  js_table_set(vm, info->prototype, vm->sym_proto, &null);
  makeProbeInstance(vm, probe, global, nullptr);
}

}  // namespace engine_test
