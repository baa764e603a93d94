// The control file's entry points: the class factory, unloading, and the
// registration of the class for CoCreateInstance.
#include "player/flash_control.h"

#include <olectl.h>

#include <new>
#include <string>

namespace {

// Set once at process attach and read by DllRegisterServer, so GetModuleFileNameW names this
// module rather than the host executable.
HINSTANCE g_instance = nullptr;
// Changed only with interlocked operations because objects in different apartments may change it.
// DllCanUnloadNow allows unloading only when it is zero.
LONG g_objects = 0;  // live objects and server locks

const wchar_t kClassKey[] = L"CLSID\\{D27CDB6E-AE6D-11CF-96B8-444553540000}";
const wchar_t kProgId[] = L"ShockwaveFlash.ShockwaveFlash";
const wchar_t kDescription[] = L"Shockwave Flash Object";

class CFlashClassFactory final : public IClassFactory {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IClassFactory) {
            *out = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The factory is a static object: its life is the module's.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    // *out is cleared first so that every failure path leaves it null. An outer object is refused
    // with CLASS_E_NOAGGREGATION before anything is allocated.
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        CFlashControl* control = new (std::nothrow) CFlashControl;
        if (!control) return E_OUTOFMEMORY;
        HRESULT hr = control->QueryInterface(iid, out);
        control->Release();
        return hr;
    }
    // Server locks share the object count, so a locked server keeps DllCanUnloadNow returning
    // S_FALSE even when no controls are alive.
    STDMETHODIMP LockServer(BOOL lock) override {
        if (lock)
            ModuleAddRef();
        else
            ModuleRelease();
        return S_OK;
    }
};

CFlashClassFactory g_factory;

// Writes one value under HKEY_CLASSES_ROOT (or, without the rights for
// that, under the user's own classes).
bool SetClassValue(HKEY root, const std::wstring& key, const wchar_t* name, const std::wstring& value) {
    HKEY handle;
    if (RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &handle, nullptr) != ERROR_SUCCESS)
        return false;
    // The byte count includes the terminating null. A value of three characters is stored as four
    // wide characters, which is eight bytes.
    LONG rc = RegSetValueExW(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                             DWORD((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(handle);
    return rc == ERROR_SUCCESS;
}

// The && chain stops at the first failed write and leaves the keys written before it in place.
// DllRegisterServer deletes those before trying the user's classes.
bool RegisterUnder(HKEY root, const std::wstring& prefix, const std::wstring& modulePath) {
    std::wstring cls = prefix + kClassKey;
    std::wstring prog = prefix + kProgId;
    return SetClassValue(root, cls, nullptr, kDescription) &&
           SetClassValue(root, cls + L"\\InprocServer32", nullptr, modulePath) &&
           SetClassValue(root, cls + L"\\InprocServer32", L"ThreadingModel", L"Apartment") &&
           SetClassValue(root, cls + L"\\ProgID", nullptr, kProgId) &&
           SetClassValue(root, cls + L"\\Control", nullptr, L"") &&
           SetClassValue(root, cls + L"\\MiscStatus", nullptr, L"0") &&
           SetClassValue(root, cls + L"\\MiscStatus\\1", nullptr, L"131473") &&
           SetClassValue(root, prog, nullptr, kDescription) &&
           SetClassValue(root, prog + L"\\CLSID", nullptr, L"{D27CDB6E-AE6D-11CF-96B8-444553540000}");
}

// RegDeleteTreeW removes each key together with all its subkeys. Failures, such as a key that does
// not exist, are ignored, so this can run on a tree that was never written.
void UnregisterUnder(HKEY root, const std::wstring& prefix) {
    RegDeleteTreeW(root, (prefix + kClassKey).c_str());
    RegDeleteTreeW(root, (prefix + kProgId).c_str());
}

}  // namespace

void ModuleAddRef() {
    InterlockedIncrement(&g_objects);
}

void ModuleRelease() {
    InterlockedDecrement(&g_objects);
}

HINSTANCE ModuleInstance() {
    return g_instance;
}

// Only the instance handle is recorded at attach, and thread notifications are switched off. At
// detach the control's window class is unregistered.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_instance = instance;
        DisableThreadLibraryCalls(instance);
    } else if (reason == DLL_PROCESS_DETACH) {
        CFlashControl::UnregisterWindowClass();
    }
    return TRUE;
}

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (clsid != CLSID_VoscaMoviePlayer) return CLASS_E_CLASSNOTAVAILABLE;
    // The factory is a static object whose AddRef does nothing, so handing it out changes neither
    // its life nor the module's object count.
    return g_factory.QueryInterface(iid, out);
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() {
    return g_objects == 0 ? S_OK : S_FALSE;
}

extern "C" HRESULT STDAPICALLTYPE DllRegisterServer() {
    wchar_t path[MAX_PATH];
    DWORD length = GetModuleFileNameW(g_instance, path, MAX_PATH);
    // A return of MAX_PATH means the path was truncated, which would register a server path that
    // cannot load.
    if (length == 0 || length >= MAX_PATH) return SELFREG_E_CLASS;
    if (RegisterUnder(HKEY_CLASSES_ROOT, L"", path)) return S_OK;
    // Without write access to HKEY_CLASSES_ROOT, the partial keys are deleted first. The same
    // entries then go under the user's Software\Classes, which the system merges into the classes
    // view for that user.
    UnregisterUnder(HKEY_CLASSES_ROOT, L"");
    return RegisterUnder(HKEY_CURRENT_USER, L"Software\\Classes\\", path) ? S_OK : SELFREG_E_CLASS;
}

extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer() {
    // Both places are cleared whichever one registration used, and the result is S_OK either way.
    UnregisterUnder(HKEY_CLASSES_ROOT, L"");
    UnregisterUnder(HKEY_CURRENT_USER, L"Software\\Classes\\");
    return S_OK;
}
