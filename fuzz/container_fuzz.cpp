// libFuzzer entry for the packed-resource container: any input is unpacked,
// and what unpacks is packed again and must unpack to the same bytes.
#include "shell/packed_resource.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> raw;
    std::string error;
    if (!UnpackBytes(data, size, &raw, &error)) return 0;
    std::vector<uint8_t> again = PackBytes(raw.data(), raw.size());
    std::vector<uint8_t> back;
    if (!UnpackBytes(again.data(), again.size(), &back, &error) || back != raw) std::abort();
    return 0;
}
