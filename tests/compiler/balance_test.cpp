/*
 * Checks by abstract interpretation that compiled byte code keeps the operand stack balanced.
 * check_balance reads an image's function table and walks every path of each function, using a
 * string of value letters as the stack, and returns the first imbalance it finds. Each test
 * compiles source through the harness and requires both this walk and the engine's own image
 * verifier to report nothing. The sources are a fixed list of constructs, wide and deeply nested
 * forms, and random fragment sequences that happen to compile.
 */
#include <gtest/gtest.h>

#include <set>
#include <stdlib.h>
#include <string>
#include <vector>

#include "compiler/driver.h"
#include "engine/image.h"
#include "engine/opcodes.h"
#include "tests/compiler/compiler_harness.h"

namespace {

// The function table stores its fields big-endian; the image header stores its words
// little-endian.
uint32_t big_endian(const std::vector<uint8_t> &bytes, size_t at)
{
  return (uint32_t)bytes[at] << 24 | bytes[at + 1] << 16 | bytes[at + 2] << 8 | bytes[at + 3];
}

uint32_t little_endian(const std::vector<uint8_t> &bytes, size_t at)
{
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | (uint32_t)bytes[at + 3] << 24;
}

/* Abstract operand stack: one letter per value, "t" and "f" for the
 * constants true and false (the handled and pending flags of try
 * statements are decided by them), "u" for anything else. */
typedef std::string AbstractStack;

// Pops count values and stops at empty; the walk checks depth first wherever underflow matters.
void pop_values(AbstractStack &stack, int32_t count)
{
  stack.resize(stack.size() > (size_t)count ? stack.size() - count : 0);
}

// Forgets the known constant value of up to count top entries.
void mark_top(AbstractStack &stack, size_t count)
{
  for (size_t i = 0; i < count && i < stack.size(); i++)
    stack[stack.size() - 1 - i] = 'u';
}

// Opcodes that pop operands and push a result, so once the net effect is popped, the new top is
// unknown.
bool produces_value(uint8_t opcode)
{
  return (opcode >= JSOP_TSHIFT_RRIGHT && opcode <= JSOP_CMP_EQ) || opcode == JSOP_LOAD_ARRAY ||
         opcode == JSOP_DELETE_ARRAY;
}

// Zero-effect opcodes that leave the top value unchanged, so a known constant stays known.
bool leaves_top_alone(uint8_t opcode)
{
  return opcode == JSOP_TRY_POP || opcode == JSOP_WITH_POP || opcode == JSOP_NOP;
}

/* Follows every path through every function of an image with the values
 * the operand stack holds. Returns "" when no path goes below the frame,
 * grows the stack without bound, leaves a function other than through
 * return or throw, or ends the main code with anything but its result above
 * its locals; else what went wrong. */
std::string check_balance(const std::vector<uint8_t> &image)
{
  // The header words at 8, 12 and 32 give the code's offset and length and the function table's
  // offset.
  uint32_t code_at = little_endian(image, 8), code_length = little_endian(image, 12);
  uint32_t table_at = little_endian(image, 32);
  std::vector<uint8_t> code(image.begin() + code_at, image.begin() + code_at + code_length);
  std::vector<std::pair<std::string, uint32_t>> functions;
  // The table holds a count, then for each function a zero-terminated name and its code offset. A
  // function ends where the next begins, so entries must be in code order.
  uint32_t count = big_endian(image, table_at);
  size_t at = table_at + 4;
  for (uint32_t i = 0; i < count; i++) {
    std::string name((const char *)&image[at]);
    at += name.size() + 1;
    functions.push_back({name, big_endian(image, at)});
    at += 4;
  }
  for (size_t f = 0; f < functions.size(); f++) {
    const std::string &name = functions[f].first;
    uint32_t start = functions[f].second;
    uint32_t end = f + 1 < functions.size() ? functions[f + 1].second : code_length;
    // Visited (offset, stack) states are not walked again. Stacks use only three letters, so the
    // state set is finite unless the stack keeps growing, which the 4000 cap catches.
    std::set<std::pair<uint32_t, AbstractStack>> seen;
    std::vector<std::pair<uint32_t, AbstractStack>> work = {{start, ""}};
    size_t base = 0;  /* values the prologue leaves: the locals */
    while (!work.empty()) {
      auto [offset, stack] = work.back();
      work.pop_back();
      for (;;) {
        if (stack.size() > 4000)
          return name + ": the operand stack grows without bound at " + std::to_string(offset);
        if (!seen.insert({offset, stack}).second)
          break;
        // Only .main may reach its end, and it must leave exactly one value, its result, above its
        // locals.
        if (offset == end) {
          if (name != ".main")
            return name + ": runs off its end";
          if (stack.size() != base + 1)
            return name + ": ends with depth " + std::to_string(stack.size());
          break;
        }
        uint8_t opcode = code[offset];
        JsInstruction instruction;
        js_decode(code.data(), end, offset, &instruction);
        const JsOpcodeInfo *info = instruction.info;
        if (!info)
          return name + ": bad opcode at " + std::to_string(offset);
        int32_t operand = (int32_t)instruction.operand;
        uint32_t next = offset + instruction.length;
        // The net effect can depend on the operand: a stack effect of 1 with -1 per n and an
        // operand of 3 gives -2.
        int32_t effect = info->stack_effect + info->effect_per_n * operand;
        if (effect < 0 && stack.size() < (size_t)-effect)
          return name + ": operand stack below the frame at " + std::to_string(offset);
        // Return and throw end the path, and each needs a value on the stack.
        if (opcode == JSOP_RETURN || opcode == JSOP_THROW) {
          if (stack.empty())
            return name + ": nothing to return or throw at " + std::to_string(offset);
          break;
        }
        if (info->operand == JS_OPERAND_JUMP) {
          uint32_t target = next + (uint32_t)operand;
          if (opcode == JSOP_TRY_PUSH) {
            // The handler's path starts with one more value than the try had.
            work.push_back({target, stack + "u"});
          } else if (opcode == JSOP_JMP) {
            offset = target;
            continue;
          } else {
            // Conditional jumps pop their test. An unknown test follows both ways, a known one
            // only the way it goes: 't' at an IFTRUE takes just the jump, and 'f' just the
            // fall-through.
            char top = stack.back();
            stack.pop_back();
            bool jumps_on_true = opcode == JSOP_IFTRUE || opcode == JSOP_IFTRUE_B;
            if (top == 'u' || (top == 't') == jumps_on_true)
              work.push_back({target, stack});
            if (top != 'u' && (top == 't') == jumps_on_true)
              break;
            offset = next;
            continue;
          }
          offset = next;
          continue;
        }
        switch (opcode) {
        case JSOP_CONST_TRUE: stack += 't'; break;
        case JSOP_CONST_FASLE: stack += 'f'; break;
        // Duplicating copies the top's known constant as well.
        case JSOP_DUP: stack += stack.empty() ? 'u' : stack.back(); break;
        case JSOP_SWAP:
          if (stack.size() < 2)
            return name + ": swap without two values at " + std::to_string(offset);
          std::swap(stack[stack.size() - 1], stack[stack.size() - 2]);
          break;
        // ROLL n moves the top down n-1 places ("abc" with 3 gives "cab"). ROLL -n brings the n-th
        // value up ("abc" with -3 gives "bca"). 1, 0 and -1 change nothing.
        case JSOP_ROLL:
          if (stack.size() < (size_t)abs(operand))
            return name + ": roll too deep at " + std::to_string(offset);
          if (operand >= 2) {
            char top = stack.back();
            stack.pop_back();
            stack.insert(stack.size() - (operand - 1), 1, top);
          } else if (operand <= -2) {
            size_t from = stack.size() - (size_t)(-operand);
            char value = stack[from];
            stack.erase(from, 1);
            stack += value;
          }
          break;
        // APOP removes operand values beneath the top and keeps the top: "abcd" with 2 gives "ad".
        case JSOP_APOP:
          if (stack.size() < (size_t)operand + 1)
            return name + ": apop too deep at " + std::to_string(offset);
          stack.erase(stack.size() - 1 - operand, operand);
          break;
        // The prologue's locals are pushed as unknowns and set the base for the end-of-main check.
        case JSOP_LOCALS:
          stack.append(operand, 'u');
          base = stack.size();
          break;
        // Calls make the top unknown and push one more unknown, ignoring the table's effect.
        case JSOP_JSR: case JSOP_JSR_W: case JSOP_NEW: case JSOP_CALL_METHOD:
          mark_top(stack, 1);
          stack += 'u';
          break;
        // NTH keeps the depth but makes both top values unknown.
        case JSOP_NTH:
          mark_top(stack, 2);
          break;
        default:
          // Any other opcode follows the table's effect: a push adds unknowns, a pop may leave an
          // unknown result, and a zero effect makes the top unknown unless the opcode leaves it
          // alone.
          if (effect > 0) {
            stack.append(effect, 'u');
          } else if (effect < 0) {
            pop_values(stack, -effect);
            if (produces_value(opcode))
              mark_top(stack, 1);
          } else if (!leaves_top_alone(opcode)) {
            mark_top(stack, 1);
          }
          break;
        }
        offset = next;
      }
    }
  }
  return "";
}

class BalanceTest : public ::testing::Test {
protected:
  CompilerHarness harness;

