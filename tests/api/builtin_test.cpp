// The built-in class interface: registering a class, binding instances,
// destructors exactly once, mark routines, class contexts and the
// conventional answers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "api_test_support.h"
#include "engine/builtin.h"
#include "engine/heap.h"
#include "engine/symbols.h"
#include "engine/vm.h"

using namespace api_test;

namespace {

// Instance data of the probe class: a value only the mark routine keeps
// alive, and the counter its destructor bumps.
struct ProbeData {
  JsValue kept;
  int *destroyed;
};

int destroyed_count = 0;
int contexts_freed = 0;

enum ProbeName { PROBE_KEPT, PROBE_NAMES };
const char *const PROBE_NAME_TEXTS[PROBE_NAMES] = {"kept"};

void probe_context_free(void *context)
{
  ++contexts_freed;
  js_sys_free(context);
}

void probe_destroy(JsBuiltinInfo *, void *data)
{
  ProbeData *probe = (ProbeData *)data;
  ++*probe->destroyed;
  free(probe);
}

void probe_mark(JsBuiltinInfo *, void *data)
{
  if (data)  // the class object has no data
    js_mark_value(&((ProbeData *)data)->kept);
}

void probe_construct(JsVM *vm, JsBuiltinInfo *info, JsValue *args, JsValue *result)
{
  ProbeData *probe = (ProbeData *)calloc(1, sizeof(ProbeData));
  probe->destroyed = &destroyed_count;
  JsValue *text = js_argument(args, 1);
  probe->kept = text ? *text : js_undefined();
  js_bind_instance(vm, result, info, probe);
}

int probe_method(JsVM *vm, JsBuiltinInfo *, void *data, JsSymbol name, JsValue *result, JsValue *)
{
  if (name != vm->sym_to_string)
    return 0;
  if (js_is_class_object(data))
    js_class_object_text(vm, result);
  else
    js_object_text(vm, result, "Probe");
  return 1;
}

int probe_property(JsVM *, JsBuiltinInfo *info, void *data, JsSymbol name, int set, JsValue *value)
{
  const JsSymbol *names = (const JsSymbol *)info->context;
  if (name != names[PROBE_KEPT] || js_is_class_object(data) || set)
    return 0;
  *value = ((ProbeData *)data)->kept;
  return 1;
}

void define_probe(JsInterp *interp)
{
  JsVM *vm = interp->vm;
  JsBuiltinInfo *info = js_new_builtin_info(vm);
  info->context = js_intern_names(vm, PROBE_NAME_TEXTS, PROBE_NAMES);
  info->context_free = probe_context_free;
  info->constructor = probe_construct;
  info->destructor = probe_destroy;
  info->mark = probe_mark;
  info->method = probe_method;
  info->property = probe_property;
  js_register_class(vm, "Probe", info);
}

void raising_module(JsInterp *interp)
{
  js_vm_raise_error(interp->vm, "module failed");
}

class BuiltinTest : public InterpTest {
 protected:
  void SetUp() override
  {
    destroyed_count = 0;
    contexts_freed = 0;
    InterpTest::SetUp();
    ASSERT_EQ(js_define_module(interp_, define_probe), 1) << error();
  }
};

TEST_F(BuiltinTest, UnreachableInstanceIsDestroyedExactlyOnce)
{
  eval("p = new Probe('x'); p = null;");
  EXPECT_EQ(destroyed_count, 0);
  js_collect(interp_->vm);
  EXPECT_EQ(destroyed_count, 1);
  js_collect(interp_->vm);
  EXPECT_EQ(destroyed_count, 1);
  js_destroy_interp(interp_);
  interp_ = nullptr;
  EXPECT_EQ(destroyed_count, 1);
  EXPECT_EQ(contexts_freed, 1);
}

TEST_F(BuiltinTest, LiveInstancesAndTheContextAreReleasedWithTheInterpreter)
{
  eval("a = new Probe(); b = new Probe();");
  js_collect(interp_->vm);
  EXPECT_EQ(destroyed_count, 0);
  EXPECT_EQ(contexts_freed, 0);
  js_destroy_interp(interp_);
  interp_ = nullptr;
  EXPECT_EQ(destroyed_count, 2);
  EXPECT_EQ(contexts_freed, 1);
}

TEST_F(BuiltinTest, MarkRoutineKeepsInstanceDataAlive)
{
  // the string is referred to only from the instance data
  eval("p = new Probe('a' + 'live'); 0;");
  for (int i = 0; i < 3; ++i) {
    eval("for (i = 0; i < 200; i++) junk = 'x' + i;");
    js_collect(interp_->vm);
  }
  EXPECT_EQ(evalText("p.kept"), "alive");
}

TEST_F(BuiltinTest, ConventionalTextsAndInstanceOf)
{
  EXPECT_EQ(evalText("(new Probe()).toString()"), "[object Probe]");
  EXPECT_EQ(evalText("Probe.toString()"), "[type Function]");
  JsValue instance = eval("new Probe();");
  EXPECT_TRUE(js_is_instance_of(interp_->vm, &instance, "Probe"));
  EXPECT_FALSE(js_is_instance_of(interp_->vm, &instance, "Boolean"));
  EXPECT_FALSE(js_is_instance_of(interp_->vm, &instance, "NoSuchClass"));
  JsValue number = js_integer(1);
  EXPECT_FALSE(js_is_instance_of(interp_->vm, &number, "Number"));
}

TEST_F(BuiltinTest, PropertyOfTheClassObjectIsSeenByEveryInstance)
{
  eval("early = new Probe(); Probe.shared = 5;");
  EXPECT_EQ(evalText("early.shared"), "5");
  EXPECT_EQ(evalText("(new Probe()).shared"), "5");
}

TEST_F(BuiltinTest, UnknownMethodRunsTheInstancesScriptFunction)
{
  eval("r = new Probe('k'); r.hello = function (n) { return this.kept + n; };");
  EXPECT_EQ(evalText("r.hello(1)"), "k1");
}

TEST_F(BuiltinTest, GlobalFunctionIsABuiltinValueOfTypeObject)
{
  EXPECT_EQ(evalText("typeof parseInt"), "object");
  JsValue value;
  js_get_var(interp_, "parseInt", &value);
  ASSERT_EQ(value.tag, VT_BUILTIN);
  EXPECT_EQ(value.u.instance->data, nullptr);
  EXPECT_EQ(value.u.instance->info->method, nullptr);
}

TEST_F(BuiltinTest, ModuleThatRaisesReportsFailure)
{
  EXPECT_EQ(js_define_module(interp_, raising_module), 0);
  EXPECT_EQ(error(), "module failed");
  EXPECT_EQ(evalText("1 + 1"), "2") << "the interpreter stays usable";
}

}  // namespace
