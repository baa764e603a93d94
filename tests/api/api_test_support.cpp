/*
 * Gives the interface tests their helpers. InterpTest creates a default interpreter in SetUp and
 * destroys it in TearDown, and eval and valueText run script text and read values back as script
 * strings. The put* writers and functionTable build big-endian section contents, while buildImage
 * wraps sections behind a little-endian table. File and scratch-path helpers move images to and
 * from disk.
 */
#include "api_test_support.h"

#include <cstdio>

#include "engine/convert.h"

namespace api_test {

void InterpTest::SetUp()
{
  interp_ = js_create_interp(nullptr);
  // A null interpreter aborts the test in SetUp, so no test body runs without one.
  ASSERT_NE(interp_, nullptr);
}

void InterpTest::TearDown()
{
  js_destroy_interp(interp_);
}

JsValue InterpTest::eval(const std::string &text)
{
  JsValue result = js_undefined();
  // A failed eval marks the test failed but carries on, returning whatever js_result leaves,
  // starting from undefined.
  EXPECT_EQ(js_eval(interp_, text.c_str()), 1) << text << "\n" << error();
  js_result(interp_, &result);
  return result;
}

std::string InterpTest::evalText(const std::string &text)
{
  return valueText(interp_, eval(text));
}

std::string valueText(JsInterp *interp, const JsValue &value)
{
  // converted through a global so the value stays reachable meanwhile
  js_set_var(interp, "__shown", &value);
  // Concatenating with '' applies the script's own string conversion, and the result replaces the
  // value in __shown.
  EXPECT_EQ(js_eval(interp, "__shown = '' + __shown;"), 1) << js_error_message(interp);
  JsValue text;
  js_get_var(interp, "__shown", &text);
  if (text.tag != VT_STRING)
    return "<not a string>";
  // The bytes are copied by length, so embedded zero bytes survive.
  return std::string(text.u.string->bytes, text.u.string->length);
}

void putBe32(std::vector<uint8_t> &out, uint32_t value)
{
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back((uint8_t)(value >> shift));
}

void putName(std::vector<uint8_t> &out, const std::string &name)
{
  out.insert(out.end(), name.begin(), name.end());
  out.push_back(0);
}

void putStringConstant(std::vector<uint8_t> &out, const std::string &text)
{
  // A string constant is a tag byte 4, a big-endian length and the raw bytes with no terminator.
  // For example, "hi" gives 04 00 00 00 02 'h' 'i'.
  out.push_back(4);
  putBe32(out, (uint32_t)text.size());
  out.insert(out.end(), text.begin(), text.end());
}

void putSymbolConstant(std::vector<uint8_t> &out, const std::string &name)
{
  // A symbol constant is a tag byte 10 followed by the zero-terminated name.
  out.push_back(10);
  putName(out, name);
}

std::vector<uint8_t> functionTable(const std::vector<std::pair<std::string, uint32_t>> &entries)
{
  std::vector<uint8_t> out;
  // The entry count comes first, then each name with a terminating zero followed by its offset.
  putBe32(out, (uint32_t)entries.size());
  for (const auto &entry : entries) {
    putName(out, entry.first);
    putBe32(out, entry.second);
  }
  return out;
}

static void putLe32(std::vector<uint8_t> &out, uint32_t value)
{
  for (int shift = 0; shift < 32; shift += 8)
    out.push_back((uint8_t)(value >> shift));
}

std::vector<uint8_t> buildImage(const std::vector<Section> &sections)
{
  std::vector<uint8_t> image = {'V', 'S', '1', 'b'};
  // Section data starts after the 4 magic bytes, a 12-byte row per section and the 4-byte end
  // word; with two sections the first starts at 4 + 24 + 4 = 32.
  uint32_t offset = 4 + 12 * (uint32_t)sections.size() + 4;
  for (const Section &section : sections) {
    putLe32(image, section.kind_word);
    putLe32(image, offset);
    putLe32(image, (uint32_t)section.bytes.size());
    offset += (uint32_t)section.bytes.size();
  }
  // The end word closes the section table before the section bytes.
  putLe32(image, 0xFFFFFFFFu);
  for (const Section &section : sections)
    image.insert(image.end(), section.bytes.begin(), section.bytes.end());
  return image;
}

std::vector<uint8_t> readFile(const std::string &path)
{
  std::vector<uint8_t> bytes;
  FILE *file = fopen(path.c_str(), "rb");
  // A missing file gives an empty vector, the same as an empty file.
  if (!file)
    return bytes;
  int c;
  while ((c = fgetc(file)) != EOF)
    bytes.push_back((uint8_t)c);
  fclose(file);
  return bytes;
}

void writeFile(const std::string &path, const std::vector<uint8_t> &bytes)
{
  FILE *file = fopen(path.c_str(), "wb");
  // In a void function ASSERT_NE returns early, so nothing is written when the open fails.
  ASSERT_NE(file, nullptr) << path;
  if (!bytes.empty())
    fwrite(bytes.data(), 1, bytes.size(), file);
  fclose(file);
}

std::string scratchPath(const std::string &name)
{
  const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
  // The current test's name keeps tests from sharing scratch files; the path is relative to the
  // working directory.
  return std::string("api_") + info->name() + "_" + name;
}

}  // namespace api_test
