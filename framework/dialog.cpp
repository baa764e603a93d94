/*
 * Implements dialogs, property pages and property sheets on the system dialog manager, with data
 * exchange in both directions between controls and member values. A CDialog binds to its window at
 * WM_INITDIALOG, using the pointer passed at creation. Every later message then goes through
 * Dispatch, which draws owner-drawn children, unbinds at WM_NCDESTROY and handles OK and Cancel.
 * UpdateData runs DoDataExchange with one CDataExchange that either fills the controls or reads
 * them back. After the first failed read the rest of that exchange does nothing. Property pages
 * reach the same path through the lParam of their page structure.
 */
#include "framework/dialog.h"

#include <commctrl.h>
#include <commdlg.h>
#include <prsht.h>

namespace {

void InitCommonControlsOnce() {
    // done becomes true only when initialization succeeds, so a failure is tried again at the next
    // dialog.
    static bool done = false;
    if (done) return;
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES};
    done = InitCommonControlsEx(&controls) != FALSE;
}

}  // namespace

HWND CDataExchange::Control(int id) const { return GetDlgItem(m_dialog.Handle(), id); }

void CDataExchange::Fail(int id, const std::string& text) {
    m_failed = true;
    m_dialog.OnDataError(id, text);
    // The message is shown first, then focus moves to the control that failed.
    SetFocus(Control(id));
}

void CDataExchange::Text(int id, std::string& value, size_t maxLength) {
    if (m_failed) return;
    HWND control = Control(id);
    if (!m_saving) {
        // Loading also limits the edit control to maxLength characters, and 0 sets no limit.
        if (maxLength) SendMessageA(control, EM_LIMITTEXT, maxLength, 0);
        SetWindowTextA(control, value.c_str());
        return;
    }
    int length = GetWindowTextLengthA(control);
    // One byte more for the terminating NUL, then shrunk to the count that was actually copied.
    std::string text(size_t(length) + 1, '\0');
    text.resize(size_t(GetWindowTextA(control, &text[0], length + 1)));
    // Example: with maxLength 8, ten typed characters fail with "Enter no more than 8 characters."
    // and leave value unchanged.
    if (maxLength && text.size() > maxLength) {
        Fail(id, "Enter no more than " + std::to_string(maxLength) + " characters.");
        return;
    }
    value = text;
}

void CDataExchange::Check(int id, int& state) {
    if (m_failed) return;
    if (m_saving)
        state = int(SendMessageA(Control(id), BM_GETCHECK, 0, 0));
    else
        SendMessageA(Control(id), BM_SETCHECK, WPARAM(state), 0);
}

void CDataExchange::Radio(int firstId, int& index) {
    if (m_failed) return;
    HWND button = Control(firstId);
    // Saving gives -1 when no button of the group is checked, and loading -1 unchecks them all.
    if (m_saving) index = -1;
    // The group runs from its first button to the next control that starts a group.
    for (int i = 0; button; i++) {
        if (m_saving && SendMessageA(button, BM_GETCHECK, 0, 0) == BST_CHECKED) index = i;
        if (!m_saving) SendMessageA(button, BM_SETCHECK, i == index ? BST_CHECKED : BST_UNCHECKED, 0);
        button = GetWindow(button, GW_HWNDNEXT);
        // Example: three radio buttons followed by an edit control with WS_GROUP give indices 0 to
        // 2; without such a control the scan runs to the last sibling.
        if (button && (GetWindowLongPtrA(button, GWL_STYLE) & WS_GROUP)) break;
    }
}

void CDataExchange::DropList(int id, int& index) {
    if (m_failed) return;
    if (m_saving)
        index = int(SendMessageA(Control(id), CB_GETCURSEL, 0, 0));
    else
        SendMessageA(Control(id), CB_SETCURSEL, WPARAM(index), 0);
}

void CDataExchange::Spin(int id, int& position) {
    if (m_failed) return;
    if (m_saving)
        position = int(SendMessageA(Control(id), UDM_GETPOS32, 0, 0));
    else
        SendMessageA(Control(id), UDM_SETPOS32, 0, LPARAM(position));
}

