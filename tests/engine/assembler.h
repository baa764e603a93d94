// A small byte-code assembler for tests: builds one function's byte-code and
// its constants from a text of mnemonics, so the machine (and later the image
// reader) can be tested without the compiler.
//
// Text form, one instruction per line (";" starts a comment):
//   name:                 places label "name"
//   load_arg 1            byte, short and int operands are decimal integers
//   jmp name              jump operands name a label
//   load_global x         symbol operands are names
//   const 2.5             const operands: an integer, a float (with "." or
//                         "e"), "text" (\" \\ \n escapes), null, true, false,
//                         nan
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/value.h"

namespace engine_test {

// One constant of the unit, in the terms of the image's constant section.
struct Constant {
  int32_t tag = VT_NULL;  // VT_NULL, VT_BOOLEAN, VT_INTEGER, VT_STRING, VT_FLOAT, VT_SYMBOL, VT_NAN
  int32_t integer = 0;
  double number = 0;
  std::string text;
};

class Assembler {
 public:
  // Assembles the text; throws std::runtime_error naming the line on a
  // mistake (unknown mnemonic, bad operand, unknown label).
  explicit Assembler(const std::string &text);

  const std::vector<uint8_t> &bytes() const { return bytes_; }
  const std::vector<Constant> &constants() const { return constants_; }
  // Byte offset just after the instruction that ends on source line `line`
  // (1-based line of the text); for line records.
  uint32_t offsetAfterLine(int line) const;

  // The constant section bytes in the image encoding.
  std::vector<uint8_t> constantSection() const;

  // Appends the constants to the machine's pool and translates the code.
  // Raises as js_code_translate does: call it under js_vm_protect.
  JsCode *install(JsVM *vm, const char *name = ".main") const;

 private:
  uint32_t addConstant(const Constant &constant);
  std::vector<uint8_t> bytes_;
  std::vector<Constant> constants_;
  std::vector<std::pair<int, uint32_t>> lineEnds_;
};

}  // namespace engine_test
