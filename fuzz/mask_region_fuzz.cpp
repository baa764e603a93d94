// libFuzzer entry for the mask reader: any bytes as a mask file, then the
// fit of what was read. A region is taken only whole: its header and every
// rectangle lie within the bytes, and its counts agree.
#include "shell/window_region.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> region;
    if (!ReadMaskRegion(data, size, &region)) {
        if (!region.empty()) std::abort();
        return 0;
    }
    uint32_t count;
    std::memcpy(&count, region.data() + 8, 4);
    if (region.size() != kRegionHeaderSize + size_t(count) * 16 || region.size() + 4 > size) std::abort();
    MaskTransform transform;
    if (size >= 8) {
        int32_t sizes[2];
        std::memcpy(sizes, data + size - 8, 8);
        ComputeMaskTransform(sizes[0] & 3, 640, 480, sizes[0] >> 2, sizes[1], &transform);
    }
    return 0;
}
