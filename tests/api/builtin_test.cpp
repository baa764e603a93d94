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
  // A script value held outside any heap object, so only probe_mark keeps it from being collected.
  JsValue kept;
  // Points at destroyed_count; set by the constructor.
  int *destroyed;
};

// Reset by the fixture before every test; the two callbacks count into them.
int destroyed_count = 0;
int contexts_freed = 0;

// The class state only counts its release: it goes with the descriptor.
void probe_state_free(void *)
{
  ++contexts_freed;
}

void probe_destroy(JsBuiltinInfo *, void *data)
{
  // Counts the call and frees the calloc'd data, so a destructor run twice would show as a count
  // of 2.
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
  // Allocated here and freed only by probe_destroy.
  ProbeData *probe = (ProbeData *)calloc(1, sizeof(ProbeData));
  probe->destroyed = &destroyed_count;
  JsValue *text = js_argument(args, 1);
  // With no first argument, kept is undefined.
  probe->kept = text ? *text : js_undefined();
  // Once bound, the instance's data is handed to probe_destroy and probe_mark by the engine.
  js_bind_instance(vm, result, info, probe);
}

int probe_to_string(JsVM *vm, JsBuiltinInfo *, void *data, JsValue *result, JsValue *, int32_t)
{
  // The class object answers "[type Function]" in the tests, and instances "[object Probe]".
  if (js_is_class_object(data))
    js_class_object_text(vm, result);
  else
    js_object_text(vm, result, "Probe");
  return 1;
}

// Getter of kept; it is registered with JS_MEMBER_INSTANCE, so data belongs to an instance.
int probe_kept(JsVM *, JsBuiltinInfo *, void *data, JsValue *value, int32_t)
{
  *value = ((ProbeData *)data)->kept;
  return 1;
}

const JsMember PROBE_MEMBERS[] = {
  JS_PROPERTY("kept", probe_kept, nullptr, 0, JS_MEMBER_INSTANCE),
  JS_METHOD("toString", probe_to_string, 0),
};

// Fields by position: name, flags, a zero field, the member table, then constructor, destructor
// and mark routine. No fallbacks follow, then the state slot and probe_state_free, which the tests
// expect to run once per interpreter.
const JsClassDefinition PROBE_CLASS = {
  "Probe", 0, 0, JS_MEMBERS(PROBE_MEMBERS), nullptr, probe_construct, probe_destroy, probe_mark,
  nullptr, nullptr, 1, nullptr, probe_state_free,
};

void define_probe(JsInterp *interp)
{
  // Handed to js_define_module as a module routine.
  js_define_class(interp->vm, &PROBE_CLASS);
}

// The table class: one routine serving several rows by their magic,
// instance-only rows, read-only rows whose writes are ignored or left to the
// tables, and fallback routines for names of no row.
int table_twice(JsVM *, JsBuiltinInfo *, void *, JsValue *result, JsValue *args, int32_t magic)
{
  // Multiplies the first argument by the row's magic; a missing or non-integer argument counts as
  // 0. For example, Table.triple(4) is 3 * 4 = 12.
  JsValue *argument = js_argument(args, 1);
  *result = js_integer(magic * (argument && argument->tag == VT_INTEGER ? argument->u.integer : 0));
  return 1;
}

int table_constant(JsVM *, JsBuiltinInfo *, void *, JsValue *value, int32_t magic)
{
  *value = js_integer(magic);
  return 1;
}

int table_fallback_method(JsVM *vm, JsBuiltinInfo *, void *, JsSymbol name, JsValue *result,
                          JsValue *)
{
  // Answers the called name as a string, so Table.anything() is "anything".
  js_make_cstring(vm, result, js_symbol_name(vm, name));
  return 1;
}

int table_fallback_property(JsVM *vm, JsBuiltinInfo *, void *, JsSymbol name, int set,
                            JsValue *value)
{
  // Only names beginning "dyn" are claimed; a 0 answer leaves the others, such as Table.other,
  // undefined.
  if (strncmp(js_symbol_name(vm, name), "dyn", 3) != 0)
    return 0;
  // A write to a "dyn" name is accepted and dropped; a read answers the name.
  if (!set)
    js_make_cstring(vm, value, js_symbol_name(vm, name));
  return 1;
}

void table_construct(JsVM *vm, JsBuiltinInfo *info, JsValue *, JsValue *result)
{
  // A one-byte allocation gives the instance non-null data, which table_destroy frees.
  js_bind_instance(vm, result, info, calloc(1, 1));
}

void table_destroy(JsBuiltinInfo *, void *data) { free(data); }

// Fills the sizeof(int32_t) class state given in TABLE_CLASS; table_state reads the 42 back.
void table_state_init(JsVM *, void *state) { *(int32_t *)state = 42; }

int table_state(JsVM *, JsBuiltinInfo *info, void *, JsValue *value, int32_t)
{
  *value = js_integer(*(int32_t *)js_class_state(info));
  return 1;
}

const JsMember TABLE_MEMBERS[] = {
  JS_METHOD("double", table_twice, 2),
  JS_METHOD("triple", table_twice, 3),
  JS_INSTANCE_METHOD("tenfold", table_twice, 10),
  JS_CONSTANT("seven", table_constant, 7),
  JS_PROPERTY("eight", table_constant, nullptr, 8, 0),
  JS_PROPERTY("mine", table_constant, nullptr, 9, JS_MEMBER_INSTANCE | JS_MEMBER_IGNORE_WRITE),
  JS_PROPERTY("state", table_state, nullptr, 0, 0),
};

