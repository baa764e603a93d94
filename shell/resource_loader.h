// Loading the projector's resources: plain copies and packed containers,
// from the projector's own module unless another is given.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

// Resource types and names of the projector.
extern const char kProjectorResourceType[];  // "NORVIK": ST, ML, RG, FP, BK, ID
extern const char kScriptResourceType[];     // "VOSCA": one compiled script per name
extern const char kSupportResourceType[];    // "SUPPORT": $1 to $4

// A copy of the resource's bytes. Throws a CWexBaseException* when it cannot
// be found, sized, loaded or locked, or is empty.
std::vector<uint8_t> LoadResourceCopy(const char* name, const char* type, HMODULE module = nullptr);

// Unpacks a container resource. Lookup failures throw as LoadResourceCopy
// does; unpacking failures are reported and give false.
bool LoadPackedResource(const char* name, const char* type, std::vector<uint8_t>* raw, HMODULE module = nullptr);

// Unpacks a container in memory; never throws: failures are reported
// (ReportException) and give false with no bytes.
bool UnpackResource(const uint8_t* bytes, size_t length, std::vector<uint8_t>* raw);

// Writes bytes to a file, creating or truncating it, in one write; throws a
// CWexBaseException* on failure.
void WriteWholeFile(const std::string& path, const uint8_t* bytes, size_t length);

// Unpacks a resource into a file. False when the container did not unpack
// (already reported); lookup and file failures throw.
bool ExtractPackedResource(const char* name, const char* type, const std::string& path, HMODULE module = nullptr);
