// The fixture of the host tests: a fresh folder under the temporary
// directory per test (its long form in dir_, removed afterwards) and an
// interpreter whose global `dir` names it; scripts run through the
// interpreter interface.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/vosca.h"

class HostTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A new interpreter in place of the current one.
  void newInterp();
  // Runs a script and gives its value as a script converts it to a string.
  std::string run(const std::string &script);

  std::string path(const std::string &name) const { return dir_ + "\\" + name; }
  void writeFile(const std::string &name, const std::string &bytes);
  // The file's bytes, or "<missing>".
  std::string readFile(const std::string &name);
  bool exists(const std::string &name) const;
  bool isDirectory(const std::string &name) const;

  std::string dir_;
  JsInterp *interp_ = nullptr;
};

// A name no other test process uses at the same time: prefix, process id
// and tick count.
std::string uniqueName(const char *prefix);
