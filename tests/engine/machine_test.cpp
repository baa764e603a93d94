// The virtual machine: frames and calls, variables, with lists, handlers,
// errors, host entry points, collection points and bad code.
#include <cstring>
#include <string>

#include "engine/array.h"
#include "engine/builtin.h"
#include "engine/code.h"
#include "engine/fusion.h"
#include "engine/heap.h"
#include "engine/opcodes.h"
#include "engine/symbols.h"
#include "engine/table.h"
#include "tests/engine/engine_fixture.h"

namespace engine_test {
namespace {

using MachineTest = EngineTest;

// function f(a, b) { return b; } as the compiler lays it out
const char *kSecondParameter = R"(
  load_arg 1
  add_2_i
  min_args 4
  load_arg 3
  return
)";

// A program returns whatever is on top of the stack at `return`, and the run stores it in
// vm->result, so this one returns the boolean true.
TEST_F(MachineTest, EmptyProgramYieldsTrue) {
  ASSERT_TRUE(run("const_true\nreturn")) << error();
  EXPECT_EQ(vm->result.tag, VT_BOOLEAN);
  EXPECT_EQ(vm->result.u.boolean, 1);
}

// The calling sequence pushes the arguments, then the count, then the function, and runs `jsr`.
// The result lands on top of those slots, so `apop 3` keeps the result and drops the argument, the
// count and the function (arguments + 2). `min_args 4` covers the this slot, the count slot and
// two parameters. The second parameter was never passed, so it is padded and reads undefined.
TEST_F(MachineTest, MissingArgumentsArePaddedAndTheCallerStackIsRestored) {
  define("f", kSecondParameter);
  // the caller keeps 11 and 22 below the call and reads them afterwards
  ASSERT_TRUE(run(R"(
    const_i 11
    const_i 22
    const_i 7        ; one argument
    const_i1         ; count
    load_global f
    jsr
    apop 3
    store_global r
    store_global r22
    store_global r11
    const_i0
    return
  )")) << error();
  EXPECT_EQ(global("r").tag, VT_UNDEFINED);
  EXPECT_EQ(global("r22").u.integer, 22);
  EXPECT_EQ(global("r11").u.integer, 11);
  // A stack pointer at stack_base + stack_size - 1 is the position the test treats as empty. After
  // the run, nothing that the call or the padding pushed is left behind.
  EXPECT_EQ(vm->sp, vm->stack_base + vm->stack_size - 1);
}

// Slot 1 holds the count (2 here). Slot 2 holds the value pushed last (20) and slot 3 the one
// pushed before it (30), so `load_nth_arg` with 3 yields 30.
TEST_F(MachineTest, ArgumentsAndCountAreSeenByTheCallee) {
  define("count", "load_arg 1\nreturn");
  define("nth", "const_i 3\nload_nth_arg\nreturn");
  ASSERT_TRUE(run(R"(
    const_i 30
    const_i 20
    const_i 2
    load_global count
    jsr
    apop 4
    store_global c
    const_i 30
    const_i 20
    const_i 2
    load_global nth
    jsr
    apop 4
    return
  )")) << error();
  EXPECT_EQ(global("c").u.integer, 2);
  EXPECT_EQ(vm->result.u.integer, 30);
}

// fact(n) returns 1 when n <= 1 and otherwise fact(n - 1) * n. Each recursive call uses the same
// push, count, jsr and `apop 3` sequence, so 10 levels of frames build and unwind to 3628800.
TEST_F(MachineTest, RecursionComputesFactorial) {
  define("fact", R"(
    load_arg 1
    add_2_i
    min_args 3
    load_arg 2
    const_i1
    cmp_le
    iffalse_b more
    const_i1
    return
  more:
    load_arg 2
    const_i1
    sub
    const_i1
    load_global fact
    jsr
    apop 3
    load_arg 2
    mul
    return
  )");
  ASSERT_TRUE(run("const_i 10\nconst_i1\nload_global fact\njsr\napop 3\nreturn")) << error();
  EXPECT_EQ(vm->result.u.integer, 3628800);
}

// The first call uses `jsr` on the integer 3, and the second uses `jsr_w` on a name that no with
// entry or global holds. Each yields undefined and one warning, so `cmp_seq` of the two results is
// true. `apop` still removes the same slot counts as for a real call.
TEST_F(MachineTest, CallingWhatIsNotAFunctionWarnsAndBalancesTheStack) {
  ASSERT_TRUE(run(R"(
    const_i 5
    const_i1
    const_i 3
    jsr
    apop 3
    const_i0
    const_null
    jsr_w nowhere
    apop 2
    cmp_seq
    return
  )")) << error();
  EXPECT_EQ(vm->result.tag, VT_BOOLEAN);
  EXPECT_EQ(vm->result.u.boolean, 1);  // both calls yielded undefined
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[0], "Warning: call a undefined function");
}

// An empty constructor: `new Obj` makes a plain object.
const char *kEmptyConstructor = "load_arg 1\nadd_2_i\nmin_args 2\nconst_undefined\nreturn";

// Pushes a new object made by Obj (stack: [object]).
const char *kNewObject = "const_i0\nload_global Obj\nnew\nswap\napop 2\n";

// `locals 1` reserves local slot 0 for the object. getx is stored as the object's own property,
// and `call_method` runs it with the object as slot 0 (this), so it reads x = 9. The unknown
// method yields undefined plus exactly one warning.
TEST_F(MachineTest, MethodsOfObjectsRunWithThisAndUnknownMethodsWarn) {
  define("Obj", kEmptyConstructor);
  define("getx", "load_arg 0\nload_property x\nreturn");
  ASSERT_TRUE(run(std::string("locals 1\n") + kNewObject + R"(
    store_local 0
    const_i 9
    load_local 0
    store_property x
    load_global getx
    load_local 0
    store_property getx
    const_i0
    load_local 0
    call_method nothing
    apop 2
    store_global missing
    const_i0
    load_local 0
    call_method getx
    apop 2
    return
  )")) << error();
  EXPECT_EQ(vm->result.u.integer, 9);
  EXPECT_EQ(global("missing").tag, VT_UNDEFINED);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], "Warning: unknown method \"nothing\"");
}

// Storing b through o.__proto__ puts it in P's table, not o's, yet reading o.b still finds 2
// through the link. Adding a = 1, which the constructor set via this, gives 3.
TEST_F(MachineTest, NewLinksTheObjectToTheConstructorTable) {
  // function P() { this.a = 1 }  P.prototype-style: P's own table holds b
  define("P", "load_arg 1\nadd_2_i\nmin_args 2\nconst_i1\nload_arg 0\nstore_property a\nconst_undefined\nreturn");
  ASSERT_TRUE(run(R"(
    const_i0
    load_global P
    new
    swap
    apop 2
    store_global o
    const_i 2
    load_global o
    load_property __proto__
    store_property b
    load_global o
    load_property a
    load_global o
    load_property b
    add
    return
  )")) << error();
  EXPECT_EQ(vm->result.u.integer, 3);
  // This confirms that b lives only in the constructor's table.
  EXPECT_EQ(js_table_find_own(global("o").u.object, js_intern_cstring(vm, "b")), nullptr);
}

// At the handler, the thrown object itself is on the stack, so `cmp_seq` with the global holding
// it is true. Uncaught throws fail the run, and error() holds the thrown string, or the text of a
// thrown number ("12").
TEST_F(MachineTest, ThrowDeliversTheValueAndErrorsDeliverTheMessage) {
  define("Obj", kEmptyConstructor);
  ASSERT_TRUE(run(std::string(kNewObject) + R"(
    store_global thrown
    try_push caught
    load_global thrown
    throw
  caught:
    load_global thrown
    cmp_seq
    return
  )")) << error();
  EXPECT_EQ(vm->result.u.boolean, 1);
  EXPECT_FALSE(run("const \"boom\"\nthrow"));
  EXPECT_EQ(error(), "boom");
  EXPECT_FALSE(run("const_i 12\nthrow"));
  EXPECT_EQ(error(), "12");
}

// Passes the assembler through protect's void pointer into runWithLines.
struct LineRequest {
  const Assembler *assembler;
};

// Installs the code as "deep", attaches line records and binds the global deep to a new function
// on it. It runs under protect so that a raise during setup shows up in error().
void runWithLines(JsVM *vm, void *data) {
  const Assembler *assembler = static_cast<LineRequest *>(data)->assembler;
  JsCode *code = assembler->install(vm, "deep");
  JsLineRecord lines[] = {{0, 0}, {assembler->offsetAfterLine(3), 41}, {assembler->offsetAfterLine(4), 42}};
  js_code_set_lines(vm, code, assembler->bytes().data(), uint32_t(assembler->bytes().size()), "deep.vcs",
                    lines, 3);
  js_new_function(vm, js_global(vm, js_intern_cstring(vm, "deep")), code);
}

TEST_F(MachineTest, RuntimeErrorInsideTryCarriesFileAndLine) {
  // deep() { return deep(); } overflows the stack on its call (line 42)
  Assembler deep(R"(load_arg 1
    add_2_i
    min_args 2
    const_i0
    load_global deep
    jsr
    return)");
  LineRequest request = {&deep};
  ASSERT_TRUE(protect(runWithLines, &request)) << error();
  ASSERT_TRUE(run(R"(
    try_push caught
    const_i0
    load_global deep
    jsr
    return
  caught:
    return
  )")) << error();
  // A caught runtime error reaches the handler as a value: the file, the line and the message.
  // `return` at the handler hands it back as the result.
  EXPECT_EQ(text(vm->result), "deep.vcs(42) : stack overflow");
  // uncaught, the host entry gets the same text
  EXPECT_FALSE(run("const_i0\nload_global deep\njsr\nreturn"));
  EXPECT_EQ(error(), "deep.vcs(42) : stack overflow");
  // Unwinding the overflowing frames leaves the stack empty and the handler list cleared.
  EXPECT_EQ(vm->sp, vm->stack_base + vm->stack_size - 1);
  EXPECT_EQ(vm->handlers, nullptr);
}

// outer is pushed first and inner second, and both hold p. `load_global_w` finds outer's p = 1.
// After p is deleted from outer, inner's p = 2 is found. q exists only on inner, so the store goes
// there. fresh is on neither and becomes a global. After `with_pop 2`, the lookup of q reaches the
// unset global and yields undefined.
TEST_F(MachineTest, WithListsAreSearchedOutermostFirst) {
  define("Obj", kEmptyConstructor);
  ASSERT_TRUE(run(std::string(kNewObject) + "store_global outer\n" + kNewObject + R"(
    store_global inner
    const_i1
    load_global outer
    store_property p
    const_i2
    load_global inner
    store_property p
    const_i 3
    load_global inner
    store_property q
    load_global outer
    with_push
    load_global inner
    with_push
    load_global_w p      ; the outer object's p
    store_global seen_p
    const_i 30
    store_global_w q     ; inner has q: stored there
    const_i 40
    store_global_w fresh ; nobody has it: a global
    const_undefined
    delete_property_w p  ; deleted from outer
    pop
    load_global_w p      ; now inner's p
    store_global seen_p2
    with_pop 2
    load_global_w q      ; no with entries: global q
    return
  )")) << error();
  EXPECT_EQ(global("seen_p").u.integer, 1);
  EXPECT_EQ(global("seen_p2").u.integer, 2);
  EXPECT_EQ(global("fresh").u.integer, 40);
  EXPECT_EQ(js_table_find_own(global("inner").u.object, js_intern_cstring(vm, "q"))->u.integer, 30);
  EXPECT_EQ(vm->result.tag, VT_UNDEFINED);
}

// The with entry supplies both the function found under self and the object o as this. self
// returns slot 0, so the result is o and `cmp_seq` is true.
TEST_F(MachineTest, WithCallFindsTheFunctionOfAnEntry) {
  define("Obj", kEmptyConstructor);
  define("self", "load_arg 0\nreturn");
  ASSERT_TRUE(run(std::string(kNewObject) + R"(
    store_global o
    load_global self
    load_global o
    store_property self
    load_global o
    with_push
    const_i0
    const_null
    jsr_w self
    apop 2
    load_global o
    cmp_seq
    return
  )")) << error();
  EXPECT_EQ(vm->result.u.boolean, 1);
}

// The inner handler is popped, so "second" reaches the outer handler, which appends "!" and throws
// again with no handler left. The error text is therefore "second!".
TEST_F(MachineTest, NestedHandlersTryPopAndRethrow) {
  // the inner handler is removed by try_pop before its region ends, so the
  // second throw reaches the outer one; the outer rethrows to the host
  EXPECT_FALSE(run(R"(
    try_push outer
    try_push inner
    try_pop 1
    const "second"
    throw
  inner:
    const "wrong"
    return
  outer:
    const "!"
    add
    throw
  )"));
  EXPECT_EQ(error(), "second!");
  // a throw from a called function unwinds its frame to the caller's handler
  define("thrower", "load_arg 1\nadd_2_i\nmin_args 2\nlocals 3\nconst_i 7\nthrow");
  ASSERT_TRUE(run(R"(
    const_i 1
    try_push caught
    const_i0
    load_global thrower
    jsr
    apop 2
    return
  caught:
    add           ; 1 + 7: the stack is as it was at try_push
    return
  )")) << error();
  // thrower's frame and its three locals are discarded. The handler sees the 1 pushed before
  // `try_push`, plus the thrown 7.
  EXPECT_EQ(vm->result.u.integer, 8);
}

// The probe's property routine answers size with 7 and its method routine answers argc with the
// count 0, so the sum is 7. probe.writes lists other as well: the routine is asked about other
// too, before other falls through to a global.
TEST_F(MachineTest, WithEntriesThatAreInstancesAnswerThroughTheirClass) {
  registerProbe(vm, &probe, "Probe");
  makeProbeInstance(vm, &probe, &global("p"), &probe);
  ASSERT_TRUE(run(R"(
    load_global p
    with_push
    load_global_w size     ; the property routine answers 7
    const_i 3
    store_global_w size    ; the routine accepts the write
    const_i 4
    store_global_w other   ; nobody has it: a global
    const_i0
    const_null
    jsr_w argc             ; the method routine answers with the count
    apop 2
    add
    return
  )")) << error();
  EXPECT_EQ(vm->result.u.integer, 7);
  EXPECT_EQ(global("other").u.integer, 4);
  EXPECT_EQ(probe.writes, (std::vector<std::string>{"size", "other"}));
}

// The rolls of depth 1, 0 and -1 together leave the order unchanged, as the order noted at the
// swap shows. The arithmetic then folds 4 2 1 3 to 4 * (2 - 31) = -116.
TEST_F(MachineTest, RollSwapAndPopsKeepTheStackShape) {
  ASSERT_TRUE(run(R"(
    const_i1
    const_i2
    const_i3
    const 4
    roll 4        ; 4 1 2 3
    roll -3       ; 4 2 3 1
    roll 1
    roll 0
    roll -1
    swap          ; 4 2 1 3
    const_i 10
    mul           ; 4 2 1 30
    add           ; 4 2 31
    sub           ; 4 -29
    mul           ; -116
    return
  )")) << error();
  EXPECT_EQ(vm->result.u.integer, -116);
}

// `halt` bypasses the pending handler, the run fails with "Script halted", and the handler list is
// emptied. A following run still succeeds.
TEST_F(MachineTest, HaltEndsTheRunPastEveryTry) {
  EXPECT_FALSE(run("try_push caught\nhalt\ncaught:\nconst_i1\nreturn"));
  EXPECT_EQ(error(), "Script halted");
  EXPECT_EQ(vm->handlers, nullptr);
  ASSERT_TRUE(run("const_i 5\nreturn")) << error();  // the machine stays usable
}

// A global function that calls back into script code and, like a class
// routine, raises again when the callback failed.
void callBack(JsVM *vm, JsBuiltinInfo *, void *, JsValue *result, JsValue *args) {
  // The vector holds only the count 0, so the callback is called with no arguments.
  JsValue vector[1] = {js_integer(0)};
  // args[1] is the function the script passed. If the nested call fails, the raise is repeated so
  // the failure continues into the calling script instead of returning vm->result.
  if (!js_vm_call_function(vm, nullptr, &args[1], 1, vector)) js_vm_raise(vm);
  *result = vm->result;
}

// leaky returns while its `try_push` is still active. The caller's later throw must not resume at
// dead, so resumed stays undefined and no handler remains.
TEST_F(MachineTest, ReturnDropsTheTryRecordsOfItsFrame) {
  // the callee returns inside its try region; the caller's throw must not
  // resume in the finished frame
  define("leaky",
         "try_push dead\nconst_i1\nreturn\ndead:\nconst_i 99\nstore_global resumed\nconst_i1\nreturn");
  EXPECT_FALSE(run("const_i0\nload_global leaky\njsr\napop 2\nconst \"boom\"\nthrow"));
  EXPECT_EQ(error(), "boom");
  EXPECT_EQ(global("resumed").tag, VT_UNDEFINED);
  EXPECT_EQ(vm->handlers, nullptr);
}

// halter halts inside the nested js_vm_call_function, and callBack raises again. The halt still
// passes the script's `try_push`, as a direct halt does.
TEST_F(MachineTest, HaltInsideAHostCallbackStillPassesEveryTry) {
  js_register_function(vm, "callBack", callBack);
  define("halter", "halt");
  EXPECT_FALSE(run(R"(
    try_push caught
    load_global halter
    const_i1
    load_global callBack
    jsr
    apop 3
    return
  caught:
    const_i1
    return
  )"));
  EXPECT_EQ(error(), "Script halted");
  // The first run left vm->halting nonzero during its halt. Here a plain throw is caught again,
  // and halting reads 0 afterwards.
  ASSERT_TRUE(run("try_push caught\nconst \"x\"\nthrow\ncaught:\nreturn")) << error();
  EXPECT_EQ(vm->halting, 0);  // the next run's errors reach its handlers again
}

// Builds n pushes of the integer 1, used to fill the stack to a chosen depth.
std::string manyPushes(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text += "const_i 1\n";
  return text;
}

TEST_F(MachineTest, EveryPushIsCheckedAgainstTheStack) {
  // The fixture rebuilds the machine with 256 before the overflow cases below, so each case is
  // measured against that machine.
  recreate(256);
  // a long array literal's worth of values
  EXPECT_FALSE(run(manyPushes(3000) + "return"));
  EXPECT_EQ(error(), "stack overflow");
  // a call with 130 arguments whose callee pads to 200 parameters
  define("wide", "load_arg 1\nadd_2_i\nmin_args 127\nlocals 120\nconst_i0\nreturn");
  EXPECT_FALSE(run(manyPushes(130) + "const_i 130\nload_global wide\njsr\nreturn"));
  EXPECT_EQ(error(), "stack overflow");
  EXPECT_FALSE(run("locals 30000\nreturn"));
  EXPECT_EQ(error(), "stack overflow");
  // padding itself is checked
  define("pad", "load_arg 1\nadd_2_i\nmin_args 120\nconst_i0\nreturn");
  // After 140 pushes there is no room to pad up to `min_args` 120, so the padding overflows. The
  // same call from an empty stack fits, as the next line shows.
  EXPECT_FALSE(run(manyPushes(140) + "const_i0\nload_global pad\njsr\nreturn"));
  EXPECT_EQ(error(), "stack overflow");
  ASSERT_TRUE(run("const_i0\nload_global pad\njsr\nreturn")) << error();
}

// Each program corrupts the stack or the frame in a different way: popping into the frame,
// negative or oversized pops, a far local, a call count larger than what was pushed, and
// `min_args` without a count. Each must raise the same error rather than run on.
TEST_F(MachineTest, BadCodeRaisesInsteadOfLeavingTheStack) {
  const char *bad[] = {
      "pop\npop\npop\npop\npop\nreturn",       // into the frame's bookkeeping
      "apop 100\nreturn",
      "pop_n -3\nconst_i0\nreturn",
      "load_local 32000\nreturn",
      "const_i 1000\nconst_null\njsr\nreturn",  // count beyond the pushed values
      "const_i0\nmin_args 3\nreturn",            // no count on the stack
  };
  for (const char *text : bad) {
    EXPECT_FALSE(run(text)) << text;
    EXPECT_EQ(error(), "Unimplemented Vosca Script bytecode") << text;
  }
  // argument slots beyond the frame read undefined and ignore stores
  ASSERT_TRUE(run("const_i 5\nstore_arg 100\nload_arg 100\nreturn")) << error();
  EXPECT_EQ(vm->result.tag, VT_UNDEFINED);
  // falling off the end with nothing on the stack ends with undefined
  ASSERT_TRUE(run("nop")) << error();
  EXPECT_EQ(vm->result.tag, VT_UNDEFINED);
}

// Holds the raw bytes to translate and receives the translated code.
struct TranslateRequest {
  std::vector<uint8_t> bytes;
  JsCode *code = nullptr;
};

// Translates the bytes under the unit name "t". If the translation raises, code stays null and
// protect reports the failure.
void translateBody(JsVM *vm, void *data) {
  TranslateRequest *request = static_cast<TranslateRequest *>(data);
  request->code = js_code_translate(vm, request->bytes.data(), uint32_t(request->bytes.size()), 0, "t");
}

// The two `byte` lines disappear from the output. The jump operand 2 is the distance in words from
// the end of the `jmp` (word 2) to `return` (word 4), so it skips `const_i` 7.
TEST_F(MachineTest, TranslationResolvesOperandsAndRejectsBrokenCode) {
  Assembler a("byte 0\njmp end\nbyte 200\nconst_i 7\nend:\nreturn");
  TranslateRequest ok{a.bytes()};
  ASSERT_TRUE(protect(translateBody, &ok)) << error();
  // skipped bytes vanish; the jump lands on `return`; a done ends the code
  const uint32_t expected[] = {JSOP_JMP, 2, JSOP_CONST_I, 7, JSOP_RETURN, JSOP_DONE};
  ASSERT_EQ(ok.code->word_count, 6u);
  EXPECT_EQ(std::memcmp(ok.code->words, expected, sizeof expected), 0);

  std::vector<std::vector<uint8_t>> broken = {
      {JSOP_CONST_I, 0, 0},                        // operand cut short
      {JSOP_JMP, 0, 0, 0, 1, JSOP_CONST_I, 0, 0, 0, 1},  // into an operand
      {JSOP_JMP, 0xFF, 0xFF, 0xFF, 0x00},          // before the code
      {JSOP_CONST, 0, 0, 0, 9},                    // no such constant
      {JSOP_LOAD_GLOBAL, 0, 0, 0, 0},              // no symbol constant
  };
  // Each broken sequence must be rejected at translation with the bytecode error rather than
  // produce code.
  for (auto &bytes : broken) {
    TranslateRequest request{bytes};
    EXPECT_FALSE(protect(translateBody, &request));
    EXPECT_EQ(error(), "Unimplemented Vosca Script bytecode");
  }
}

struct WordsRequest {
  uint32_t opcode;
  const Assembler *assembler;  // outside the body: a raise skips destructors
};

// Installs the assembled code, overwrites its first word with the chosen opcode, and runs it as a
// function with no this and no arguments.
void runPatched(JsVM *vm, void *data) {
  WordsRequest *request = static_cast<WordsRequest *>(data);
  JsCode *code = request->assembler->install(vm);
  code->words[0] = request->opcode;
  JsValue function;
  js_new_function(vm, &function, code);
  js_vm_run_function(vm, nullptr, &function, 0, nullptr);
}

// Carries two assemblers into runTwoUnits.
struct TwoUnits {
  const Assembler *first;
  const Assembler *second;
};

// Installs each assembler as its own unit, named first and second, and binds a global function of
// the same name to each.
void runTwoUnits(JsVM *vm, void *data) {
  TwoUnits *units = static_cast<TwoUnits *>(data);
  JsCode *first = units->first->install(vm, "first");
  js_new_function(vm, js_global(vm, js_intern_cstring(vm, "first")), first);
  JsCode *second = units->second->install(vm, "second");
  js_new_function(vm, js_global(vm, js_intern_cstring(vm, "second")), second);
}

// Both units use constant index 0. If they shared a table, one of the calls would return the
// other's constant instead of "one" and 2.5.
TEST_F(MachineTest, ConstantsOfTwoUnitsStaySeparate) {
  // both units address their own constant 0
  Assembler first("const \"one\"\nreturn"), second("const 2.5\nreturn");
  TwoUnits units = {&first, &second};
  ASSERT_TRUE(protect(runTwoUnits, &units)) << error();
  // Calls both functions with no arguments and adds the results: "one" + 2.5 gives "one2.5".
  ASSERT_TRUE(run("const_i0\nload_global first\njsr\napop 2\nconst_i0\nload_global second\njsr\napop 2\nadd\nreturn"))
      << error();
  EXPECT_EQ(resultText(), "one2.5");
}

TEST_F(MachineTest, OpcodeOutsideTheRangeIsUnimplemented) {
  Assembler assembler("nop\nconst_i0\nreturn");
  // below the first opcode, the prologue group on code that is none, and
  // above the fused opcodes up to the largest the word's opcode bits hold
  for (uint32_t opcode : {0u, 32u, uint32_t(JSOP_ENTER), uint32_t(JSOP_FUSED_END), uint32_t(JS_WORD_OPCODE_MASK)}) {
    WordsRequest request{opcode, &assembler};
    EXPECT_FALSE(protect(runPatched, &request));
    EXPECT_EQ(error(), "Unimplemented Vosca Script bytecode");
  }
}

// Counts how often the hook ran. It is reset by the test before use.
int hookCalls = 0;
// The hook checks that it gets event 2 and the machine's hook_data (77). Returning 7 makes the run
// fail with "hook break 7".
int stopWithSeven(int32_t event, uint32_t data) {
  ++hookCalls;
  EXPECT_EQ(event, 2);
  EXPECT_EQ(data, 77u);
  return 7;
}

TEST_F(MachineTest, HookStopsTheScriptAfterACollection) {
  hookCalls = 0;
  vm->hook = stopWithSeven;
  vm->hook_data = 77;
  // A low threshold makes the endless concatenation loop trigger a collection soon. Only the
  // hook's nonzero return can end the loop.
  vm->heap.threshold = 4096;
  const char *loop = R"(
  again:
    const "a"
    const "b"
    add
    pop
    jmp again
  )";
  EXPECT_FALSE(run(loop));
  EXPECT_EQ(error(), "hook break 7");
  EXPECT_EQ(hookCalls, 1);
  // The hook's stop is an ordinary error: a surrounding `try_push` catches it, and the handler
  // returns its text.
  ASSERT_TRUE(run(std::string("try_push caught\n") + loop + "caught:\nreturn")) << error();
  EXPECT_EQ(text(vm->result), "hook break 7");
}

// Each pass sets head.text to "item" + i, makes a new head, and stores the new head as
// previous.next. The chain from first therefore runs item0, item1, … item1999. With a threshold of
// 8192, many collections happen while the chain is only reachable through globals.
TEST_F(MachineTest, LiveValuesSurviveCollectionsDuringARun) {
  vm->heap.threshold = 8192;
  define("Obj", kEmptyConstructor);
  // builds a list of 2,000 concatenated strings while collecting often
  ASSERT_TRUE(run(std::string(kNewObject) + R"(
    dup
    store_global first
    store_global head
    const_i0
    store_global i
  again:
    const "item"
    load_global i
    add
    load_global head
    store_property text
    load_global head
    store_global previous
    )" + kNewObject + R"(
    store_global head
    load_global head
    load_global previous
    store_property next
    load_global i
    add_1_i
    dup
    store_global i
    const_i 2000
    cmp_lt
    iftrue again
    const_i0
    return
  )")) << error();
  EXPECT_GT(vm->heap.collections, 3u);
  // the first object still leads through all 2,000 links
  JsSymbol next = js_intern_cstring(vm, "next"), textName = js_intern_cstring(vm, "text");
  JsPropertyTable *object = global("first").u.object;
  // Walking 2000 next links from first checks every text. A collection that dropped any link or
  // string would fail here.
  for (int i = 0; i < 2000; ++i) {
    ASSERT_EQ(text(*js_table_find_own(object, textName)), "item" + std::to_string(i));
    object = js_table_find_own(object, next)->u.object;
  }
}

// 100 strings of 60 characters (6000 bytes of text) stay live above the 4096 threshold. The run
// must collect at least once but fewer than 20 times over 500 concatenations, rather than at every
// check point.
TEST_F(MachineTest, LiveDataAboveTheThresholdDoNotCollectAtEveryCheckPoint) {
  vm->heap.threshold = 4096;
  // more live data than the threshold, held by a global
  JsValue &kept = global("kept");
  js_make_array(vm, &kept, 0);
  for (uint32_t i = 0; i < 100; ++i) {
    JsValue item;
    js_make_cstring(vm, &item, std::string(60, char('a' + i % 26)).c_str());
    js_array_put(vm, &global("kept"), &item, i);
  }
  uint32_t before = vm->heap.collections;
  // 500 concatenations of a few bytes each: a handful of thresholds' worth
  ASSERT_TRUE(run(R"(
    const_i0
    store_global i
  again:
    const "a"
    const "b"
    add
    pop
    load_global i
    add_1_i
    dup
    store_global i
    const_i 500
    cmp_lt
    iftrue again
    const_i0
    return
  )")) << error();
  EXPECT_GE(vm->heap.collections - before, 1u);
  EXPECT_LT(vm->heap.collections - before, 20u);
  // The last element is i = 99, and 99 % 26 = 21 gives 'a' + 21 = 'v'. It must survive every
  // collection.
  EXPECT_EQ(text(*js_array_get(vm, &global("kept"), 99)), std::string(60, 'v'));
}

// A 3000-character property name makes the warning text stop at 511 characters. A 5000-character
// thrown string makes the error text stop at 1023.
TEST_F(MachineTest, WarningsAndErrorTextsAreBounded) {
  std::string longName(3000, 'n');
  define("Obj", kEmptyConstructor);
  ASSERT_TRUE(run(std::string(kNewObject) + "load_property " + longName + "\nreturn")) << error();
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].size(), 511u);
  EXPECT_FALSE(run("const \"" + std::string(5000, 'x') + "\"\nthrow"));
  EXPECT_EQ(std::strlen(vm->error), 1023u);
}

TEST_F(MachineTest, UndefinedVariableWarningIsAnOption) {
  // With warn_undefined as the fixture leaves it, reading an unknown global yields undefined
  // silently. Setting it to 1 adds the warning.
  ASSERT_TRUE(run("load_global nowhere\nreturn"));
  EXPECT_TRUE(warnings.empty());
  vm->warn_undefined = 1;
  ASSERT_TRUE(run("load_global nowhere\nreturn"));
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], "Warning: using undefined variable \"nowhere\"");
}

TEST_F(MachineTest, HostCallsRunFunctionsAndMethods) {
  define("sum", "load_arg 1\nadd_2_i\nmin_args 4\nload_arg 2\nload_arg 3\nadd\nreturn");
  // In a host argument vector, element 0 is the count. {2, 40, 2} passes 40 and 2, and sum returns
  // 42.
  JsValue args[3] = {js_integer(2), js_integer(40), js_integer(2)};
  ASSERT_TRUE(js_vm_call_function(vm, "sum", nullptr, 3, args)) << error();
  EXPECT_EQ(vm->result.u.integer, 42);
  // A missing function makes the host call fail, with the warning text as its error.
  EXPECT_FALSE(js_vm_call_function(vm, "nothing", nullptr, 1, args));
  EXPECT_EQ(error(), "Warning: call a undefined function");

  define("Obj", kEmptyConstructor);
  define("twice", "load_arg 1\nadd_2_i\nmin_args 3\nload_arg 2\nload_arg 0\nload_property k\nmul\nreturn");
  ASSERT_TRUE(run(std::string(kNewObject) + "store_global o\nconst_i 3\nload_global o\nstore_property k\n"
                  "load_global twice\nload_global o\nstore_property twice\nconst_i0\nreturn"));
  // The count is 1, the argument is 5, and this is o with k = 3, so twice returns 15.
  JsValue one[2] = {js_integer(1), js_integer(5)};
  ASSERT_TRUE(js_vm_call_method(vm, &global("o"), "twice", 2, one)) << error();
  EXPECT_EQ(vm->result.u.integer, 15);
  // k holds an integer, not a function, so the host call fails as an unknown method.
  EXPECT_FALSE(js_vm_call_method(vm, &global("o"), "k", 1, one));
  EXPECT_EQ(error(), "Warning: unknown method \"k\"");
  JsValue number = js_integer(1);
  // On an integer receiver the call fails, and the stack is left as it was.
  EXPECT_FALSE(js_vm_call_method(vm, &number, "anything", 1, one));
  EXPECT_EQ(vm->sp, vm->stack_base + vm->stack_size - 1);
}

// call_method, a call from the host and a with entry of jsr_w find a
// string's own script function alike; only what a miss does differs.
TEST_F(MachineTest, MethodCallsFromEveryEntryFindTheSameFunction) {
  // Strings are served by the probe class. The string made by add gets its own table, where five
  // is stored.
  registerProbe(vm, &probe, "Probe");
  vm->classes[VT_STRING] = probe.info;
  define("five", "const_i 5\nreturn");
  ASSERT_TRUE(run(R"(
    const "ab"
    const "c"
    add                     ; a heap string
    store_global s
    load_global five
    load_global s
    store_property five     ; into the string's own table
    const_i0
    load_global s
    call_method five
    apop 2
    store_global by_call_method
    load_global s
    with_push
    const_i0
    const_null
    jsr_w five
    apop 2
    return
  )")) << error();
  EXPECT_EQ(global("by_call_method").u.integer, 5);
  EXPECT_EQ(vm->result.u.integer, 5);
  JsValue none[1] = {js_integer(0)};
  ASSERT_TRUE(js_vm_call_method(vm, &global("s"), "five", 1, none)) << error();
  EXPECT_EQ(vm->result.u.integer, 5);

  // On a miss, call_method warns and yields undefined.
  ASSERT_TRUE(run("const_i0\nload_global s\ncall_method none\napop 2\nreturn"));
  EXPECT_EQ(vm->result.tag, VT_UNDEFINED);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], "Warning: unknown method \"none\"");
  // The host call fails with that same text as its error, without adding a warning.
  EXPECT_FALSE(js_vm_call_method(vm, &global("s"), "none", 1, none));
  EXPECT_EQ(error(), "Warning: unknown method \"none\"");
  EXPECT_EQ(warnings.size(), 1u);
}

// `new Probe` goes through the class's constructor routine. ping returns 42 and size reads 7, so
// total is 49. The write to size is taken by the routine, while other falls to the own table.
// Calling Probe itself returns its count 2. probe.calls is 1 even though ping ran twice.
TEST_F(MachineTest, BuiltinClassRoutinesAnswerCallsPropertiesAndNew) {
  registerProbe(vm, &probe, "Probe");
  ASSERT_TRUE(run(R"(
    locals 1
    const_i0
    load_global Probe
    new
    swap
    apop 2
    store_local 0
    const_i0
    load_local 0
    call_method ping
    apop 2
    load_local 0
    load_property size
    add                     ; 42 + 7
    store_global total
    const_i 5
    load_local 0
    store_property size     ; the routine takes it
    const_i 6
    load_local 0
    store_property other    ; falls to the own table
    load_local 0
    load_property other
    store_global other
    const_i 8
    const_i 9
    const_i2
    load_global Probe
    jsr                     ; the call routine returns the count
    apop 4
    store_global called
    load_local 0
    with_push
    const_i0
    const_null
    jsr_w ping              ; answered by the with entry
    apop 2
    return
  )")) << error();
  EXPECT_EQ(probe.constructed, 1);
  EXPECT_EQ(global("total").u.integer, 49);
  EXPECT_EQ(global("other").u.integer, 6);
  EXPECT_EQ(global("called").u.integer, 2);
  EXPECT_EQ(probe.calls, 1);
  EXPECT_EQ(vm->result.u.integer, 42);
  EXPECT_EQ(probe.writes, (std::vector<std::string>{"size", "other"}));
  EXPECT_TRUE(warnings.empty());
}

// With the count -2, Probe is constructed once, and second reads slot 3 as 8, just as with a count
// of 2.
TEST_F(MachineTest, ANegativeCountStandsForThatManyArguments) {
  // array literals call their constructor with the count -n
  registerProbe(vm, &probe, "Probe");
  define("second", "load_arg 1\nadd_2_i\nmin_args 4\nload_arg 3\nreturn");
  ASSERT_TRUE(run(R"(
    const_i 8
    const_i 9
    const -2
    load_global Probe
    new
    swap
    apop 4
    pop
    const_i 8
    const_i 9
    const -2
    load_global second
    jsr
    apop 4
    return
  )")) << error();
  EXPECT_EQ(vm->result.u.integer, 8);
  EXPECT_EQ(probe.constructed, 1);
}

// With the probe serving both VT_STRING and VT_INTEGER, a constant string answers ping (42) and
// size (7), so total is 49. mine is not the class's, so it goes into the heap string's own table,
// which __proto__ exposes as an object. Adding "x" and 12 converts both through that class.
TEST_F(MachineTest, ValuesOfOtherTagsReachTheClassServingTheirTag) {
  registerProbe(vm, &probe, "Probe");
  vm->classes[VT_STRING] = probe.info;
  vm->classes[VT_INTEGER] = probe.info;
  ASSERT_TRUE(run(R"(
    const_i0
    const "abc"
    call_method ping        ; the string's class answers
    apop 2
    const "abc"
    load_property size      ; with the string itself as data
    add
    store_global total
    const "ab"
    const "c"
    add                     ; a heap string
    store_global s
    const_i 5
    load_global s
    store_property mine     ; not the class's: into the string's own table
    load_global s
    load_property mine
    store_global mine
    load_global s
    load_property __proto__ ; the own table as an object
    load_property mine
    store_global through_proto
    const "x"
    const_i 12
    add                     ; both convert through the class of their tag
    return
  )")) << error();
  EXPECT_EQ(global("total").u.integer, 49);
  EXPECT_EQ(global("mine").u.integer, 5);
  EXPECT_EQ(global("through_proto").u.integer, 5);
  EXPECT_EQ(resultText(), "[object Probe][object Probe]");
  EXPECT_TRUE(warnings.empty());
}

// Reading element 5 of the ActiveXObject instance becomes a call of its Item method, which
// probe.methods records, and the result is 5.
TEST_F(MachineTest, AutomationObjectsAnswerElementsThroughItem) {
  registerProbe(vm, &probe, "ActiveXObject");
  makeProbeInstance(vm, &probe, &global("control"), &probe);
  ASSERT_TRUE(run("load_global control\nconst_i 5\nload_array\nreturn")) << error();
  EXPECT_EQ(vm->result.u.integer, 5);
  EXPECT_EQ(probe.methods, (std::vector<std::string>{"Item"}));
}

}  // namespace
}  // namespace engine_test

namespace engine_test {
namespace {

// Random instruction sequences (jumps only forward, so every run ends):
// whatever they do, a run ends with a result or an error, and the machine
// is left as it was (the sanitizer build also sees every access).
TEST_F(MachineTest, RandomCodeNeverEscapesTheMachine) {
  const char *names[] = {"a", "b", "__proto__", "toString", "valueOf"};
  const char *constants[] = {"1", "-1", "2.5", "\"s\"", "\"\"", "null", "true", "nan", "0"};
  const int32_t smallNumbers[] = {-3, -2, -1, 0, 1, 2, 3, 4, 5, 100};
  // The generator is fixed-seed and linear congruential, so every run builds the same 5000
  // programs. next keeps the bits from 16 upward, reduced below bound.
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t bound) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % bound;
  };
  auto randomCode = [&]() {
    int count = 1 + int(next(40));
    std::string text;
    for (int i = 0; i < count; ++i) {
      text += "l" + std::to_string(i) + ":\n";
      // Any opcode from JSOP_FIRST through JSOP_FIRST + JS_OPCODE_COUNT - 1 can be chosen.
      const JsOpcodeInfo *info = js_opcode_info(JSOP_FIRST + next(JS_OPCODE_COUNT));
      text += info->mnemonic;
      switch (info->operand) {
      case JS_OPERAND_NONE: break;
      // Jump targets are picked from l(i+1) through l(count), and the final label follows the last
      // instruction. So every jump goes forward and each program terminates.
      case JS_OPERAND_JUMP: text += " l" + std::to_string(i + 1 + int(next(uint32_t(count - i)))); break;
      case JS_OPERAND_CONST: text += std::string(" ") + constants[next(9)]; break;
      case JS_OPERAND_SYMBOL: text += std::string(" ") + names[next(5)]; break;
      // Any other operand kind gets a small integer, including negatives, to exercise the counts
      // and depths checked for bad code.
      default: text += " " + std::to_string(smallNumbers[next(10)]); break;
      }
      text += "\n";
    }
    return text + "l" + std::to_string(count) + ":\n";
  };
  for (int program = 0; program < 5000; ++program) {
    // now and then the globals a and b become random functions to call
    if (program % 10 == 0) define(names[next(2)], randomCode());
    std::string text = randomCode();
    run(text);
    // Whether the run succeeded or failed, the stack must be empty and no handler may remain.
    ASSERT_EQ(vm->sp, vm->stack_base + vm->stack_size - 1) << text;
    ASSERT_EQ(vm->handlers, nullptr) << text;
  }
}

}  // namespace
}  // namespace engine_test
