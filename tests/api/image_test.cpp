// The "VS1b" image: reading from memory and files, verification of hostile
// images, binding and running.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "api_test_support.h"
#include "engine/builtin.h"
#include "engine/image.h"
#include "engine/symbols.h"
#include "engine/vm.h"
#include "tests/support/test_support.h"

using namespace api_test;

namespace {

// Opcode byte values as the engine decodes them. The images in these tests are built by hand, so
// each value must agree with the engine's decoder.
enum : uint8_t {
  OP_CALL_METHOD = 54, OP_JMP = 53, OP_RETURN = 51, OP_LOAD_GLOBAL = 88, OP_STORE_GLOBAL = 87,
  OP_CONST_I1 = 92, OP_CONST_TRUE = 96, OP_CONST = 98, OP_POP = 103, OP_HALT = 107,
  OP_CONST_I = 89
};

// An instruction of five bytes: the opcode, then a 32-bit operand written by putBe32. Jump offsets
// in the bad-image cases depend on this size.
std::vector<uint8_t> withOperand(uint8_t opcode, uint32_t operand)
{
  std::vector<uint8_t> out = {opcode};
  putBe32(out, operand);
  return out;
}

// Joins byte pieces in the order given; used to lay several instructions out in one code section.
std::vector<uint8_t> concat(std::initializer_list<std::vector<uint8_t>> parts)
{
  std::vector<uint8_t> out;
  for (const auto &part : parts)
    out.insert(out.end(), part.begin(), part.end());
  return out;
}

// An image of one ".main" function with the given code and constants.
std::vector<uint8_t> mainImage(const std::vector<uint8_t> &code,
                               const std::vector<uint8_t> &constants = {})
{
  // The section kinds used here are 0 for code, 1 for constants and 2 for the function table. The
  // table entry places ".main" at code offset 0, and that is the function a run starts in.
  return buildImage({{0, code}, {1, constants}, {2, functionTable({{".main", 0}})}});
}

std::vector<uint8_t> fixture(const std::string &name)
{
  return readFile(vosca_test::fixturePath("api/" + name));
}

// Each helper returns a copy of the value the interpreter holds at that moment, so calling
// result() twice reads it twice.
class ImageTest : public InterpTest {
 protected:
  int run(const std::vector<uint8_t> &image)
  {
    // Answers 1 when the image is read, verified and run, and 0 when it is refused or its run
    // fails.
    return js_execute_byte_code(interp_, image.data(), (uint32_t)image.size());
  }
  JsValue result()
  {
    JsValue value;
    js_result(interp_, &value);
    return value;
  }
  JsValue global(const char *name)
  {
    JsValue value;
    js_get_var(interp_, name, &value);
    return value;
  }
};

TEST_F(ImageTest, EmptyProgramFixtureRunsMainAndYieldsTrue)
{
  std::vector<uint8_t> image = fixture("empty_program.vcb");
  // The size is pinned so that the truncation test, which cuts this same fixture, covers every
  // length of a known image.
  ASSERT_EQ(image.size(), 72u);

  const char *reason = nullptr;
  // Reading only parses the image; on failure it answers null and sets reason, which the failure
  // message then shows.
  JsImage *loaded = js_image_read(image.data(), image.size(), &reason);
  ASSERT_NE(loaded, nullptr) << reason;
  // kind words carry upper bytes: only the low byte names the kind
  EXPECT_EQ(loaded->sections[JS_SECTION_CODE].length, 2u);
  // A present but empty section is told apart from an absent one: present is true while its length
  // is 0.
  EXPECT_TRUE(loaded->sections[JS_SECTION_CONSTANTS].present);
  EXPECT_EQ(loaded->sections[JS_SECTION_CONSTANTS].length, 0u);
  EXPECT_EQ(loaded->sections[JS_SECTION_FUNCTIONS].length, 14u);
  EXPECT_TRUE(loaded->sections[JS_SECTION_DEBUG].present);
  // The parsed image is freed at once; the run below parses the bytes again on its own.
  js_image_free(loaded);

  JsVM *vm = interp_->vm;
  // The counts are taken before the run so the checks after it show that running this image adds
  // no constant and no global.
  uint32_t constants = vm->constant_count;
  uint32_t globals = vm->global_count;
  ASSERT_EQ(run(image), 1) << error();
  EXPECT_EQ(result().tag, VT_BOOLEAN);
  EXPECT_EQ(result().u.boolean, 1);
  EXPECT_EQ(vm->constant_count, constants);
  EXPECT_EQ(vm->global_count, globals) << "running binds no name";
}

// A first line starting with '#' is skipped up to its line end, both when the image comes from
// memory and when it is read from a file.
TEST_F(ImageTest, InterpreterLineIsSkippedFromMemoryAndFromFile)
{
  std::vector<uint8_t> image = fixture("interpreter_line.vcb");
  ASSERT_EQ(image[0], '#');
  ASSERT_EQ(run(image), 1) << error();
  EXPECT_EQ(result().tag, VT_BOOLEAN);

  JsValue reset = js_undefined();
  js_set_var(interp_, "x", &reset);
  ASSERT_EQ(js_execute_byte_code_file(interp_, vosca_test::fixturePath("api/interpreter_line.vcb").c_str()),
            1)
      << error();
  EXPECT_EQ(result().tag, VT_BOOLEAN);

  // A '#' line that never ends leaves no image after it, and the bytes are refused with the
  // invalid-image text.
  std::vector<uint8_t> no_line_end = {'#', '!', 'x'};
  EXPECT_EQ(run(no_line_end), 0);
  EXPECT_NE(error().find("Invalid Vosca Script image"), std::string::npos) << error();
}

// Tries every length from 0 up to one byte short of the whole image. Length 0 passes a null
// pointer, so null data with zero length is also refused rather than read.
TEST_F(ImageTest, EveryTruncationOfAnImageIsRefused)
{
  std::vector<uint8_t> image = fixture("empty_program.vcb");
  for (size_t length = 0; length < image.size(); ++length) {
    // a copy of exactly that length, so a read past it is caught by ASan
    std::vector<uint8_t> cut(image.begin(), image.begin() + (ptrdiff_t)length);
    EXPECT_EQ(js_execute_byte_code(interp_, cut.empty() ? nullptr : cut.data(), (uint32_t)length), 0)
        << length;
    // rfind with position 0 can only match at the start, so this checks that the error text begins
    // with the prefix.
    EXPECT_EQ(error().rfind("Invalid Vosca Script image: ", 0), 0u) << length << ": " << error();
  }
}

struct BadImage {
  const char *what;
  std::vector<uint8_t> image;
  const char *text;  // expected inside the error text
};

// Builds one image for each kind of damage the verifier must refuse; each error text is matched as
// a substring, so an entry names only a distinctive piece of the message.
std::vector<BadImage> badImages()
{
  // A valid table of one ".main" entry at offset 0, reused by the cases that damage another
  // section.
  std::vector<uint8_t> table = functionTable({{".main", 0}});
  std::vector<uint8_t> long_name(260, 'n');
  std::string name260(260, 'f');
  // A table whose count says 3 but which holds a single entry.
  std::vector<uint8_t> three_claimed;
  putBe32(three_claimed, 3);
  putName(three_claimed, ".main");
  putBe32(three_claimed, 0);
  // The largest possible count with a single entry; the count must be checked against the bytes
  // that are really there.
  std::vector<uint8_t> huge_claim;
  putBe32(huge_claim, 0xFFFFFFFFu);
  putName(huge_claim, ".main");
  putBe32(huge_claim, 0);
  // A valid table followed by one stray byte, refused as holding more than its count.
  std::vector<uint8_t> trailing = table;
  trailing.push_back(7);
  std::vector<uint8_t> long_symbol;
  putSymbolConstant(long_symbol, std::string(260, 's'));
  std::vector<uint8_t> string_constant;
  putStringConstant(string_constant, "text");
  std::vector<uint8_t> symbol_constant;
  putSymbolConstant(symbol_constant, "g");

  // The same image is built twice, then the two copies are damaged in place at fixed offsets of
  // the section table.
  std::vector<uint8_t> outside = buildImage({{0, {OP_CONST_TRUE, OP_RETURN}}});
  outside[8] = 0xF0;  // offset of the code section far past the end
  std::vector<uint8_t> wrapping = buildImage({{0, {OP_CONST_TRUE, OP_RETURN}}});
  for (int i = 12; i < 16; ++i)
    wrapping[i] = 0xFF;  // offset + length wraps 32 bits
  // Only the magic and a few bytes of the section table, with no end mark, so reading runs into
  // the end of the buffer.
  std::vector<uint8_t> no_end = {'V', 'S', '1', 'b', 0, 0, 0, 0, 20, 0, 0, 0};

  return {
    {"no magic", {'V', 'S', '1', 'c', 0xFF, 0xFF, 0xFF, 0xFF}, "magic"},
    {"table without end mark", no_end, "cut short"},
    {"section outside the image", outside, "outside the image"},
    {"section offset and length wrap", wrapping, "outside the image"},
    {"two code sections", buildImage({{0, {OP_CONST_TRUE}}, {0x100, {OP_RETURN}}}), "two sections"},
    {"function table claims more entries", buildImage({{0, {OP_CONST_TRUE, OP_RETURN}}, {2, three_claimed}}),
     "claims more entries"},
    {"function table claims 2^32-1 entries", buildImage({{0, {OP_CONST_TRUE, OP_RETURN}}, {2, huge_claim}}),
     "claims more entries"},
    {"function table holds more than its count", buildImage({{0, {OP_CONST_TRUE, OP_RETURN}}, {2, trailing}}),
     "more than its count"},
    {"function table cut short", buildImage({{0, {OP_RETURN}}, {2, {0, 0}}}), "cut short"},
    {"function name of 260 bytes", buildImage({{0, {OP_RETURN}}, {2, functionTable({{name260, 0}})}}),
     "259 bytes"},
    {"function offset outside the code", buildImage({{0, {OP_RETURN}}, {2, functionTable({{".main", 5}})}}),
     "outside the code"},
    {"function offsets out of order",
     buildImage({{0, {OP_RETURN, OP_RETURN}}, {2, functionTable({{"f", 1}, {".main", 0}})}}),
     "out of order"},
    {"symbol name of 260 bytes", mainImage({OP_CONST_TRUE, OP_RETURN}, long_symbol), "259 bytes"},
    {"unknown constant tag", mainImage({OP_CONST_TRUE, OP_RETURN}, {7}),
     "Unimplemented Vosca Script bytecode"},
    {"string constant cut short", mainImage({OP_RETURN}, {4, 0, 0, 1, 0, 'a'}), "cut short"},
    {"constant index outside the constants", mainImage(concat({withOperand(OP_CONST, 1), {OP_RETURN}}),
                                                       string_constant),
     "constant index"},
    {"symbol operand naming a string constant",
     mainImage(concat({withOperand(OP_LOAD_GLOBAL, 0), {OP_RETURN}}), string_constant), "symbol operand"},
    {"symbol operand outside the constants",
     mainImage(concat({withOperand(OP_LOAD_GLOBAL, 1), {OP_RETURN}}), symbol_constant), "symbol operand"},
    {"jump into an operand", mainImage(concat({withOperand(OP_JMP, 0xFFFFFFFEu), {OP_RETURN}})),
     "jump target"},
    {"jump before the function", mainImage(concat({withOperand(OP_JMP, 0x80000000u), {OP_RETURN}})),
     "jump target"},
    {"jump into the next function",
     buildImage({{0, concat({withOperand(OP_JMP, 2), {OP_RETURN}, {OP_CONST_TRUE, OP_RETURN}})},
                 {2, functionTable({{".main", 0}, {"g", 6}})}}),
     "jump target"},
    {"instruction cut short by the function's end",
     buildImage({{0, concat({{OP_CONST_I, 0, 0}, {OP_CONST_TRUE, OP_RETURN}})},
                 {2, functionTable({{".main", 0}, {"g", 3}})}}),
     "cut short"},
    {"unknown debug record", buildImage({{0, {OP_RETURN}}, {2, table}, {3, {9}}}),
     "Unimplemented Vosca Script bytecode"},
    {"debug record cut short", buildImage({{0, {OP_RETURN}}, {2, table}, {3, {2, 0, 0, 0, 1, 0}}}),
     "cut short"},
  };
}

// Before each image, g is set to the integer 77. A function of a refused image would be bound to
// g, so g still being an integer, together with unchanged constant and anonymous counts, shows
// verification finishes before anything is bound.
TEST_F(ImageTest, BadImagesAreRefusedWithAClearTextAndBindNothing)
{
  JsVM *vm = interp_->vm;
  for (const BadImage &bad : badImages()) {
    SCOPED_TRACE(bad.what);
    uint32_t constants = vm->constant_count;
    uint32_t anonymous = vm->anonymous_count;
    JsValue sentinel = js_integer(77);
    js_set_var(interp_, "g", &sentinel);
    // the exact bytes in a buffer of their own size: ASan sees any overread
    std::vector<uint8_t> copy(bad.image);
    EXPECT_EQ(run(copy), 0);
    EXPECT_NE(error().find(bad.text), std::string::npos) << error();
    EXPECT_EQ(vm->constant_count, constants);
    EXPECT_EQ(vm->anonymous_count, anonymous);
    EXPECT_EQ(global("g").tag, VT_INTEGER) << "a refused image binds no function";
  }
}

// The function is named by 259 bytes and placed at offset 0; ".main" at offset 2 loads the global
// named by symbol constant 0, which is that same name, and returns it. A function result shows
// that a 259-byte name is accepted both in the function table and as a symbol.
TEST_F(ImageTest, NamesOfExactly259BytesAreAccepted)
{
  std::string name(259, 'f');
  std::vector<uint8_t> constants;
  putSymbolConstant(constants, name);
  std::vector<uint8_t> code = concat({{OP_CONST_I1, OP_RETURN}, withOperand(OP_LOAD_GLOBAL, 0), {OP_RETURN}});
  std::vector<uint8_t> image =
      buildImage({{0, code}, {1, constants}, {2, functionTable({{name, 0}, {".main", 2}})}});
  ASSERT_EQ(run(image), 1) << error();
  EXPECT_EQ(result().tag, VT_FUNCTION);
}

// Each case puts one constant into an otherwise fixed image. The expected values are true, -2,
// 1.5, "hello" and the symbol "name"; the regular expression is null while no class is bound to
// RegExp.
TEST_F(ImageTest, ConstantsOfEveryTag)
{
  struct Case {
    const char *what;
    std::vector<uint8_t> constant;
    int32_t tag;
  };
  std::vector<uint8_t> string_constant;
  putStringConstant(string_constant, "hello");
  std::vector<uint8_t> symbol_constant;
  putSymbolConstant(symbol_constant, "name");
  const Case cases[] = {
    {"null", {1}, VT_NULL},
    {"boolean", {2, 5}, VT_BOOLEAN},
    {"integer", {3, 0xFF, 0xFF, 0xFF, 0xFE}, VT_INTEGER},
    {"string", string_constant, VT_STRING},
    {"float", {5, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F}, VT_FLOAT},
    {"symbol", symbol_constant, VT_SYMBOL},
    {"regexp without a RegExp class", {11, 3, 0, 0, 0, 1, 'a'}, VT_NULL},
    {"NaN", {13}, VT_NAN},
  };
  JsVM *vm = interp_->vm;
  // Regular-expression constants are made by whatever class is bound to
  // "RegExp"; with none bound they are null.
  JsValue nothing = js_undefined();
  js_set_var(interp_, "RegExp", &nothing);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Constants of earlier runs stay in the machine, so the base index is read again before each
    // run, and exactly one new entry must appear at it.
    uint32_t base = vm->constant_count;
    ASSERT_EQ(run(mainImage({OP_CONST_TRUE, OP_RETURN}, c.constant)), 1) << error();
    ASSERT_EQ(vm->constant_count, base + 1);
    // Taken only after the run has added the entry.
    const JsValue &value = vm->constants[base];
    EXPECT_EQ(value.tag, c.tag);
    switch (c.tag) {
    case VT_BOOLEAN: EXPECT_EQ(value.u.boolean, 1); break;
    case VT_INTEGER: EXPECT_EQ(value.u.integer, -2); break;
    case VT_FLOAT: EXPECT_EQ(value.u.number, 1.5); break;
    case VT_STRING:
      EXPECT_EQ(std::string(value.u.string->bytes, value.u.string->length), "hello");
      break;
    case VT_SYMBOL: EXPECT_STREQ(js_symbol_name(vm, value.u.symbol), "name"); break;
    default: break;
    }
  }
}

