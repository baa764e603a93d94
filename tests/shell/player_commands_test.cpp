// The wrapper's player commands and check marks on the real player control,
// loaded from its file, with the calls the wrapper makes recorded on the way.
#include "framework/control_site.h"
#include "shell/shockwave_flash.h"
#include "shell/system_menu.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#ifndef PLAYER_CONTROL
#error PLAYER_CONTROL names the control file of the player
#endif

namespace {

// Passes every call on to the control and notes the puts and method calls.
class CRecordingDispatch : public IDispatch {
public:
    // Takes no reference on `inner`. The fixture holds and releases its own.
    explicit CRecordingDispatch(IDispatch* inner) : m_inner(inner) {}
    std::vector<std::wstring> calls;  // "put Name" or "call Name"

    // Answers IUnknown and IDispatch itself so that calls stay in the recorder. Other interfaces
    // come from the control directly, and calls through them go unrecorded.
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (iid == IID_IUnknown || iid == IID_IDispatch) {
            *out = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        return m_inner->QueryInterface(iid, out);
    }
    // The count is kept but nothing is freed at zero: the fixture's unique_ptr owns the object.
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_references; }
    STDMETHODIMP_(ULONG) Release() override { return --m_references; }
    STDMETHODIMP GetTypeInfoCount(UINT* count) override { return m_inner->GetTypeInfoCount(count); }
    STDMETHODIMP GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override {
        return m_inner->GetTypeInfo(index, locale, info);
    }
    // Remembers the first name of each lookup by its DISPID, so Invoke can label the call. Only
    // names looked up through this wrapper are known.
    STDMETHODIMP GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale, DISPID* ids) override {
        HRESULT hr = m_inner->GetIDsOfNames(iid, names, count, locale, ids);
        if (SUCCEEDED(hr) && count) m_names[ids[0]] = names[0];
        return hr;
    }
    STDMETHODIMP Invoke(DISPID id, REFIID iid, LCID locale, WORD flags, DISPPARAMS* parameters, VARIANT* result,
                        EXCEPINFO* exception, UINT* argument) override {
        // Any call carrying the put flag is noted as a put. A call counts as a method only when
        // its flags are exactly DISPATCH_METHOD. Property gets are never noted.
        if (flags & DISPATCH_PROPERTYPUT)
            calls.push_back(L"put " + m_names[id]);
        else if (flags == DISPATCH_METHOD)
            calls.push_back(L"call " + m_names[id]);
        return m_inner->Invoke(id, iid, locale, flags, parameters, result, exception, argument);
    }

private:
    IDispatch* m_inner;
    ULONG m_references = 1;
    std::map<DISPID, std::wstring> m_names;
};

class PlayerCommands : public ::testing::Test {
protected:
    void SetUp() override {
        OleInitialize(nullptr);
        m_parent = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
        std::string library = PLAYER_CONTROL;
        // A path starting with '/' is a Unix path. The Z: drive prefix lets the Windows loader
        // under wine open it.
        if (!library.empty() && library[0] == '/') library = "Z:" + library;
        ASSERT_EQ(m_site.Create(kFlashControlClassId, m_parent, RECT{0, 0, 200, 100}, library.c_str()), S_OK);
        IDispatch* inner = nullptr;
        // The interface comes from the control's own QueryInterface and holds a reference that
        // TearDown releases through m_inner.
        ASSERT_EQ(m_site.Control()->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&inner)), S_OK);
        m_recorder = std::make_unique<CRecordingDispatch>(inner);
        m_inner = inner;
        // The wrapper is attached to the recorder instead of the control, so every put and call it
        // makes passes through the recording.
        ASSERT_TRUE(m_flash.Attach(m_site.ControlWindow(), m_recorder.get(), &m_settings));
    }
    // The wrapper and the COM references go first, then the site and the windows; OleUninitialize
    // comes last, after every COM object is released.
    void TearDown() override {
        m_flash.Release();
        if (m_inner) m_inner->Release();
        m_site.Destroy();
        DestroyWindow(m_parent);
        OleUninitialize();
    }

    // Commands arrive as WM_COMMAND with lParam 0 on the control's window, as a menu choice would.
    void Command(UINT command) { SendMessageA(m_flash.Handle(), WM_COMMAND, command, 0); }
    // Counts exact matches of a label such as "put Quality2".
    int Count(const std::wstring& call) const {
        int count = 0;
        for (const std::wstring& made : m_recorder->calls) count += made == call;
        return count;
    }

    // The player's items as a menu of the test, marked by the wrapper.
    HMENU MarkedMenu() {
        // Nine items carrying the player's command IDs. WM_INITMENUPOPUP lets the wrapper check or
        // grey them as it would its own menu.
        HMENU menu = CreatePopupMenu();
        for (UINT command : {20042u, 20030u, 20046u, 20034u, 20035u, 20036u, 20037u, 20039u, 20043u})
            AppendMenuA(menu, MF_STRING, command, "item");
        SendMessageA(m_flash.Handle(), WM_INITMENUPOPUP, WPARAM(menu), 0xFFFF);
        return menu;
    }

    ProjectorSettings m_settings{};
    HWND m_parent = nullptr;
    CControlSite m_site;
    CShockwaveFlash m_flash;
    IDispatch* m_inner = nullptr;
    std::unique_ptr<CRecordingDispatch> m_recorder;
};