  void expect_balanced(const std::string &source)
  {
    ASSERT_TRUE(harness.compile(source)) << source << "\n" << harness.messages();
    EXPECT_EQ(check_balance(harness.image()), "") << source;
    EXPECT_EQ(verify(harness.image()), "") << source;
  }

  /* What the machine's image verifier says of an image ("" when sound). */
  static std::string verify(const std::vector<uint8_t> &bytes)
  {
    const char *reason = nullptr;
    // Reading can fail with a reason; a null reason is reported as "unreadable".
    JsImage *image = js_image_read(bytes.data(), bytes.size(), &reason);
    if (!image)
      return reason ? reason : "unreadable";
    const char *fault = js_image_verify(image);
    js_image_free(image);
    return fault ? fault : "";
  }
};

TEST_F(BalanceTest, EveryConstructKeepsTheStackBalanced)
{
  const char *sources[] = {
    "x = 1",
    "function f(a, b) { var t = a; { var u = b; } return t + u; }",
    "function f() { return arguments.length + arguments[0]; }",
    "x = a ? b : c; y = a && b || c; z = !a; w = -a + ~b; v = typeof a; u = void a;",
    "a.b = c[d] = e = 1; a.b += 2; c[d] -= 3; e *= 4; a.b++; --c[d]; e++;",
    "delete a.b; delete c[1]; delete e;",
    "x = [1, , 2, [3, {a: 1, 'b': 2, 3: 4}]];",
    "x = new F; y = new F(1, 2)(3).z; f()(); (a || b)(); o.m(1, 2); o[k](3);",
    "for (var i = 0; i < 3; i++) { if (i == 1) continue; if (i == 2) break; }",
    "for (k in o) { if (k) break; continue; } for (var j in o) f(j);",
    "L: for (k in o) { for (;;) { if (a) break L; continue L; } }",
    "L: for (k in o) { switch (k) { case 1: continue L; case 2: break L; default: break; } }",
    "while (a) { switch (x) { case 1: break; case 2: continue; } }",
    "do { with (o) { if (a) break; x = 1; } } while (b);",
    "switch (x) { default: y(); case 1: z(); case 2: }",
    "switch (x) { case 1: case 2: a(); default: b(); case 3: c(); }",
    "try { a(); } catch (e if e == 1) { b(); } catch (e) { c(); } finally { d(); }",
    "try a(); finally b();",
    "try { throw 1; } catch (e) { }",
    "while (1) { try { if (a) break; continue; } catch (e) { if (b) break; continue; } }",
    "for (k in o) { try { throw k; } catch (e) { if (e) continue; break; } }",
    "function f() { while (1) { try { with (o) { return x; } } catch (e) { return e; } } }",
    "function f() { for (k in o) { switch (k) { case 1: return k; } } }",
    "L: { M: { break L; } x = 1; }",
    "function f() { function g() { return 1; } return g; }",
    "x = function () { return this; };",
    "if (false) a(); else b(); while (true) { break; } if (true) c();",
  };
  for (const char *source : sources)
    expect_balanced(source);
}

TEST_F(BalanceTest, WideFormsStayBalanced)
{
  std::string arguments;
  // Four hundred call arguments, array elements and constructor arguments give large operands.
  for (int i = 0; i < 400; i++)
    arguments += (i ? ", " : "") + std::to_string(i);
  expect_balanced("f(" + arguments + "); x = [" + arguments + "]; y = new F(" + arguments + ");");
  std::string nested = "x = 1;";
  // Forty levels of try around a while loop, each with a break and a continue in its catch. All
  // sit inside one for loop, so every continue has a target.
  for (int i = 0; i < 40; i++)
    nested = "try { while (a) { " + nested + " if (b) break; } } catch (e) { continue; }";
  expect_balanced("for (;;) { " + nested + " }");
}

TEST_F(BalanceTest, FragmentSoupThatCompilesIsBalanced)
{
  static const char *const fragments[] = {
    "x = 1;", "f();", "{", "}", "if (a)", "else", "while (b)", "do", "for (;;)", "for (k in o)",
    "switch (x) {", "case 1:", "default:", "try {", "} catch (e) {", "} finally {", "break;",
    "continue;", "return x;", "throw e;", "with (o)", "L:", "break L;", "continue L;", ";",
  };
  const size_t count = sizeof fragments / sizeof fragments[0];
  // A fixed seed with the common rand constants yields the same 20000 sources on every run; only
  // the bits from 16 up choose the fragment.
  uint32_t seed = 99;
  int compiled = 0;
  for (int round = 0; round < 20000; round++) {
    std::string source;
    // Lengths cycle from 2 to 13 fragments.
    int length = 2 + round % 12;
    for (int i = 0; i < length; i++) {
      seed = seed * 1103515245u + 12345u;
      source += fragments[(seed >> 16) % count];
      source += " ";
    }
    // Sources that do not compile are skipped; only compiled ones are checked.
    if (!harness.compile(source))
      continue;
    compiled++;
    EXPECT_EQ(check_balance(harness.image()), "") << source;
    EXPECT_EQ(verify(harness.image()), "") << source;
  }
  // Requiring more than 100 compiled sources keeps the test from passing with almost nothing
  // checked.
  EXPECT_GT(compiled, 100);
}

}  // namespace
