/*
 * Reads and writes typed values under HKEY_CURRENT_USER at KeyPath, one subkey per section. Read
 * and Write open the section key and close it again on each call. The typed getters return the
 * caller's fallback when the value is missing or of another type, and every call fails while the
 * location is unset.
 */
#include "framework/profile.h"

#include <cstring>

// For "Keys/Tool" the key is "Keys" and the profile "Tool"; with no slash the whole text is the
// key and applicationName the profile. A trailing slash leaves the profile name empty, so IsSet is
// false.
void CProfile::SetLocation(const std::string& location, const std::string& applicationName) {
    size_t slash = location.find('/');
    m_registryKey = location.substr(0, slash);
    m_profileName = slash == std::string::npos ? applicationName : location.substr(slash + 1);
}

std::string CProfile::KeyPath() const { return "Software\\" + m_registryKey + "\\" + m_profileName; }

bool CProfile::Read(const char* section, const char* entry, DWORD type, std::vector<uint8_t>* bytes) const {
    if (!IsSet()) return false;
    HKEY key;
    std::string path = KeyPath() + "\\" + section;
    // Reading never creates a section; a missing one reads as absent.
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    // The first query asks only for type and size, so a value of another type fails without being
    // read.
    DWORD storedType = 0, size = 0;
    bool ok = RegQueryValueExA(key, entry, nullptr, &storedType, nullptr, &size) == ERROR_SUCCESS &&
              storedType == type;
    if (ok) {
        bytes->assign(size, 0);
        ok = RegQueryValueExA(key, entry, nullptr, nullptr, bytes->data(), &size) == ERROR_SUCCESS;
        // The second query may report a different size, and the buffer is cut to it.
        bytes->resize(size);
    }
    RegCloseKey(key);
    return ok;
}

// The section key is created when missing, and the value is replaced with the given type.
bool CProfile::Write(const char* section, const char* entry, DWORD type, const void* bytes, size_t length) const {
    if (!IsSet()) return false;
    HKEY key;
    std::string path = KeyPath() + "\\" + section;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return false;
    bool ok = RegSetValueExA(key, entry, 0, type, static_cast<const BYTE*>(bytes), DWORD(length)) == ERROR_SUCCESS;
    RegCloseKey(key);
    return ok;
}

std::string CProfile::GetString(const char* section, const char* entry, const char* fallback) const {
    std::vector<uint8_t> bytes;
    if (!Read(section, entry, REG_SZ, &bytes)) return fallback;
    // The text stops at the first zero byte or at the end of the data, so values stored with or
    // without a terminator read the same.
    return std::string(reinterpret_cast<const char*>(bytes.data()), strnlen(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

uint32_t CProfile::GetInt(const char* section, const char* entry, uint32_t fallback) const {
    std::vector<uint8_t> bytes;
    // A stored value of any size other than 4 bytes also yields the fallback.
    if (!Read(section, entry, REG_DWORD, &bytes) || bytes.size() != 4) return fallback;
    uint32_t value;
    std::memcpy(&value, bytes.data(), 4);
    return value;
}

bool CProfile::GetBinary(const char* section, const char* entry, std::vector<uint8_t>* bytes) const {
    return Read(section, entry, REG_BINARY, bytes);
}

bool CProfile::WriteString(const char* section, const char* entry, const std::string& value) const {
    // The terminating zero is stored too, as REG_SZ values expect.
    return Write(section, entry, REG_SZ, value.c_str(), value.size() + 1);
}

bool CProfile::WriteInt(const char* section, const char* entry, uint32_t value) const {
    return Write(section, entry, REG_DWORD, &value, sizeof value);
}

bool CProfile::WriteBinary(const char* section, const char* entry, const uint8_t* bytes, size_t length) const {
    return Write(section, entry, REG_BINARY, bytes, length);
}