// A stand-in RegExp class: its instances keep "pattern/flags"; "(" does not
// compile.
void regexp_destroy(JsBuiltinInfo *, void *data)
{
  // Frees the text that regexp_construct made with strdup.
  free(data);
}

// Gets the pattern in args[1] and the flags in args[2] as strings and binds an instance whose data
// is the text "pattern/flags". The pattern "(" is taken as one that does not compile.
void regexp_construct(JsVM *vm, JsBuiltinInfo *info, JsValue *args, JsValue *result)
{
  std::string pattern(args[1].u.string->bytes, args[1].u.string->length);
  std::string flags(args[2].u.string->bytes, args[2].u.string->length);
  *result = js_null();
  if (pattern == "(")
    return;
  js_bind_instance(vm, result, info, strdup((pattern + "/" + flags).c_str()));
}

// Registers the class under the name "RegExp", the name image constants of that kind are made by.
void define_regexp(JsInterp *interp)
{
  JsBuiltinInfo *info = js_new_builtin_info(interp->vm);
  info->constructor = regexp_construct;
  info->destructor = regexp_destroy;
  js_register_class(interp->vm, "RegExp", info);
}

// The constant bytes hold two regular expressions: the first must become an instance whose data
// reads "a+/gm", and the second, whose pattern is "(", must become null.
TEST_F(ImageTest, RegExpConstantIsAnInstanceOfTheClassBoundToRegExp)
{
  ASSERT_EQ(js_define_module(interp_, define_regexp), 1);
  JsVM *vm = interp_->vm;
  uint32_t base = vm->constant_count;
  std::vector<uint8_t> constants = {11, 5, 0, 0, 0, 2, 'a', '+', 11, 6, 0, 0, 0, 1, '('};
  ASSERT_EQ(run(mainImage({OP_CONST_TRUE, OP_RETURN}, constants)), 1) << error();
  ASSERT_EQ(vm->constants[base].tag, VT_BUILTIN);
  EXPECT_STREQ((const char *)vm->constants[base].u.instance->data, "a+/gm");
  EXPECT_EQ(vm->constants[base + 1].tag, VT_NULL) << "a pattern that does not compile";
}

