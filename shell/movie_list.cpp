/*
 * Reads and writes two records of a byte stream. A movie list names files beside the executable or
 * carries embedded bytes, which CEmbeddedFiles extracts, while a mask list always carries each
 * mask's length and bytes. The writers lay out what the readers consume: flags and a count, then
 * for each entry a kind, a name and, when embedded, a length and the bytes. PickMovieIndex uses a
 * small linear congruential generator to choose an entry when the flags ask for random order.
 */
#include "shell/movie_list.h"

#include "shell/projector_settings.h"

const char kPlugInFolder[] = "Plug_Ins";

namespace {

// A record name as a fixed text would hold it.
bool ReadFixedName(CByteReader& reader, std::string* name) {
    bool present;
    if (!reader.ReadText(name, &present)) return false;
    // Longer names are cut to kFixedTextSize - 1 characters; whether the text was present is not
    // used.
    if (name->size() >= kFixedTextSize) name->resize(kFixedTextSize - 1);
    return true;
}

}  // namespace

bool ReadMovieListRecord(CByteReader& reader, CEmbeddedFiles& files, const std::string& exeFolder, MovieList* list) {
    *list = MovieList();
    uint32_t count;
    if (!reader.ReadU32(&list->flags) || !reader.ReadU32(&count)) return false;
    bool embedded = (list->flags & MOVIES_EMBEDDED) != 0;
    for (uint32_t i = 0; i < count; i++) {
        uint32_t kind, length;
        std::string name;
        if (!reader.ReadU32(&kind) || !ReadFixedName(reader, &name)) return false;
        if (!embedded) {
            // Without embedding, only movie-kind entries are kept, as paths under exeFolder; other
            // kinds are read and dropped.
            if (kind == MOVIE_KIND_MOVIE) list->entries.push_back({exeFolder + name, kind});
            continue;
        }
        const uint8_t* bytes;
        // The bytes are read before the name check, so a rejected entry is still consumed and the
        // next one stays aligned.
        if (!reader.ReadU32(&length) || !reader.ReadSpan(length, &bytes)) return false;
        MovieEntry entry{"", kind};
        if (!CheckBareFileName(files, name)) continue;
        if (!files.Extract(kind == MOVIE_KIND_PLUGIN ? kPlugInFolder : "", name, bytes, length, &entry.path))
            break;
        list->entries.push_back(entry);
    }
    return !reader.Ended();
}

void WriteMovieListRecord(CByteWriter& writer, uint32_t flags, const std::vector<MovieRecordEntry>& entries) {
    writer.WriteU32(flags);
    writer.WriteU32(uint32_t(entries.size()));
    for (const MovieRecordEntry& entry : entries) {
        writer.WriteU32(entry.kind);
        writer.WriteText(entry.name);
        if (flags & MOVIES_EMBEDDED) {
            writer.WriteU32(uint32_t(entry.bytes.size()));
            writer.WriteBytes(entry.bytes.data(), entry.bytes.size());
        }
    }
}

uint32_t NextRandom(uint32_t* state) {
    *state = *state * 214013u + 2531011u;
    return (*state >> 16) & 0x7FFF;
}

size_t PickMovieIndex(const MovieList& list, uint32_t seed) {
    // Index 0 unless random order is set and entries exist; the seed is a copy, so one seed always
    // gives one index: seed 0 with five entries gives 38 % 5 = 3.
    if (!(list.flags & MOVIES_RANDOM) || list.entries.empty()) return 0;
    return NextRandom(&seed) % list.entries.size();
}

std::vector<std::string> ListMoviePaths(const MovieList& list) {
    std::vector<std::string> paths;
    for (const MovieEntry& entry : list.entries)
        if (entry.kind == MOVIE_KIND_MOVIE) paths.push_back(entry.path);
    return paths;
}

bool ReadMaskListRecord(CByteReader& reader, CEmbeddedFiles& files, std::vector<std::string>* names) {
    uint32_t count;
    if (!reader.ReadU32(&count)) return false;
    for (uint32_t i = 0; i < count; i++) {
        std::string name;
        bool present;
        uint32_t length;
        const uint8_t* bytes;
        if (!reader.ReadText(&name, &present) || !reader.ReadU32(&length) || !reader.ReadSpan(length, &bytes))
            return false;
        if (!CheckBareFileName(files, name)) continue;
        std::string path;
        // A zero-length mask keeps its name without a file, while a failed extraction drops the
        // name; the file gets the .msk suffix, the name does not.
        if (length > 0 && !files.Extract("", name + ".msk", bytes, length, &path)) continue;
        names->push_back(name);
    }
    return !reader.Ended();
}

void WriteMaskListRecord(CByteWriter& writer, const std::vector<MaskRecordEntry>& masks) {
    writer.WriteU32(uint32_t(masks.size()));
    for (const MaskRecordEntry& mask : masks) {
        writer.WriteText(mask.name);
        writer.WriteU32(uint32_t(mask.bytes.size()));
        writer.WriteBytes(mask.bytes.data(), mask.bytes.size());
    }
}
