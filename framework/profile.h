// The application's per-user profile: values in sections below
// HKEY_CURRENT_USER\Software\<registry key>\<profile name>.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

class CProfile {
public:
    CProfile() = default;
    CProfile(std::string registryKey, std::string profileName)
        : m_registryKey(std::move(registryKey)), m_profileName(std::move(profileName)) {}

    // "registry-key/profile-name" (split at the first slash), or a registry
    // key alone, which takes the application's name as profile name.
    void SetLocation(const std::string& location, const std::string& applicationName);
    bool IsSet() const { return !m_registryKey.empty() && !m_profileName.empty(); }
    // Software\<registry key>\<profile name>
    std::string KeyPath() const;

    std::string GetString(const char* section, const char* entry, const char* fallback = "") const;
    uint32_t GetInt(const char* section, const char* entry, uint32_t fallback) const;
    bool GetBinary(const char* section, const char* entry, std::vector<uint8_t>* bytes) const;
    bool WriteString(const char* section, const char* entry, const std::string& value) const;
    bool WriteInt(const char* section, const char* entry, uint32_t value) const;
    bool WriteBinary(const char* section, const char* entry, const uint8_t* bytes, size_t length) const;

private:
    bool Read(const char* section, const char* entry, DWORD type, std::vector<uint8_t>* bytes) const;
    bool Write(const char* section, const char* entry, DWORD type, const void* bytes, size_t length) const;

    std::string m_registryKey;
    std::string m_profileName;
};