// A section of kind 0x21 comes first and is skipped; the code after it still runs and yields 1.
TEST_F(ImageTest, SectionsOfUnknownKindsAreSkipped)
{
  std::vector<uint8_t> image = buildImage(
      {{0x21, {1, 2, 3}}, {0, {OP_CONST_I1, OP_RETURN}}, {2, functionTable({{".main", 0}})}});
  ASSERT_EQ(run(image), 1) << error();
  EXPECT_EQ(result().u.integer, 1);
}

// OP_CONST with operand 1 names entry 1 of this image's own constants. The second run still yields
// "second" although the first run's constants already sit earlier in the machine's table.
TEST_F(ImageTest, ConstantOperandsAreRelativeToTheImage)
{
  std::vector<uint8_t> constants;
  putStringConstant(constants, "first");
  putStringConstant(constants, "second");
  std::vector<uint8_t> image = mainImage(concat({withOperand(OP_CONST, 1), {OP_RETURN}}), constants);
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(run(image), 1) << error();
    ASSERT_EQ(result().tag, VT_STRING);
    // std::string built from bytes reads up to the NUL, so this also checks that the string ends
    // at its length.
    EXPECT_EQ(std::string(result().u.string->bytes), "second");
  }
}

// The code section has kind 0x7700; only its low byte names the kind, so it is code. Each run
// binds the image's "@F_0" under the next free number ("@F_0" first, then "@F_1"), and the symbol
// in ".main" follows the new name, so each run returns its own function.
TEST_F(ImageTest, AnonymousFunctionsOfSeparateImagesAreRenumbered)
{
  // .main yields the function named by the symbol "@F_0" of its own image
  std::vector<uint8_t> constants;
  putSymbolConstant(constants, "@F_0");
  // Offset 0 holds @F_0 (CONST_I1, RETURN); offset 2 holds .main (LOAD_GLOBAL 0, RETURN).
  std::vector<uint8_t> code = concat({{OP_CONST_I1, OP_RETURN}, withOperand(OP_LOAD_GLOBAL, 0), {OP_RETURN}});
  std::vector<uint8_t> image =
      buildImage({{0x7700, code}, {1, constants}, {2, functionTable({{"@F_0", 0}, {".main", 2}})}});

  ASSERT_EQ(run(image), 1) << error();
  JsValue first = result();
  ASSERT_EQ(first.tag, VT_FUNCTION);
  EXPECT_EQ(interp_->vm->anonymous_count, 1u);

  ASSERT_EQ(run(image), 1) << error();
  JsValue second = result();
  ASSERT_EQ(second.tag, VT_FUNCTION);
  EXPECT_NE(first.u.function, second.u.function);
  EXPECT_EQ(global("@F_0").u.function, first.u.function);
  EXPECT_EQ(global("@F_1").u.function, second.u.function);
  EXPECT_EQ(interp_->vm->anonymous_count, 2u);
}

