// Dialogs from templates with data exchange, and property sheets whose
// pages, made by the sheet, are attached to their objects as they start.
#pragma once

#include "framework/window.h"

#include <string>
#include <vector>

// Moves values between a dialog's controls and variables, in the direction
// of Saving(); a value that fails its check stops the exchange.
class CDataExchange {
public:
    CDataExchange(class CDialog& dialog, bool saving) : m_dialog(dialog), m_saving(saving) {}
    bool Saving() const { return m_saving; }
    bool Failed() const { return m_failed; }

    // Edit text; when saving, more than maxLength characters (0: any) fail.
    void Text(int id, std::string& value, size_t maxLength = 0);
    // Check box state: BST_UNCHECKED, BST_CHECKED or BST_INDETERMINATE.
    void Check(int id, int& state);
    // Index in the radio group starting at firstId (-1: none checked).
    void Radio(int firstId, int& index);
    // Selected index of a drop-down list (-1: none).
    void DropList(int id, int& index);
    // Position of an up-down control.
    void Spin(int id, int& position);
    // Virtual-key code and modifiers of a hot-key control.
    void HotKey(int id, uint16_t& code, uint16_t& modifiers);

private:
    HWND Control(int id) const;
    void Fail(int id, const std::string& text);

    CDialog& m_dialog;
    bool m_saving;
    bool m_failed = false;
};

class CDialog : public CWindow {
public:
    explicit CDialog(UINT templateId, HWND parent = nullptr) : m_templateId(templateId), m_parent(parent) {}
    ~CDialog() override;

    // Runs the dialog modally; IDOK, IDCANCEL or what EndDialog was given, -1 on failure.
    INT_PTR DoModal();
    // Creates the dialog modelessly.
    bool Create();
    void EndDialog(INT_PTR result);
    // Exchanges every value; false when a value failed its check.
    bool UpdateData(bool save);
    UINT TemplateId() const { return m_templateId; }

protected:
    // Fills the controls; true lets Windows set the focus.
    virtual bool OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    virtual void DoDataExchange(CDataExchange&) {}
    // A value failed its check: the default tells the user in a message box.
    virtual void OnDataError(int controlId, const std::string& text);
    // Messages after WM_INITDIALOG; TRUE when handled. The default handles OK and Cancel.
    virtual INT_PTR DialogMessage(UINT message, WPARAM wParam, LPARAM lParam);

    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR Dispatch(UINT message, WPARAM wParam, LPARAM lParam);

    UINT m_templateId;
    HWND m_parent;
    bool m_modal = false;

    friend class CDataExchange;
};

class CPropertyPage : public CDialog {
public:
    explicit CPropertyPage(UINT templateId, UINT iconId = 0) : CDialog(templateId), m_iconId(iconId) {}
    UINT IconId() const { return m_iconId; }

protected:
    // The sheet's Help button was pressed on this page.
    virtual void OnHelp() {}
    // The page is left: its values are saved and checked.
    virtual bool OnKillActive() { return UpdateData(true); }
    // OK or Apply was pressed.
    virtual bool OnApply() { return true; }
    void OnOK() override {}
    void OnCancel() override {}
    INT_PTR DialogMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    UINT m_iconId;
    // The sheet makes the page; its start attaches it to this object.
    static INT_PTR CALLBACK PageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    friend class CPropertySheet;
};

class CPropertySheet {
public:
    CPropertySheet(std::string caption, HWND parent = nullptr) : m_caption(std::move(caption)), m_parent(parent) {}
    void AddPage(CPropertyPage* page) { m_pages.push_back(page); }
    // The caption's icon resource, and whether the sheet and its pages have
    // a Help button.
    void SetIcon(UINT iconId) { m_iconId = iconId; }
    void SetHelp(bool help) { m_help = help; }
    // IDOK or IDCANCEL.
    INT_PTR DoModal();

private:
    std::string m_caption;
    HWND m_parent;
    std::vector<CPropertyPage*> m_pages;
    UINT m_iconId = 0;
    bool m_help = false;
};

// The system's file-open dialog owned by owner: filter as the dialog takes it
// (pairs of texts, each ending in a zero), the default extension or null, the
// dialog's flags. The chosen path, or empty when the dialog was cancelled.
std::string ChooseFileToOpen(HWND owner, const char* filter, const char* defaultExtension, DWORD flags);
