// A frame hosting the movie player, made from its library file and by class
// id, with the player's FSCommand event reaching the frame's handler.
#include "framework/control_site.h"
#include "framework/frame_window.h"
#include "player/flash_interface.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#ifndef PLAYER_CONTROL
#error PLAYER_CONTROL names the control file of the player
#endif
#ifndef PLAYER_MOVIES
#error PLAYER_MOVIES names the folder of the test movies
#endif

namespace {

// Copies each char into one wchar_t, which suits the ASCII paths and names used here.
std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// Frame that hosts the player control in its client area. With a null library, the site is
// expected to make the control by class id alone.
class CPlayerFrame : public CFrameWindow {
public:
    explicit CPlayerFrame(const char* library) : m_library(library) {}
    CControlSite site;
    // Result of site.Create, kept so tests can see why window creation failed.
    HRESULT created = E_FAIL;
    // One (command, arguments) pair per FSCommand event, in arrival order.
    std::vector<std::pair<std::wstring, std::wstring>> commands;

protected:
    bool PreCreateWindow(CREATESTRUCTA& create) override {
        // The hook may change what the window will be.
        create.style = LONG(WS_POPUP | WS_VISIBLE);
        create.dwExStyle |= WS_EX_TOOLWINDOW;
        return true;
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_CREATE) {
            RECT client;
            GetClientRect(m_handle, &client);
            // The handler is registered before the control is made.
            site.Events().On(DISPID_FSCOMMAND, [this](DISPPARAMS* p) {
                // Arguments arrive last first.
                commands.emplace_back(p->rgvarg[1].bstrVal, p->rgvarg[0].bstrVal);
            });
            created = site.Create(CLSID_VoscaMoviePlayer, m_handle, client, m_library);
            // Returning -1 from WM_CREATE makes window creation fail. Create then reports false
            // and the handle stays null when the control cannot be made.
            return created == S_OK ? 0 : -1;
        }
        // The site is torn down first, while the frame window still exists.
        if (message == WM_DESTROY) site.Destroy();
        return CFrameWindow::WindowProc(message, wParam, lParam);
    }

private:
    const char* m_library;
};

class ControlHosting : public ::testing::Test {
protected:
    // Each test runs with OLE initialized, which hosting the control and activating it in place
    // need.
    void SetUp() override { OleInitialize(nullptr); }
    void TearDown() override { OleUninitialize(); }

    // Sets a named property through IDispatch: looks up the DISPID, then invokes a property put
    // whose single argument is named DISPID_PROPERTYPUT, as property puts require. It owns value
    // and clears it on every path, freeing the caller's BSTR. The result is the lookup failure or
    // the put's result.
    HRESULT Put(IDispatch* control, const wchar_t* name, VARIANT value) {
        DISPID id = DISPID_UNKNOWN;
        LPOLESTR names[1] = {const_cast<LPOLESTR>(name)};
        HRESULT hr = control->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
        DISPID named = DISPID_PROPERTYPUT;
        DISPPARAMS p = {&value, &named, 1, 1};
        if (SUCCEEDED(hr))
            hr = control->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &p, nullptr, nullptr, nullptr);
        VariantClear(&value);
        return hr;
    }

    // Loads the two-button movie and clicks the first button.
    void ClickFirstButton(CPlayerFrame& frame) {
        VARIANT movie;
        movie.vt = VT_BSTR;
        movie.bstrVal = SysAllocString(Wide(vosca_test::windowsPath(PLAYER_MOVIES) + "/buttons.swf").c_str());
        ASSERT_EQ(Put(frame.site.Dispatch(), L"Movie", movie), S_OK);
        HWND control = frame.site.ControlWindow();
        ASSERT_NE(control, nullptr);
        // Press and release go straight to the control window with SendMessageA. They are handled
        // before this returns, so callers read the recorded command at once.
        SendMessageA(control, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 30));
        SendMessageA(control, WM_LBUTTONUP, 0, MAKELPARAM(20, 30));
    }
};

