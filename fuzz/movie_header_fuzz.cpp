// libFuzzer entry for the movie header reader: plain, compressed and
// appended movies. A readable header has a version; an unreadable one is
// the zeroed record with no colour.
#include "shell/movie_header.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MovieHeader header;
    bool readable = ParseMovieHeader(data, size, &header);
    if (!readable && (header.Width() != 0 || header.Height() != 0 || header.backgroundColor != -1 ||
                      header.declaredLength != 0))
        std::abort();
    if (header.backgroundColor < -1 || header.backgroundColor > 0xFFFFFF) std::abort();
    return 0;
}
