// Scripts for the VOSCA resources: source compiled with the engine's
// compiler, ready images checked by reading their section table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The compiled image of a source text; false with the compiler's message.
bool CompileScript(const std::vector<uint8_t>& source, std::vector<uint8_t>* image, std::string* error);

// Checks a compiled image: an optional "#" line, the magic "VS1b", a section
// table ending with 0xFFFFFFFF, at most one section of each of the four
// kinds, each inside the file.
bool CheckScriptImage(const std::vector<uint8_t>& image, std::string* error);
