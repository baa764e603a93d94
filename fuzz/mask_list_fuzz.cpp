// libFuzzer entry for the mask list reader.
#include "fuzz/records_fuzz.h"
#include "shell/movie_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CFuzzFiles files;
    std::vector<std::string> names;
    CByteReader reader(data, size);
    ReadMaskListRecord(reader, files, &names);
    return 0;
}
