// Helpers of the interface tests: an interpreter per test, reading values
// back as text, and a builder for compiled images.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/vosca.h"

namespace api_test {

// A fresh interpreter with default options for every test.
class InterpTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Evaluates source text; fails the test when it does not run.
  JsValue eval(const std::string &text);
  // The value of source text converted to a string as scripts see it.
  std::string evalText(const std::string &text);
  std::string error() const { return js_error_message(interp_); }

  JsInterp *interp_ = nullptr;
};

std::string valueText(JsInterp *interp, const JsValue &value);

// Builds a "VS1b" image from sections (kind word, bytes); each section's
// bytes are placed after the table in the order given.
struct Section {
  uint32_t kind_word;
  std::vector<uint8_t> bytes;
};
std::vector<uint8_t> buildImage(const std::vector<Section> &sections);

// Big-endian section content helpers.
void putBe32(std::vector<uint8_t> &out, uint32_t value);
void putName(std::vector<uint8_t> &out, const std::string &name);
void putStringConstant(std::vector<uint8_t> &out, const std::string &text);
void putSymbolConstant(std::vector<uint8_t> &out, const std::string &name);
// A function table: (name, code offset) entries.
std::vector<uint8_t> functionTable(const std::vector<std::pair<std::string, uint32_t>> &entries);

std::vector<uint8_t> readFile(const std::string &path);
void writeFile(const std::string &path, const std::vector<uint8_t> &bytes);
// A path for a scratch file of this test process.
std::string scratchPath(const std::string &name);

}  // namespace api_test