TEST_F(PlayerCommands, AQualityAlreadySetIsNotPutAgain) {
    // The second identical command puts nothing: the setting is already current.
    Command(20036);
    Command(20036);
    EXPECT_EQ(Count(L"put Quality2"), 1);
    // The other quality command puts the same property again, and its item becomes the only
    // checked one.
    Command(20035);
    EXPECT_EQ(Count(L"put Quality2"), 2);
    HMENU menu = MarkedMenu();
    EXPECT_EQ(GetMenuState(menu, 20035, MF_BYCOMMAND) & MF_CHECKED, UINT(MF_CHECKED));
    EXPECT_EQ(GetMenuState(menu, 20036, MF_BYCOMMAND) & MF_CHECKED, 0u);
    DestroyMenu(menu);
}

TEST_F(PlayerCommands, ZoomOutIsGreyedUntilZoomInAndTheCounterReturnsToZero) {
    // ZoomCounter is static, shared by all instances. This test needs it at 0 on entry and leaves
    // it at 0.
    ASSERT_EQ(CShockwaveFlash::ZoomCounter(), 0);
    HMENU menu = MarkedMenu();
    // The item is greyed while the counter is 0, as the test's name states.
    EXPECT_TRUE(GetMenuState(menu, 20030, MF_BYCOMMAND) & MF_GRAYED);
    DestroyMenu(menu);
    Command(20042);
    EXPECT_EQ(CShockwaveFlash::ZoomCounter(), 1);
    EXPECT_EQ(Count(L"call Zoom"), 1);
    menu = MarkedMenu();
    EXPECT_FALSE(GetMenuState(menu, 20030, MF_BYCOMMAND) & MF_GRAYED);
    DestroyMenu(menu);
    // One zoom-in followed by one 20030 brings the counter back to 0, and the item is greyed
    // again.
    Command(20030);
    EXPECT_EQ(CShockwaveFlash::ZoomCounter(), 0);
    menu = MarkedMenu();
    EXPECT_TRUE(GetMenuState(menu, 20030, MF_BYCOMMAND) & MF_GRAYED);
    DestroyMenu(menu);
}

TEST_F(PlayerCommands, ScaleLoopAndPlayMarksFollowTheControl) {
    struct Case {
        UINT command;
        UINT checked, unchecked;
    } cases[] = {{20046, 20046, 20034}, {20034, 20034, 20046}};
    for (const Case& c : cases) {
        Command(c.command);
        HMENU menu = MarkedMenu();
        EXPECT_EQ(GetMenuState(menu, c.checked, MF_BYCOMMAND) & MF_CHECKED, UINT(MF_CHECKED)) << c.command;
        EXPECT_EQ(GetMenuState(menu, c.unchecked, MF_BYCOMMAND) & MF_CHECKED, 0u) << c.command;
        DestroyMenu(menu);
    }
    EXPECT_EQ(Count(L"put ScaleMode"), 2);

    HMENU menu = MarkedMenu();
    // The initial loop state comes from the control, so only a change after 20043 is required.
    UINT loopBefore = GetMenuState(menu, 20043, MF_BYCOMMAND) & MF_CHECKED;
    // Without a movie "Play" is never checked.
    EXPECT_EQ(GetMenuState(menu, 20039, MF_BYCOMMAND) & MF_CHECKED, 0u);
    DestroyMenu(menu);
    Command(20043);
    menu = MarkedMenu();
    EXPECT_NE(GetMenuState(menu, 20043, MF_BYCOMMAND) & MF_CHECKED, loopBefore);
    DestroyMenu(menu);

    // These three commands make one call each, of Rewind, Forward and Back.
    for (UINT command : {20025u, 20040u, 20041u}) Command(command);
    EXPECT_EQ(Count(L"call Rewind"), 1);
    EXPECT_EQ(Count(L"call Forward"), 1);
    EXPECT_EQ(Count(L"call Back"), 1);
}

TEST(PlayerCommandNumbers, TheControlsOwnCommandsAreTheOnesRoutedToIt) {
    std::vector<UINT> routed;
    // Checks every ID in 20020–20050. Exactly the 13 listed are routed to the control; the rest of
    // the range is not.
    for (UINT command = 20020; command <= 20050; command++)
        if (IsPlayerCommand(command)) routed.push_back(command);
    EXPECT_EQ(routed, (std::vector<UINT>{20025, 20030, 20034, 20035, 20036, 20037, 20039, 20040, 20041, 20042, 20043,
                                         20044, 20046}));
}

}  // namespace
