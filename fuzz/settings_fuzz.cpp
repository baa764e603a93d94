// libFuzzer entry for the settings reader: any input is read as a settings
// record followed by a mask list (the options file form); a record read
// whole is written again and must read back to the same bytes.
#include "fuzz/records_fuzz.h"
#include "shell/movie_list.h"
#include "shell/projector_settings.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CFuzzFiles files;
    ProjectorSettings settings{};
    CByteReader reader(data, size);
    bool whole = ReadSettings(reader, files, &settings);
    std::vector<std::string> masks;
    ReadMaskListRecord(reader, files, &masks);
    if (!whole) return 0;
    CByteWriter first;
    WriteSettings(first, files, settings);
    ProjectorSettings again{};
    CByteReader rereader(first.Bytes());
    if (!ReadSettings(rereader, files, &again)) std::abort();
    CByteWriter second;
    WriteSettings(second, files, again);
    if (second.Bytes() != first.Bytes()) std::abort();
    return 0;
}
