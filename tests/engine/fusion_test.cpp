// Fused instruction groups: a group must behave exactly as its instructions
// one by one. A `nop` between two instructions keeps any group from forming,
// so every program here runs twice, as written and with a `nop` after each
// instruction, and both runs must end alike: result or error text,
// warnings, globals and stack.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/opcodes.h"
#include "tests/engine/engine_fixture.h"

namespace engine_test {
namespace {

// A value as its tag and, for the scalar tags and strings, its contents.
std::string describe(const JsValue &value) {
  switch (value.tag) {
  case VT_INTEGER: return std::to_string(value.u.integer);
  case VT_FLOAT: return "float " + std::to_string(value.u.number);
  case VT_BOOLEAN: return value.u.boolean ? "true" : "false";
  case VT_STRING: return "\"" + std::string(value.u.string->bytes, value.u.string->length) + "\"";
  default: return "<tag " + std::to_string(value.tag) + ">";
  }
}

class FusionTest : public EngineTest {
 protected:
  struct Outcome {
    bool ok = false;
    std::string text;  // result or error
    std::vector<std::string> warnings;
    std::vector<std::string> globals;
    bool stackRestored = false;
  };

  // Runs `main` with the globals x, y, z set to `start` and the functions
  // f and g bound to their texts.
  Outcome runFrom(const std::string &main, const std::string &f, const std::string &g,
                  const std::vector<JsValue> &start, bool warnUndefined) {
    vm->warn_undefined = warnUndefined;
    define("f", f);
    define("g", g);
    const char *names[] = {"x", "y", "z"};
    for (size_t i = 0; i < 3; ++i) global(names[i]) = start[i];
    warnings.clear();
    Outcome outcome;
    outcome.ok = run(main);
    outcome.text = outcome.ok ? describe(vm->result) : error();
    outcome.warnings = warnings;
    for (const char *name : names) outcome.globals.push_back(describe(global(name)));
    outcome.stackRestored = vm->sp == vm->stack_base + vm->stack_size - 1 && vm->handlers == nullptr;
    return outcome;
  }
};

// The same code with a nop after every instruction.
std::string unfused(const std::string &text) {
  std::string out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    out += line + "\n";
    if (!line.empty() && line.back() != ':') out += "nop\n";
    start = end + 1;
  }
  return out;
}

TEST_F(FusionTest, GroupsBehaveAsTheirInstructions) {
  const char *operators[] = {"add", "sub", "mul", "mod", "and", "or", "xor", "tshift_left",
                             "tshift_right", "tshift_rright", "cmp_lt", "cmp_le", "cmp_gt",
                             "cmp_ge", "cmp_eq", "cmp_ne"};
  const char *comparisons[] = {"cmp_lt", "cmp_le", "cmp_gt", "cmp_ge", "cmp_eq", "cmp_ne"};
  const char *jumps[] = {"iftrue", "iffalse", "iftrue_b", "iffalse_b"};
  const char *integers[] = {"0", "1", "2", "3", "-1", "7", "31", "32", "33", "-2147483648",
                            "2147483647", "1000003"};
  const char *smallConstants[] = {"const_i0", "const_i1", "const_i2", "const_i3"};
  const char *constants[] = {"1", "-1", "2.5", "\"12\"", "\"s\"", "null", "true", "nan", "0"};
  const char *globals[] = {"x", "y", "z"};

  uint32_t seed = 2024;
  auto next = [&seed](uint32_t bound) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % bound;
  };
  auto pick = [&next](auto &array) { return array[next(sizeof array / sizeof array[0])]; };

  auto constant = [&]() -> std::string {
    return next(3) == 0 ? pick(smallConstants) : std::string("const_i ") + pick(integers);
  };
  // A local slot of a frame with `locals` slots: mostly one of them, now and
  // then one no instruction may use (the stack below the expression area
  // holds leftovers that differ once groups fuse, so no test reads there).
  int32_t locals = 0;
  auto slot = [&]() -> int32_t {
    if (locals == 0 || next(8) == 0) return next(2) ? -1 : 32767;
    return int32_t(next(uint32_t(locals)));
  };
  auto source = [&]() -> std::string {
    switch (next(4)) {
    case 0: return "load_local " + std::to_string(slot());
    case 1: return "load_arg " + std::to_string(next(6));
    case 2: return std::string("load_global ") + pick(globals);
    default: return std::string("const ") + pick(constants);
    }
  };

