// Where the tests find the movies that swfmake wrote at build time.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#ifndef PLAYER_MOVIES
#error PLAYER_MOVIES names the folder of the written test movies
#endif

inline std::string MoviePath(const std::string& name) {
    std::string folder = PLAYER_MOVIES;
#ifdef _WIN32
    // Under wine the build tree is reached through drive Z:.
    if (!folder.empty() && folder[0] == '/') folder = "Z:" + folder;
#endif
    return folder + "/" + name;
}

inline std::vector<uint8_t> ReadMovieBytes(const std::string& name) {
    std::vector<uint8_t> bytes;
    FILE* f = std::fopen(MoviePath(name).c_str(), "rb");
    if (!f) return bytes;
    uint8_t buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
    return bytes;
}
