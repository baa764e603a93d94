// libFuzzer entry for the number conversions: the number reader on any text,
// and the conversions and formatting of what it reads.
#include "engine/convert.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string text(reinterpret_cast<const char *>(data), size);
  JsValue number;
  js_text_to_number(text.c_str(), &number);
  char buffer[64];
  js_number_text(&number, buffer, sizeof buffer);
  if (number.tag == VT_FLOAT) js_double_to_int32(number.u.number);
  return 0;
}
