// The movie list and the mask list records, and the choice of the movie.
#pragma once

#include "shell/byte_stream.h"
#include "shell/embedded_files.h"

#include <cstdint>
#include <string>
#include <vector>

enum MovieListFlag : uint32_t { MOVIES_RANDOM = 0x1, MOVIES_EMBEDDED = 0x2 };
enum MovieKind : uint32_t { MOVIE_KIND_MOVIE = 1, MOVIE_KIND_PLUGIN = 2 };

// Plug-ins of an embedded list are written into this subfolder of the run folder.
extern const char kPlugInFolder[];

struct MovieEntry {
    std::string path;  // any length: command-line paths are taken as given
    uint32_t kind = MOVIE_KIND_MOVIE;
};

struct MovieList {
    uint32_t flags = 0;
    std::vector<MovieEntry> entries;  // in insertion order
};

// Replaces *list with a movie list record. Embedded files are written to the
// run folder (plug-ins to its plug-in folder); a failure to write one is
// reported and ends the list. Without embedded files the entries of kind 1
// name files in exeFolder (which ends with a separator); other kinds are
// skipped. Returns true when the record was read whole.
bool ReadMovieListRecord(CByteReader& reader, CEmbeddedFiles& files, const std::string& exeFolder, MovieList* list);

// One entry of a record to write; bytes are stored only for embedded lists.
struct MovieRecordEntry {
    uint32_t kind;
    std::string name;
    std::vector<uint8_t> bytes;
};
void WriteMovieListRecord(CByteWriter& writer, uint32_t flags, const std::vector<MovieRecordEntry>& entries);

// The pseudo-random generator the choice of a random movie uses (the C
// library's linear congruence: 214013, 2531011, 15 bits from bit 16).
uint32_t NextRandom(uint32_t* state);

// Index of the movie to open for a non-empty list: with MOVIES_RANDOM the
// first value of the generator seeded with seed, modulo the entry count.
size_t PickMovieIndex(const MovieList& list, uint32_t seed);

// Paths of the entries of kind 1, in list order.
std::vector<std::string> ListMoviePaths(const MovieList& list);

// Appends the masks of a mask list record to *names and writes each mask with
// bytes to the run folder as name + ".msk". Returns true when read whole.
bool ReadMaskListRecord(CByteReader& reader, CEmbeddedFiles& files, std::vector<std::string>* names);

struct MaskRecordEntry {
    std::string name;
    std::vector<uint8_t> bytes;
};
void WriteMaskListRecord(CByteWriter& writer, const std::vector<MaskRecordEntry>& masks);
