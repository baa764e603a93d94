/*
 * Finds, locks and copies or unpacks the module's resources, and writes unpacked bytes to files.
 * Lookup and file errors are thrown as heap-allocated CWexBaseException pointers. Unpack errors
 * are instead reported through ReportException as a CZipException and become a false result.
 * ExtractPackedResource chains LoadPackedResource and WriteWholeFile, so it can either return
 * false or throw.
 */
#include "shell/resource_loader.h"

#include "shell/packed_resource.h"
#include "shell/wex_exception.h"

const char kProjectorResourceType[] = "NORVIK";
const char kScriptResourceType[] = "VOSCA";
const char kSupportResourceType[] = "SUPPORT";

namespace {

// The locked bytes of a resource; they live as long as the module.
const uint8_t* LockedResource(const char* name, const char* type, HMODULE module, DWORD* size) {
    HRSRC found = FindResourceA(module, name, type);
    // A null module makes FindResourceA search the executable that created the process.
    if (!found) throw new CWexBaseException();
    *size = SizeofResource(module, found);
    // An empty resource counts as a failure, so callers never receive a zero-length copy or try to
    // unpack nothing.
    if (*size == 0) throw new CWexBaseException();
    HGLOBAL loaded = LoadResource(module, found);
    if (!loaded) throw new CWexBaseException();
    const void* locked = LockResource(loaded);
    if (!locked) throw new CWexBaseException();
    return static_cast<const uint8_t*>(locked);
}

}  // namespace

std::vector<uint8_t> LoadResourceCopy(const char* name, const char* type, HMODULE module) {
    DWORD size;
    const uint8_t* bytes = LockedResource(name, type, module, &size);
    return std::vector<uint8_t>(bytes, bytes + size);
}

bool LoadPackedResource(const char* name, const char* type, std::vector<uint8_t>* raw, HMODULE module) {
    DWORD size;
    const uint8_t* bytes = LockedResource(name, type, module, &size);
    return UnpackResource(bytes, size, raw);
}

bool UnpackResource(const uint8_t* bytes, size_t length, std::vector<uint8_t>* raw) {
    std::string error;
    // On success the reporting step is skipped and the error text stays unused.
    if (UnpackBytes(bytes, length, raw, &error)) return true;
    ReportException(new CZipException(error));
    return false;
}

void WriteWholeFile(const std::string& path, const uint8_t* bytes, size_t length) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw new CWexBaseException();
    DWORD written = 0;
    // A write that stores fewer bytes than asked counts as a failure, just like a failed call.
    BOOL ok = WriteFile(file, bytes, DWORD(length), &written, nullptr) && written == length;
    if (!ok) {
        // The handle is closed on the failure path as well, so a failed write leaves no open file
        // behind.
        CWexBaseException* failure = new CWexBaseException();
        CloseHandle(file);
        throw failure;
    }
    CloseHandle(file);
}

bool ExtractPackedResource(const char* name, const char* type, const std::string& path, HMODULE module) {
    std::vector<uint8_t> raw;
    if (!LoadPackedResource(name, type, &raw, module)) return false;
    WriteWholeFile(path, raw.data(), raw.size());
    return true;
}