void CDataExchange::HotKey(int id, uint16_t& code, uint16_t& modifiers) {
    if (m_failed) return;
    if (m_saving) {
        LRESULT key = SendMessageA(Control(id), HKM_GETHOTKEY, 0, 0);
        // The low byte of the result is the virtual key and the high byte the modifier flags;
        // loading packs them back the same way with MAKEWORD.
        code = uint16_t(LOBYTE(LOWORD(key)));
        modifiers = uint16_t(HIBYTE(LOWORD(key)));
    } else {
        SendMessageA(Control(id), HKM_SETHOTKEY, MAKEWORD(code, modifiers), 0);
    }
}

CDialog::~CDialog() {
    // A modeless dialog is unbound before its window is destroyed, so the messages sent during
    // destruction no longer reach this object.
    if (m_handle && !m_modal) {
        HWND window = m_handle;
        Unbind();
        ::DestroyWindow(window);
    }
    m_handle = nullptr;
}

INT_PTR CDialog::DoModal() {
    InitCommonControlsOnce();
    // m_modal is set for the call's duration, so EndDialog picks ::EndDialog over DestroyWindow.
    m_modal = true;
    INT_PTR result = DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(m_templateId), m_parent, DialogProc,
                                     LPARAM(this));
    m_modal = false;
    return result;
}

bool CDialog::Create() {
    InitCommonControlsOnce();
    return CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(m_templateId), m_parent, DialogProc,
                              LPARAM(this)) != nullptr;
}

void CDialog::EndDialog(INT_PTR result) {
    if (m_modal)
        ::EndDialog(m_handle, result);
    else
        DestroyWindow();
}

bool CDialog::UpdateData(bool save) {
    CDataExchange exchange(*this, save);
    DoDataExchange(exchange);
    return !exchange.Failed();
}

bool CDialog::OnInitDialog() {
    UpdateData(false);
    return true;
}

void CDialog::OnOK() {
    // A failed read keeps the dialog open, and Fail has already shown its message.
    if (UpdateData(true)) EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDialog::OnDataError(int, const std::string& text) {
    char caption[256] = "";
    GetWindowTextA(m_handle, caption, sizeof caption);
    MessageBoxA(m_handle, text.c_str(), caption, MB_OK | MB_ICONEXCLAMATION);
}

INT_PTR CDialog::DialogMessage(UINT message, WPARAM wParam, LPARAM) {
    if (message != WM_COMMAND || HIWORD(wParam) != BN_CLICKED) return FALSE;
    if (LOWORD(wParam) == IDOK) {
        OnOK();
        return TRUE;
    }
    if (LOWORD(wParam) == IDCANCEL) {
        OnCancel();
        return TRUE;
    }
    return FALSE;
}

INT_PTR CDialog::Dispatch(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DRAWITEM && lParam) {
        auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
        // Menu items have no child window, so only control items are offered to a bound child.
        CWindow* child = item->CtlType != ODT_MENU ? FromHandle(item->hwndItem) : nullptr;
        if (child && child->DrawItem(item)) return TRUE;
    }
    if (message == WM_NCDESTROY) {
        // Unbinding at the last message stops lookups that would reach this object after its
        // window is gone.
        Unbind();
        return FALSE;
    }
    return DialogMessage(message, wParam, lParam);
}

INT_PTR CALLBACK CDialog::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* dialog = reinterpret_cast<CDialog*>(lParam);
        // The object arrives as the creation parameter, and binding it here lets FromHandle find
        // it for every later message; messages that come before this find no object and return
        // FALSE.
        dialog->Bind(window);
        return dialog->OnInitDialog();
    }
    auto* dialog = static_cast<CDialog*>(FromHandle(window));
    return dialog ? dialog->Dispatch(message, wParam, lParam) : FALSE;
}

