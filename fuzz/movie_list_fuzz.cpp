// libFuzzer entry for the movie list reader, with and without embedded
// files, and the choice of a movie from what it read.
#include "fuzz/records_fuzz.h"
#include "shell/movie_list.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CFuzzFiles files;
    MovieList list;
    CByteReader reader(data, size);
    ReadMovieListRecord(reader, files, "C:\\exe\\", &list);
    if (!list.entries.empty() && PickMovieIndex(list, uint32_t(size)) >= list.entries.size()) std::abort();
    if (ListMoviePaths(list).size() > list.entries.size()) std::abort();
    return 0;
}