TEST_F(ControlHosting, FromTheLibraryFileWhichStaysLoadedWhileTheControlLives) {
    std::string library = vosca_test::windowsPath(PLAYER_CONTROL);
    // The library must not be loaded beforehand, so the test can see the site load it and later
    // release it.
    ASSERT_EQ(GetModuleHandleA(library.c_str()), nullptr);
    {
        CPlayerFrame frame(library.c_str());
        ASSERT_TRUE(frame.Create("player", WS_OVERLAPPEDWINDOW, {0, 0, 200, 100}));
        ASSERT_EQ(frame.created, S_OK);
        // Of the popup and caption bits only popup remains, the style PreCreateWindow put in
        // place.
        EXPECT_EQ(DWORD(GetWindowLongPtrA(frame.Handle(), GWL_STYLE)) & (WS_POPUP | WS_CAPTION), DWORD(WS_POPUP));
        EXPECT_TRUE(GetWindowLongPtrA(frame.Handle(), GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
        EXPECT_TRUE(frame.site.InPlaceActive());
        EXPECT_EQ(GetParent(frame.site.ControlWindow()), frame.Handle());
        EXPECT_NE(GetModuleHandleA(library.c_str()), nullptr);
        ClickFirstButton(frame);
        ASSERT_EQ(frame.commands.size(), 1u);
        EXPECT_EQ(frame.commands[0].first, L"clicked");
        EXPECT_EQ(frame.commands[0].second, L"first button");

        // Ambient properties as the control reads them from its site.
        IDispatch* ambient = nullptr;
        // The site itself answers IDispatch for the ambient properties.
        ASSERT_EQ(frame.site.QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&ambient)), S_OK);
        DISPPARAMS none = {nullptr, nullptr, 0, 0};
        VARIANT value;
        EXPECT_EQ(ambient->Invoke(DISPID_AMBIENT_USERMODE, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &value, nullptr,
                                  nullptr),
                  S_OK);
        EXPECT_EQ(value.vt, VT_BOOL);
        EXPECT_EQ(value.boolVal, VARIANT_TRUE);
        // An ambient property the site does not supply reports DISP_E_MEMBERNOTFOUND.
        EXPECT_EQ(ambient->Invoke(DISPID_AMBIENT_FONT, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &value, nullptr, nullptr),
                  DISP_E_MEMBERNOTFOUND);
        ambient->Release();
        frame.DestroyWindow();
        // Destroying the window releases the control, so the site no longer holds one.
        EXPECT_EQ(frame.site.Control(), nullptr);
    }
    // With the control gone and the frame out of scope, the library is unloaded again.
    EXPECT_EQ(GetModuleHandleA(library.c_str()), nullptr);
}

TEST_F(ControlHosting, ByClassIdFromTheRegistry) {
    // The library is loaded here only to reach its registration entry points.
    HMODULE player = LoadLibraryA(vosca_test::windowsPath(PLAYER_CONTROL).c_str());
    ASSERT_NE(player, nullptr);
    using Entry = HRESULT(STDAPICALLTYPE*)();
    auto registerServer = reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(player, "DllRegisterServer")));
    auto unregisterServer = reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(player, "DllUnregisterServer")));
    ASSERT_EQ(registerServer(), S_OK);
    {
        CPlayerFrame frame(nullptr);
        ASSERT_TRUE(frame.Create("player", WS_OVERLAPPEDWINDOW, {0, 0, 200, 100}));
        ASSERT_EQ(frame.created, S_OK);
        // Made from the registry, the site holds no library handle of its own.
        EXPECT_EQ(frame.site.Library(), nullptr);
        ClickFirstButton(frame);
        ASSERT_EQ(frame.commands.size(), 1u);
        EXPECT_EQ(frame.commands[0].first, L"clicked");
        frame.DestroyWindow();
    }
    // Unregistering happens before FreeLibrary, while the entry point is still loaded.
    unregisterServer();
    FreeLibrary(player);

    // Unregistered, the class id finds nothing and the frame is not made.
    CPlayerFrame frame(nullptr);
    EXPECT_FALSE(frame.Create("player", WS_OVERLAPPEDWINDOW, {0, 0, 200, 100}));
    // The failed class lookup comes back through created, and because WM_CREATE returned -1 no
    // window is left.
    EXPECT_EQ(frame.created, REGDB_E_CLASSNOTREG);
    EXPECT_EQ(frame.Handle(), nullptr);
}

}  // namespace