// JS_CLASS_CALL_CONSTRUCTS lets Table() construct without new, and JS_CLASS_NAME_TEXT turns the
// class object's text into "[object Table]".
const JsClassDefinition TABLE_CLASS = {
  "Table", JS_CLASS_CALL_CONSTRUCTS | JS_CLASS_NAME_TEXT, 0, JS_MEMBERS(TABLE_MEMBERS), nullptr,
  table_construct, table_destroy, nullptr, table_fallback_method, table_fallback_property,
  sizeof(int32_t), table_state_init, nullptr,
};

void define_table(JsInterp *interp)
{
  js_define_class(interp->vm, &TABLE_CLASS);
}

void raising_module(JsInterp *interp)
{
  // The raised message becomes the interpreter's error text, and js_define_module answers 0.
  js_vm_raise_error(interp->vm, "module failed");
}

class BuiltinTest : public InterpTest {
 protected:
  void SetUp() override
  {
    // The counters are reset before the interpreter exists, so only this test's objects count.
    destroyed_count = 0;
    contexts_freed = 0;
    InterpTest::SetUp();
    // Probe is defined in every test of this fixture.
    ASSERT_EQ(js_define_module(interp_, define_probe), 1) << error();
  }
};

TEST_F(BuiltinTest, UnreachableInstanceIsDestroyedExactlyOnce)
{
  eval("p = new Probe('x'); p = null;");
  EXPECT_EQ(destroyed_count, 0);
  // Setting p to null makes the instance unreachable, but only a collection destroys it.
  js_collect(interp_->vm);
  EXPECT_EQ(destroyed_count, 1);
  // A second collection must not run the destructor again.
  js_collect(interp_->vm);
  EXPECT_EQ(destroyed_count, 1);
  js_destroy_interp(interp_);
  // Cleared so TearDown does not destroy the interpreter a second time.
  interp_ = nullptr;
  EXPECT_EQ(destroyed_count, 1);
  // The class state is freed exactly once, with the interpreter.
  EXPECT_EQ(contexts_freed, 1);
}

TEST_F(BuiltinTest, LiveInstancesAndTheContextAreReleasedWithTheInterpreter)
{
  eval("a = new Probe(); b = new Probe();");
  // Both instances are reachable through globals, so the collection keeps them; destroying the
  // interpreter runs both destructors.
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
  // Garbage strings and repeated collections would reclaim "alive" unless probe_mark reaches it
  // through the instance data.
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
  // A plain integer is no instance of Number.
  EXPECT_FALSE(js_is_instance_of(interp_->vm, &number, "Number"));
}

TEST_F(BuiltinTest, PropertyOfTheClassObjectIsSeenByEveryInstance)
{
  // The property is set on the class object after early exists, and both old and new instances see
  // it.
  eval("early = new Probe(); Probe.shared = 5;");
  EXPECT_EQ(evalText("early.shared"), "5");
  EXPECT_EQ(evalText("(new Probe()).shared"), "5");
}

TEST_F(BuiltinTest, UnknownMethodRunsTheInstancesScriptFunction)
{
  // hello has no member row, so the call reaches the script function stored on the instance, with
  // this bound to r.
  eval("r = new Probe('k'); r.hello = function (n) { return this.kept + n; };");
  EXPECT_EQ(evalText("r.hello(1)"), "k1");
}

TEST_F(BuiltinTest, GlobalFunctionIsABuiltinValueOfTypeObject)
{
  // A built-in global function is a VT_BUILTIN value of type "object" with no instance data and no
  // method in its info.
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

TEST_F(BuiltinTest, ClassTableRowsMagicAndFallbacks)
{
  ASSERT_EQ(js_define_module(interp_, define_table), 1) << error();
  // one routine, several rows; instance rows stay away from the class object
  EXPECT_EQ(evalText("Table.double(4) + ',' + Table.triple(4) + ',' + (new Table()).tenfold(4)"),
            "8,12,40");
  // tenfold is an instance-only row, so the class object does not have it.
  EXPECT_EQ(evalText("typeof Table.tenfold"), "undefined");
  EXPECT_EQ(evalText("'' + Table + ',' + Table().seven"), "[object Table],7");
  // a read-only row ignores writes; without the flag the write goes to the table
  EXPECT_EQ(evalText("Table.seven = 1; Table.eight = 2; Table.seven + ',' + Table.eight + ',' +"
                     " typeof Table.__proto__.seven + ',' + Table.__proto__.eight"),
            "7,8,undefined,2");
  // mine is instance-only and ignores writes: it stays 9 and is absent from the class object.
  EXPECT_EQ(evalText("t = new Table(); t.mine = 1; t.mine + ',' + Table.mine"), "9,undefined");
  // names of no row reach the fallbacks
  EXPECT_EQ(evalText("Table.anything() + ',' + Table.dynamic + ',' + Table.other"),
            "anything,dynamic,undefined");
  // Reads the class state filled by table_state_init.
  EXPECT_EQ(evalText("Table.state"), "42");
  const JsClassDefinition *definition = nullptr;
  JsValue table;
  js_get_var(interp_, "Table", &table);
  ASSERT_EQ(table.tag, VT_BUILTIN);
  // The info leads back to the very definition passed to js_define_class.
  definition = js_class_definition(table.u.instance->info);
  EXPECT_EQ(definition, &TABLE_CLASS);
}

}  // namespace
