// Identifiers of the framework tests' dialog templates and accelerators.
#pragma once

#define IDD_FIELDS 100
#define IDD_PAGE_NAME 101
#define IDD_PAGE_CHECK 102
#define IDR_ACCELERATORS 128

#define IDC_NAME 1001
#define IDC_CHECK 1002
#define IDC_RADIO1 1003
#define IDC_RADIO2 1004
#define IDC_RADIO3 1005
#define IDC_LIST 1006
#define IDC_BUDDY 1007
#define IDC_SPIN 1008
#define IDC_HOTKEY 1009
#define IDC_PICTURE 1010
#define IDC_AFTER 1011

#define IDM_ACCELERATED 40001
