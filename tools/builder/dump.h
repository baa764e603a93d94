// The resources of a built projector, decoded for reading.
#pragma once

#include <string>

// Prints the projector's resources to standard output; false with a message
// when the file cannot be loaded.
bool DumpProjector(const std::string& path, std::string* error);
