/*
 * Turns a small text assembly language into engine bytecode and a constant list for tests. The
 * constructor reads the text line by line, drops ";" comments outside quotes, records labels,
 * encodes each instruction with js_encode_operand and pools constants and symbols through
 * addConstant. Jump operands are patched in a second pass, once every label is known.
 * offsetAfterLine maps a text line to the offset after its instruction, constantSection serializes
 * the pool, and install appends the pool to a machine and translates the bytes; errors throw
 * std::runtime_error naming the text line.
 */
#include "tests/engine/assembler.h"

#include <cstring>
#include <map>
#include <sstream>
#include <stdexcept>

#include "engine/code.h"
#include "engine/heap.h"
#include "engine/opcodes.h"
#include "engine/symbols.h"
#include "engine/vm.h"

namespace engine_test {

namespace {

std::string trim(const std::string &s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

// Writes the most significant byte first, so 0x01020304 becomes 01 02 03 04.
void put32(std::vector<uint8_t> &out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

[[noreturn]] void fail(int line, const std::string &what) {
  throw std::runtime_error("assembler line " + std::to_string(line) + ": " + what);
}

// Base 10 only, and strtoll must use up the whole string: "12x" and "" both fail.
bool parseInteger(const std::string &s, int64_t *out) {
  if (s.empty()) return false;
  char *end = nullptr;
  long long v = strtoll(s.c_str(), &end, 10);
  if (*end) return false;
  *out = v;
  return true;
}

// Keywords are tried first, then quoted strings, then integers, then floats, so "5" is an integer
// and "5.0" a float. Integers are cut to 32 bits.
Constant parseConstant(const std::string &s, int line) {
  Constant c;
  int64_t i;
  if (s == "null") { c.tag = VT_NULL; return c; }
  if (s == "true" || s == "false") { c.tag = VT_BOOLEAN; c.integer = s == "true"; return c; }
  if (s == "nan") { c.tag = VT_NAN; return c; }
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') {
    c.tag = VT_STRING;
    for (size_t k = 1; k + 1 < s.size(); ++k) {
      char ch = s[k];
      // A backslash right before the closing quote is kept as a plain character. "\n" and "\0"
      // become newline and NUL, and any other escaped character stands for itself, such as \".
      if (ch == '\\' && k + 2 < s.size()) {
        ch = s[++k];
        if (ch == 'n') ch = '\n';
        else if (ch == '0') ch = '\0';
      }
      c.text.push_back(ch);
    }
    return c;
  }
  if (parseInteger(s, &i)) { c.tag = VT_INTEGER; c.integer = int32_t(i); return c; }
  char *end = nullptr;
  double d = strtod(s.c_str(), &end);
  if (!*end && !s.empty()) { c.tag = VT_FLOAT; c.number = d; return c; }
  fail(line, "bad constant " + s);
}

}  // namespace

// A linear search returns the index of an equal constant, so repeats share one slot. Floats
// compare by bit pattern, so 0.0 and -0.0 get separate slots.
uint32_t Assembler::addConstant(const Constant &constant) {
  for (size_t k = 0; k < constants_.size(); ++k) {
    const Constant &c = constants_[k];
    if (c.tag == constant.tag && c.integer == constant.integer && c.text == constant.text &&
        std::memcmp(&c.number, &constant.number, sizeof c.number) == 0)
      return uint32_t(k);
  }
  constants_.push_back(constant);
  return uint32_t(constants_.size() - 1);
}

Assembler::Assembler(const std::string &text) {
  struct Fixup { size_t at; size_t end; std::string label; int line; };
  std::map<std::string, uint32_t> labels;
  std::vector<Fixup> fixups;
  std::istringstream in(text);
  std::string raw;
  int line = 0;
  while (std::getline(in, raw)) {
    ++line;
    std::string s = raw;
    bool quoted = false;
    for (size_t k = 0; k < s.size(); ++k) {
      // A quote right after a backslash does not toggle the quoted state.
      if (s[k] == '"' && (k == 0 || s[k - 1] != '\\')) quoted = !quoted;
      if (s[k] == ';' && !quoted) { s.resize(k); break; }
    }
    s = trim(s);
    if (s.empty()) continue;
    // A later label with the same name overwrites the earlier offset.
    if (s.back() == ':') { labels[s.substr(0, s.size() - 1)] = uint32_t(bytes_.size()); continue; }
    size_t space = s.find_first_of(" \t");
    std::string mnemonic = s.substr(0, space);
    std::string operand = space == std::string::npos ? "" : trim(s.substr(space));
    uint32_t opcode = js_opcode_by_mnemonic(mnemonic.c_str(), uint32_t(mnemonic.size()));
    int64_t number = 0;
    if (!opcode) {
      // "byte N" emits a raw byte: code the loader must skip or reject
      if (mnemonic == "byte" && parseInteger(operand, &number)) { bytes_.push_back(uint8_t(number)); continue; }
      fail(line, "unknown mnemonic " + mnemonic);
    }
    const JsOpcodeInfo *info = js_opcode_info(opcode);
    if (info->operand != JS_OPERAND_NONE && operand.empty()) fail(line, "missing operand");
    if (info->operand == JS_OPERAND_NONE && !operand.empty()) fail(line, "unexpected operand");
    uint32_t value = 0;
    switch (info->operand) {
    case JS_OPERAND_NONE: break;
    case JS_OPERAND_BYTE:
    case JS_OPERAND_SHORT:
    case JS_OPERAND_INT:
      if (!parseInteger(operand, &number)) fail(line, "bad operand " + operand);
      value = uint32_t(number);
      break;
    case JS_OPERAND_JUMP:
      // at is the first operand byte, and end is the offset after the whole instruction, which the
      // patch measures from.
      fixups.push_back({bytes_.size() + 1, bytes_.size() + info->length, operand, line});
      break;
    case JS_OPERAND_CONST:
      value = addConstant(parseConstant(operand, line));
      break;
    case JS_OPERAND_SYMBOL: {
      Constant c;
      c.tag = VT_SYMBOL;
      c.text = operand;
      value = addConstant(c);
      break;
    }
    }
    uint8_t encoded[5] = {uint8_t(opcode)};
    uint32_t width = js_encode_operand(encoded + 1, info->operand, value);
    bytes_.insert(bytes_.end(), encoded, encoded + 1 + width);
    // Only real instructions are recorded, so for lines holding a label, a raw byte or nothing,
    // offsetAfterLine throws.
    lineEnds_.push_back({line, uint32_t(bytes_.size())});
  }
  for (const Fixup &f : fixups) {
    auto it = labels.find(f.label);
    int64_t target;
    if (it != labels.end()) target = it->second;
    else if (!parseInteger(f.label, &target)) fail(f.line, "unknown label " + f.label);
    else target += int64_t(f.end);  // a number is a raw offset
    js_encode_operand(&bytes_[f.at], JS_OPERAND_JUMP, uint32_t(int32_t(target - int64_t(f.end))));
  }
}

uint32_t Assembler::offsetAfterLine(int line) const {
  for (const auto &entry : lineEnds_)
    if (entry.first == line) return entry.second;
  throw std::runtime_error("no instruction on line " + std::to_string(line));
}

// Each entry is a tag byte and then its payload. Booleans take one byte and integers four
// big-endian bytes. Strings take a four-byte length and the text, floats their bits least
// significant byte first, and symbols NUL-terminated text; null and nan add nothing.
std::vector<uint8_t> Assembler::constantSection() const {
  std::vector<uint8_t> out;
  for (const Constant &c : constants_) {
    out.push_back(uint8_t(c.tag));
    switch (c.tag) {
    case VT_BOOLEAN: out.push_back(uint8_t(c.integer)); break;
    case VT_INTEGER: put32(out, uint32_t(c.integer)); break;
    case VT_STRING: put32(out, uint32_t(c.text.size())); out.insert(out.end(), c.text.begin(), c.text.end()); break;
    case VT_FLOAT: {
      uint64_t bits;
      std::memcpy(&bits, &c.number, 8);
      for (int k = 0; k < 8; ++k) out.push_back(uint8_t(bits >> (8 * k)));
      break;
    }
    case VT_SYMBOL: out.insert(out.end(), c.text.begin(), c.text.end()); out.push_back(0); break;
    default: break;
    }
  }
  return out;
}

JsCode *Assembler::install(JsVM *vm, const char *name) const {
  // This is the machine's pool size before this code's constants are added; it is passed to
  // translation along with the bytes.
  uint32_t base = vm->constant_count;
  for (const Constant &c : constants_) {
    JsValue v = js_undefined();
    switch (c.tag) {
    case VT_NULL: v = js_null(); break;
    case VT_BOOLEAN: v = js_boolean(c.integer); break;
    case VT_INTEGER: v = js_integer(c.integer); break;
    case VT_FLOAT: v = js_float(c.number); break;
    case VT_NAN: v = js_nan(); break;
    case VT_SYMBOL: v = js_symbol_value(js_intern(vm, c.text.data(), uint32_t(c.text.size()))); break;
    case VT_STRING: {
      // the pool owns the bytes of its static strings
      char *bytes = js_sys_strndup(vm, c.text.data(), c.text.size());
      js_wrap_string(vm, &v, bytes, uint32_t(c.text.size()));
      break;
    }
    }
    js_add_constant(vm, &v);
  }
  return js_code_translate(vm, bytes_.data(), uint32_t(bytes_.size()), base, name);
}

}  // namespace engine_test