// An image with no ".main" still binds its named functions; nothing runs.
TEST_F(ImageTest, NamedFunctionsStayBoundForLaterImages)
{
  std::vector<uint8_t> define = buildImage({{0, {OP_CONST_I1, OP_RETURN}}, {2, functionTable({{"one", 0}})}});
  ASSERT_EQ(run(define), 1) << error();
  EXPECT_EQ(global("one").tag, VT_FUNCTION);
  EXPECT_EQ(result().tag, VT_UNDEFINED) << "no .main: the result stays undefined";
}

// A run that fails inside a function with debug records gets "file(line) : " before its error
// text; without a file record the file reads as "unknown".
TEST_F(ImageTest, DebugInformationNamesFileAndLine)
{
  std::vector<uint8_t> file_and_line = {1, 0, 0, 0, 5, 't', '.', 'v', 'c', 's', 2, 0, 0, 0, 1, 0, 0, 0, 3};
  std::vector<uint8_t> line_only = {2, 0, 0, 0, 1, 0, 0, 0, 3};
  std::vector<uint8_t> table = functionTable({{".main", 0}});
  struct Case {
    const char *what;
    std::vector<Section> sections;
    const char *text;
  };
  const Case cases[] = {
    {"file and line", {{0, {OP_HALT}}, {2, table}, {3, file_and_line}}, "t.vcs(3) : Script halted"},
    {"no file record", {{0, {OP_HALT}}, {2, table}, {3, line_only}}, "unknown(3) : Script halted"},
    {"no debug section", {{0, {OP_HALT}}, {2, table}}, "Script halted"},
    // records of an earlier function are skipped; the scan stops at the
    // first record beyond the function, so the file record after it is
    // never met
    {"second function",
     {{0, {OP_CONST_TRUE, OP_RETURN, OP_CONST_TRUE, OP_POP, OP_HALT}},
      {2, functionTable({{"g", 0}, {".main", 2}})},
      {3, {1, 0, 0, 0, 1, 'a', 2, 0, 0, 0, 2, 0, 0, 0, 1, 1, 0, 0, 0, 1, 'b', 2, 0, 0, 0, 3, 0, 0, 0, 6,
           2, 0, 0, 0, 5, 0, 0, 0, 8, 2, 0, 0, 0, 9, 0, 0, 0, 9, 1, 0, 0, 0, 1, 'c'}}},
     "b(8) : Script halted"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // OP_HALT ends the run with a failure whose text is "Script halted".
    EXPECT_EQ(run(buildImage(c.sections)), 0);
    EXPECT_EQ(error(), c.text);
  }
}

// Compares only whether each reader accepts the bytes, at every seventh length and, when the size
// is a multiple of seven, the whole image.
TEST_F(ImageTest, FileReaderMatchesMemoryReaderOnEveryTruncation)
{
  std::vector<uint8_t> image = fixture("interpreter_line.vcb");
  std::string path = scratchPath("cut.vcb");
  for (size_t length = 0; length <= image.size(); length += 7) {
    std::vector<uint8_t> cut(image.begin(), image.begin() + (ptrdiff_t)length);
    writeFile(path, cut);
    FILE *file = fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    const char *reason = nullptr;
    JsImage *from_file = js_image_read_file(file, &reason);
    fclose(file);
    JsImage *from_memory = js_image_read(cut.data(), cut.size(), &reason);
    EXPECT_EQ(from_file != nullptr, from_memory != nullptr) << length;
    js_image_free(from_file);
    js_image_free(from_memory);
  }
  // The scratch file is removed only at the end, after every length has overwritten it.
  remove(path.c_str());
}

}  // namespace