  // One function or main body: a groups-heavy mixture with forward jumps.
  // The generator follows the least stack depth above the locals on every
  // path and pushes filler before anything that takes more, so no
  // instruction takes the locals away (a local slot below the stack top
  // holds leftovers, which differ once groups fuse).
  auto body = [&](bool function) {
    std::string text;
    int count = 1 + int(next(24));
    if (function && next(4)) text += "load_arg 1\nadd_2_i\nmin_args " + std::to_string(next(7)) + "\n";
    locals = int32_t(next(4));
    text += "locals " + std::to_string(locals) + "\n";
    int depth = 0;
    std::vector<int> arriving(size_t(count) + 1, 1 << 20);  // least depth jumps bring to each label
    auto need = [&](int values) {
      for (; depth < values; ++depth) text += "const_i 0\n";
    };
    auto jump = [&](int i, int depthThere) {
      int target = i + 1 + int(next(uint32_t(count - i)));
      arriving[size_t(target)] = std::min(arriving[size_t(target)], depthThere);
      return " l" + std::to_string(target);
    };
    for (int i = 0; i < count; ++i) {
      text += "l" + std::to_string(i) + ":\n";
      depth = std::min(depth, arriving[size_t(i)]);
      switch (next(12)) {
      case 11: {
        // an operation whose result is stored at once
        switch (next(6)) {
        case 0: need(2); --depth; break;
        case 1: need(1); text += constant() + "\n"; break;
        case 2: text += "load_local " + std::to_string(slot()) + "\n" + constant() + "\n"; ++depth; break;
        case 3: text += "load_arg " + std::to_string(next(6)) + "\n" + constant() + "\n"; ++depth; break;
        case 4: text += std::string("load_global ") + pick(globals) + "\n" + constant() + "\n"; ++depth; break;
        default: text += "load_local " + std::to_string(slot()) + "\nload_local " + std::to_string(slot()) + "\n"; ++depth; break;
        }
        text += std::string(pick(operators)) + "\n";
        text += next(2) ? "store_local " + std::to_string(slot()) : std::string("store_global ") + pick(globals);
        text += "\n";
        --depth;
        break;
      }
      case 0: need(1); text += constant() + "\n" + pick(operators) + "\n"; break;
      case 1: text += "load_local " + std::to_string(slot()) + "\n" + constant() + "\n" + pick(operators) + "\n"; ++depth; break;
      case 2: text += "load_arg " + std::to_string(next(6)) + "\n" + constant() + "\n" + pick(operators) + "\n"; ++depth; break;
      case 3: text += std::string("load_global ") + pick(globals) + "\n" + constant() + "\n" + pick(operators) + "\n"; ++depth; break;
      case 4: text += "load_local " + std::to_string(slot()) + "\nload_local " + std::to_string(slot()) + "\n" + pick(operators) + "\n"; ++depth; break;
      case 5: {
        // a comparison group that ends in a conditional jump
        switch (next(5)) {
        case 0: need(2); break;
        case 1: need(1); text += constant() + "\n"; ++depth; break;
        case 2: text += "load_local " + std::to_string(slot()) + "\n" + constant() + "\n"; depth += 2; break;
        case 3: text += "load_arg " + std::to_string(next(6)) + "\n" + constant() + "\n"; depth += 2; break;
        default: text += "load_local " + std::to_string(slot()) + "\nload_local " + std::to_string(slot()) + "\n"; depth += 2; break;
        }
        depth -= 2;
        text += std::string(pick(comparisons)) + "\n" + pick(jumps) + jump(i, depth) + "\n";
        break;
      }
      case 6: text += source() + "\nstore_local " + std::to_string(slot()) + "\n"; break;
      case 7: text += source() + "\nstore_global " + std::string(pick(globals)) + "\n"; break;
      case 8: text += source() + "\n"; ++depth; break;
      case 9:  // from main, a call with up to three arguments (calls between f
               // and g would make call trees that grow without bound)
      {
        if (function) break;
        uint32_t arguments = next(4);
        for (uint32_t a = 0; a < arguments; ++a) text += source() + "\n";
        text += "const_i " + std::to_string(arguments) + "\nload_global " + (next(2) ? "f" : "g") +
                "\njsr\napop " + std::to_string(arguments + 1) + "\n";
        ++depth;
        break;
      }
      default: {
        const JsOpcodeInfo *info = js_opcode_info(JSOP_FIRST + next(JS_OPCODE_COUNT));
        // calls and the with list are covered above and by the machine tests
        if (info->number == JSOP_HALT || info->number == JSOP_JSR_W || info->number == JSOP_JSR ||
            info->number == JSOP_NEW)
          break;
        int operand = int(next(5)) - 1;
        int effect = info->stack_effect +
                     (info->operand == JS_OPERAND_BYTE || info->operand == JS_OPERAND_SHORT
                          ? info->effect_per_n * operand : 0);
        need(std::max(0, -effect) + 3);  // also what roll, swap and the like take
        text += info->mnemonic;
        depth += effect;
        switch (info->operand) {
        case JS_OPERAND_NONE: break;
        case JS_OPERAND_JUMP:
          text += jump(i, info->number == JSOP_TRY_PUSH ? depth + 1 : depth);
          break;
        case JS_OPERAND_CONST: text += std::string(" ") + pick(constants); break;
        case JS_OPERAND_SYMBOL: text += std::string(" ") + pick(globals); break;
        default: text += " " + std::to_string(operand); break;
        }
        text += "\n";
      }
      }
    }
    text += "l" + std::to_string(count) + ":\n";
    if (function) {
      depth = std::min(depth, arriving[size_t(count)]);
      need(1);
      text += "return\n";
    }
    return text;
  };