INT_PTR CALLBACK CPropertyPage::PageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        // For pages, lParam is the PROPSHEETPAGEA, and its own lParam holds the page pointer set
        // in CPropertySheet::DoModal.
        auto* page = reinterpret_cast<CPropertyPage*>(reinterpret_cast<PROPSHEETPAGEA*>(lParam)->lParam);
        page->Bind(window);
        return page->OnInitDialog();
    }
    auto* page = static_cast<CPropertyPage*>(FromHandle(window));
    return page ? page->Dispatch(message, wParam, lParam) : FALSE;
}

INT_PTR CPropertyPage::DialogMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_NOTIFY) return CDialog::DialogMessage(message, wParam, lParam);
    switch (reinterpret_cast<NMHDR*>(lParam)->code) {
    case PSN_KILLACTIVE:
        // The answer goes in DWLP_MSGRESULT: TRUE keeps the page active when OnKillActive rejects
        // its data.
        SetWindowLongPtrA(m_handle, DWLP_MSGRESULT, OnKillActive() ? FALSE : TRUE);
        return TRUE;
    case PSN_APPLY:
        // An invalid answer keeps the sheet open on this page.
        SetWindowLongPtrA(m_handle, DWLP_MSGRESULT, OnApply() ? PSNRET_NOERROR : PSNRET_INVALID_NOCHANGEPAGE);
        return TRUE;
    case PSN_HELP:
        OnHelp();
        return TRUE;
    default:
        return FALSE;
    }
}

INT_PTR CPropertySheet::DoModal() {
    InitCommonControlsOnce();
    // The page structures live only for this call, and each page's window binds to an object in
    // m_pages, which must outlive the sheet.
    std::vector<PROPSHEETPAGEA> pages(m_pages.size());
    for (size_t i = 0; i < m_pages.size(); i++) {
        PROPSHEETPAGEA& page = pages[i];
        page = PROPSHEETPAGEA{};
        page.dwSize = sizeof page;
        page.hInstance = GetModuleHandleA(nullptr);
        page.pszTemplate = MAKEINTRESOURCEA(m_pages[i]->TemplateId());
        page.pfnDlgProc = CPropertyPage::PageProc;
        page.lParam = LPARAM(m_pages[i]);
        if (m_pages[i]->IconId()) {
            page.dwFlags |= PSP_USEICONID;
            page.pszIcon = MAKEINTRESOURCEA(m_pages[i]->IconId());
        }
        if (m_help) page.dwFlags |= PSP_HASHELP;
    }
    PROPSHEETHEADERA header{};
    header.dwSize = sizeof header;
    header.dwFlags = PSH_PROPSHEETPAGE | PSH_NOAPPLYNOW | (m_help ? PSH_HASHELP : 0);
    if (m_iconId) {
        header.dwFlags |= PSH_USEICONID;
        header.pszIcon = MAKEINTRESOURCEA(m_iconId);
    }
    header.hwndParent = m_parent;
    header.hInstance = GetModuleHandleA(nullptr);
    header.pszCaption = m_caption.c_str();
    header.nPages = UINT(pages.size());
    header.ppsp = pages.data();
    INT_PTR result = PropertySheetA(&header);
    // A positive result means the user saved changes; 0 (nothing saved) and -1 (error) both become
    // IDCANCEL.
    return result > 0 ? IDOK : IDCANCEL;
}

std::string ChooseFileToOpen(HWND owner, const char* filter, const char* defaultExtension, DWORD flags) {
    char file[MAX_PATH] = "";
    OPENFILENAMEA open{};
    open.lStructSize = sizeof open;
    open.hwndOwner = owner;
    open.lpstrFilter = filter;
    open.lpstrFile = file;
    open.nMaxFile = MAX_PATH;
    open.lpstrDefExt = defaultExtension;
    open.Flags = flags;
    // Returns an empty string when the user cancels or the dialog fails, and the path fits
    // MAX_PATH including its NUL.
    return GetOpenFileNameA(&open) ? file : "";
}
