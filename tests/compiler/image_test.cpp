/*
 * Checks the binary image the compiler emits. sections validates the 56-byte header and returns
 * the four section ranges, slice copies one section, and each test compares its bytes with
 * expected values. Header fields are read little-endian, while instruction operands are read
 * big-endian. Later tests cover compiling from a file and writing outputs to files, keeping long
 * message text, and mapping driver option bits to compiler flags.
 */
#include <gtest/gtest.h>

#include <string.h>

#include "compiler/driver.h"
#include "compiler/stream.h"
#include "engine/vm.h"
#include "tests/compiler/compiler_harness.h"

namespace {

uint32_t little_endian(const std::vector<uint8_t> &bytes, size_t at)
{
  // Only the top byte is cast, because a byte promoted to int and shifted by 24 could overflow a
  // signed int.
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | (uint32_t)bytes[at + 3] << 24;
}

uint32_t big_endian(const std::vector<uint8_t> &bytes, size_t at)
{
  return (uint32_t)bytes[at] << 24 | bytes[at + 1] << 16 | bytes[at + 2] << 8 | bytes[at + 3];
}

struct Section {
  uint32_t offset;
  uint32_t length;
};

/* The four sections of an image in kind order, checked against the header. */
std::vector<Section> sections(const std::vector<uint8_t> &image)
{
  std::vector<Section> result;
  EXPECT_GE(image.size(), 56u);
  EXPECT_EQ(memcmp(image.data(), "VS1b", 4), 0);
  for (uint32_t kind = 0; kind < 4; kind++) {
    // The header is the four-byte magic, then four 12-byte entries (kind, offset, length), then
    // 0xFFFFFFFF at byte 52; the first section starts at 56. Only the low byte of each kind is
    // checked.
    size_t entry = 4 + 12 * kind;
    EXPECT_EQ(little_endian(image, entry) & 0xFF, kind);
    result.push_back({little_endian(image, entry + 4), little_endian(image, entry + 8)});
  }
  EXPECT_EQ(little_endian(image, 52), 0xFFFFFFFFu);
  EXPECT_EQ(result[0].offset, 56u);
  // Sections are contiguous, and the last one ends exactly at the image's end.
  for (uint32_t kind = 1; kind < 4; kind++)
    EXPECT_EQ(result[kind].offset, result[kind - 1].offset + result[kind - 1].length);
  EXPECT_EQ(result[3].offset + result[3].length, image.size());
  return result;
}

std::vector<uint8_t> slice(const std::vector<uint8_t> &image, const Section &section)
{
  return std::vector<uint8_t>(image.begin() + section.offset,
                              image.begin() + section.offset + section.length);
}

class ImageTest : public ::testing::Test {
protected:
  CompilerHarness harness;
};

TEST_F(ImageTest, ReturnTrueIsTheSmallestImage)
{
  ASSERT_TRUE(harness.compile("return true;"));
  const std::vector<uint8_t> &image = harness.image();
  // 72 = 56 header bytes + 2 code bytes + 14 bytes of function table, with empty constant and
  // debug sections.
  ASSERT_EQ(image.size(), 72u);
  std::vector<Section> s = sections(image);
  EXPECT_EQ(slice(image, s[0]), (std::vector<uint8_t>{0x60, 0x33}));
  EXPECT_EQ(s[1].length, 0u);
  EXPECT_EQ(slice(image, s[2]),
            (std::vector<uint8_t>{0, 0, 0, 1, '.', 'm', 'a', 'i', 'n', 0, 0, 0, 0, 0}));
  EXPECT_EQ(s[3].length, 0u);
}

TEST_F(ImageTest, EmptyProgramHasNoMain)
{
  ASSERT_TRUE(harness.compile(""));
  EXPECT_EQ(harness.messages(), "");
  std::vector<Section> s = sections(harness.image());
  EXPECT_EQ(s[0].length, 0u);
  // With no statements, no .main entry is written and the table is four zero bytes. A script
  // holding only a function lists just f.
  EXPECT_EQ(slice(harness.image(), s[2]), (std::vector<uint8_t>{0, 0, 0, 0}));
  ASSERT_TRUE(harness.compile("function f() {}"));
  std::vector<uint8_t> table = slice(harness.image(), sections(harness.image())[2]);
  EXPECT_EQ(table, (std::vector<uint8_t>{0, 0, 0, 1, 'f', 0, 0, 0, 0, 0}));
}

TEST_F(ImageTest, ConstantsAreSharedInOrderOfFirstUse)
{
  // Repeated values reuse the first entry. The second /ab/g, the second 2e-40 and the read of a
  // add only the names they store to.
  ASSERT_TRUE(harness.compile("a = f(1, 2, 3, 4); b = g(5, 6, 7, 8); c = 1e-40; d = 2e-40;"
                              "e = 'a'; f = a; g = /ab/g; h = /abg/; i = /ab/g; j = 2e-40;"));
  const std::vector<uint8_t> &image = harness.image();
  std::vector<Section> s = sections(image);
  std::vector<uint8_t> constants = slice(image, s[1]);
  std::vector<uint8_t> expected = {3, 0, 0, 0, 4, 10, 'f', 0, 10, 'a', 0, 10, 'g', 0,
                                   10, 'b', 0, 5};
  double tiny = 1e-40;
  // The doubles are compared as raw in-memory bytes, so the image must hold them in the host's
  // byte order.
  expected.insert(expected.end(), (uint8_t *)&tiny, (uint8_t *)&tiny + 8);
  expected.insert(expected.end(), {10, 'c', 0, 5});
  tiny = 2e-40;
  expected.insert(expected.end(), (uint8_t *)&tiny, (uint8_t *)&tiny + 8);
  expected.insert(expected.end(), {10, 'd', 0, 4, 0, 0, 0, 1, 'a', 10, 'e', 0,
                                   11, 1, 0, 0, 0, 2, 'a', 'b',
                                   11, 0, 0, 0, 0, 3, 'a', 'b', 'g', 10, 'h', 0, 10, 'i', 0,
                                   10, 'j', 0});
  EXPECT_EQ(constants, expected);
  // const_i carries its value; const names its constant by index.
  std::vector<uint8_t> code = slice(image, s[0]);
  // Arguments are pushed last to first, so the first instruction pushes 4. Its operand fills bytes
  // 1 to 4, and the next instruction starts at byte 5.
  EXPECT_EQ(code[0], 89);
  EXPECT_EQ(big_endian(code, 1), 4u);
  EXPECT_EQ(code[5], 90);
  EXPECT_EQ(code[8], 98);
  EXPECT_EQ(big_endian(code, 9), 0u);
  EXPECT_EQ(code[13], 88);
  EXPECT_EQ(big_endian(code, 14), 1u);
}

TEST_F(ImageTest, JumpsAndOperandEncoding)
{
  ASSERT_TRUE(harness.compile("function f(a) { var t; for (k in a) t = k; return t; }"));
  const std::vector<uint8_t> &image = harness.image();
  std::vector<uint8_t> code = slice(image, sections(image)[0]);
  // load_arg 1, add_2_i, min_args 3, locals 2 (short), load_arg 2 ...
  EXPECT_EQ(code[0], 86);
  EXPECT_EQ(code[1], 1);
  EXPECT_EQ(code[2], 35);
  EXPECT_EQ(code[3], 45);
  EXPECT_EQ(code[4], 3);
  EXPECT_EQ(code[5], 46);
  EXPECT_EQ(code[6], 0);
  EXPECT_EQ(code[7], 1);
  // roll -3 is written as the byte 0xFD; every jump lands on an instruction.
  bool found_roll = false;
  // i + 1 < size keeps the operand read in range. 0xFD is -3 as a two's-complement byte.
  for (size_t i = 0; i + 1 < code.size(); i++)
    if (code[i] == 99 && code[i + 1] == 0xFD)
      found_roll = true;
  EXPECT_TRUE(found_roll);
}

TEST_F(ImageTest, DebugSectionRecordsLineChanges)
{
  ASSERT_TRUE(harness.compile("a = 1;\n\nb = 2;", COMPILE_DEBUG_INFO));
  const std::vector<uint8_t> &image = harness.image();
  std::vector<uint8_t> debug = slice(image, sections(image)[3]);
  // const_i1 (0) store_global a (1..5) const_i2 (6) store_global b (7..11) const_undefined
  std::vector<uint8_t> expected = {1, 0, 0, 0, 6, 's', 't', 'r', 'i', 'n', 'g',
                                   2, 0, 0, 0, 7, 0, 0, 0, 2};
  EXPECT_EQ(debug, expected);
}

TEST_F(ImageTest, FilesAreWrittenAndRead)
{
  std::string source = harness.temp_path("script.vcs");
  std::string listing = harness.temp_path("script.asm");
  std::string image = harness.temp_path("script.vcb");
  {
    FILE *file = fopen(source.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    // More than one read block, with the statement crossing the block border.
    std::string text = "/*" + std::string(5000, '*') + "*/\nx = 'long';\n";
    fwrite(text.data(), 1, text.size(), file);
    fclose(file);
  }
  JsStream *result = js_compile_file(harness.vm(), source.c_str(), COMPILE_DEBUG_INFO,
                                     listing.c_str(), image.c_str());
  ASSERT_NE(result, nullptr) << harness.messages();
  std::string written = read_file_text(image);
  ASSERT_GT(written.size(), 56u);
  EXPECT_EQ(written.substr(0, 4), "VS1b");
  // With COMPILE_DEBUG_INFO, the image holds the source path as text.
  EXPECT_NE(written.find(source), std::string::npos);
  EXPECT_NE(read_file_text(listing).find("\tconst\t\t\"long\"\r\n"), std::string::npos);

  // This clean compile empties the messages, so the next comparison sees only the missing-file
  // text, which ends in a bare line feed.
  harness.compile("x = 1;");
  EXPECT_EQ(js_compile_file(harness.vm(), harness.temp_path("missing.vcs").c_str(), 0, nullptr,
                            nullptr), nullptr);
  EXPECT_EQ(harness.messages(),
            "can't open the script file: " + harness.temp_path("missing.vcs") + "\n");
}

TEST_F(ImageTest, LongMessagesAreKeptApart)
{
  std::string source;
  for (int i = 0; i < 60; i++)
    source += "a = 1\n";
  source += "b = ;";
  ASSERT_FALSE(harness.compile(source, COMPILE_WARN_SEMICOLON));
  std::string messages = harness.messages();
  EXPECT_GE(messages.size(), 1024u);
  EXPECT_EQ(messages.rfind("warning: line 0: missing ;\r\n", 0), 0u);
  EXPECT_NE(messages.find("error: line 60: syntax error: invalid expression\r\n"),
            std::string::npos);
  // The fixed error text holds their first 1,023 bytes.
  EXPECT_EQ(std::string(harness.vm()->error), messages.substr(0, 1023));
  // A clean compile afterwards resets the messages to empty.
  ASSERT_TRUE(harness.compile("a = 1;"));
  EXPECT_EQ(harness.messages(), "");
}

}  // namespace

namespace {

TEST(DriverFlags, OptionBitsMapToCompilerBits)
{
  EXPECT_EQ(js_compile_flags_from_options(0x58200, nullptr), 0x160u);
  int marker = 0;
  // Any non-null options pointer sets COMPILE_OPTIONS_POINTER, even when no option bits are set.
  EXPECT_EQ(js_compile_flags_from_options(0, &marker), (uint32_t)COMPILE_OPTIONS_POINTER);
  EXPECT_EQ(js_compile_flags_from_options(0x10 | 0x20 | 0x1000 | 0x2000, nullptr),
            (uint32_t)(COMPILE_REWIND_SOURCE | COMPILE_DEBUG_INFO | COMPILE_WARN_SEMICOLON |
                       COMPILE_WARN_LINE_TERMINATOR));
  EXPECT_EQ(js_compile_flags_from_options(0x40 | 0x80 | 0x100 | 0x400 | 0x800 | 0x4000, nullptr),
            0x8u | 0x10000u | 0x20000u | 0x40000u | 0x80000u | 0x400000u);
  // These option bits set no compiler flag.
  EXPECT_EQ(js_compile_flags_from_options(0x2 | 0x4 | 0x8 | 0x200, nullptr), 0u);
}

}  // namespace
