// Fixture of the engine tests: a fresh machine per test, warnings captured
// from the trace output, code assembled from text and run under a host entry.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/value.h"
#include "engine/vm.h"
#include "tests/engine/assembler.h"

namespace engine_test {

// A built-in class whose routines record what the machine asks of them.
struct ProbeClass {
  JsBuiltinInfo *info = nullptr;
  int calls = 0;
  int destroyed = 0;
  int constructed = 0;
  std::vector<std::string> methods;  // names asked of the method routine
  std::vector<std::string> reads;    // names asked of the property routine (get)
  std::vector<std::string> writes;   // (set)
};

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A machine with that many stack values (replaces the current one).
  void recreate(uint32_t stackValues);
  // Assembles `text` as ".main" and runs it; true when it ran to the end
  // (value in vm->result), false with the message in vm->error.
  bool run(const std::string &text);
  // Binds `text` to the global `name` as a script function.
  void define(const char *name, const std::string &text);
  // Runs a body under a host entry.
  bool protect(void (*body)(JsVM *, void *), void *data);

  JsValue &global(const char *name);
  std::string text(const JsValue &value) const;
  std::string error() const { return vm->error; }
  std::string resultText() const { return text(vm->result); }

  JsVM *vm = nullptr;
  std::vector<std::string> warnings;
  // outlives the machine, whose destruction still calls its routines
  ProbeClass probe;

 public:
  void warningSink(const std::string &text);
};

// Registers the probe class (descriptor allocated in the engine heap and kept
// in the global `name` as the class object). Its method routine answers
// "ping" with the integer 42, "argc" with the argument count, "Item" with
// its first argument and "toString" with "[object Probe]"; its
// property routine answers "size" with 7 and accepts writes of "size"; its
// call routine returns the argument count; its constructor makes an instance
// whose data is the probe itself.
void registerProbe(JsVM *vm, ProbeClass *probe, const char *name);
// *target becomes an instance of the probe class with the given data.
void makeProbeInstance(JsVM *vm, ProbeClass *probe, JsValue *target, void *data);

}  // namespace engine_test