  auto startValue = [&]() {
    switch (next(5)) {
    case 0: return js_integer(int32_t(next(7)) - 3);
    case 1: return js_integer(INT32_MIN);
    case 2: return js_float(2.5);
    case 3: return js_undefined();
    default: return js_integer(int32_t(next(100)));
    }
  };

  // Fixed programs first: a group whose second instruction is a jump target
  // (entered from both sides), a loop head, and a call through the prologue.
  struct Fixed {
    const char *main;
    JsValue x;
    const char *result;
  } fixed[] = {
      {"locals 1\nconst_i 4\nstore_local 0\nload_local 0\nload_global x\niffalse other\n"
       "const_i1\njmp join\nother:\nconst_i2\njoin:\nadd\nreturn\n", js_integer(1), "5"},
      {"locals 1\nconst_i 4\nstore_local 0\nload_local 0\nload_global x\niffalse other\n"
       "const_i1\njmp join\nother:\nconst_i2\njoin:\nadd\nreturn\n", js_integer(0), "6"},
      {"locals 1\nconst_i0\nstore_local 0\nhead:\nload_local 0\nconst_i 10\ncmp_lt\niffalse_b out\n"
       "load_local 0\nconst_i1\nadd\nstore_local 0\njmp head\nout:\nload_local 0\nreturn\n",
       js_undefined(), "10"},
      {"const_i 3\nconst_i 4\nconst_i2\nload_global f\njsr\napop 3\nreturn\n", js_undefined(), "1"},
      // a loop whose operations store their results: a counter in a local,
      // a float sum and its double in globals
      {"locals 1\nconst_i0\nstore_local 0\nhead:\nload_local 0\nconst_i 10\ncmp_lt\niffalse_b out\n"
       "load_global x\nload_local 0\nconst_i 3\nmul\nadd\nstore_global x\n"
       "load_global x\nconst_i 2\nmul\nstore_global y\n"
       "load_local 0\nconst_i1\nadd\nstore_local 0\njmp head\nout:\nload_global y\nload_local 0\nadd\nreturn\n",
       js_float(0.5), "float 281.000000"},
  };
  const size_t fixedCount = sizeof fixed / sizeof fixed[0];
  const std::string twoParameters = "load_arg 1\nadd_2_i\nmin_args 4\nload_arg 2\nload_arg 3\nsub\nreturn\n";

  for (int program = 0; program < 4000; ++program) {
    std::string main, f, g;
    std::vector<JsValue> start = {js_integer(5), js_undefined(), js_float(1.5)};
    if (size_t(program) < fixedCount) {
      main = fixed[program].main;
      f = g = twoParameters;
      start[0] = fixed[program].x;
    } else {
      main = body(false);
      f = body(true);
      g = body(true);
      start = {startValue(), startValue(), startValue()};
    }
    Outcome fusedRun = runFrom(main, f, g, start, program % 2);
    Outcome plainRun = runFrom(unfused(main), unfused(f), unfused(g), start, program % 2);
    SCOPED_TRACE("main:\n" + main + "f:\n" + f + "g:\n" + g);
    ASSERT_EQ(fusedRun.ok, plainRun.ok);
    ASSERT_EQ(fusedRun.text, plainRun.text);
    ASSERT_EQ(fusedRun.warnings, plainRun.warnings);
    ASSERT_EQ(fusedRun.globals, plainRun.globals);
    ASSERT_TRUE(fusedRun.stackRestored);
    if (size_t(program) < fixedCount) {
      EXPECT_EQ(fusedRun.text, fixed[program].result);
    }
  }
}

}  // namespace
}  // namespace engine_test
