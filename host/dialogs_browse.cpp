/* The folder browser of Dialogs.browse: an OLE source (host/README.md). */
#include <windows.h>

#include <shlobj.h>
#include <string.h>

#include "host/dialogs.h"

enum { STATUS_FOLDERS = BIF_RETURNONLYFSDIRS | BIF_STATUSTEXT,
       STATUS_COMPUTERS = BIF_BROWSEFORCOMPUTER | BIF_STATUSTEXT };

/* Selects the start folder once the dialog is up, and shows the path of
 * each new selection in the status text. */
static int CALLBACK follow_selection(HWND dialog, UINT message, LPARAM parameter, LPARAM initial)
{
  if (message == BFFM_INITIALIZED) {
    SendMessageA(dialog, BFFM_SETSELECTIONA, TRUE, initial);
  } else if (message == BFFM_SELCHANGED) {
    char path[MAX_PATH] = "";
    if (!SHGetPathFromIDListA((PCIDLIST_ABSOLUTE)parameter, path))
      path[0] = 0;
    SendMessageA(dialog, BFFM_SETSTATUSTEXTA, 0, (LPARAM)path);
  }
  return 0;
}

int js_browse_for_folder(void *owner, const char *title, const char *initial, int computers,
                         char *path, size_t path_size)
{
  char display_name[MAX_PATH];
  BROWSEINFOA browse = {};
  browse.hwndOwner = (HWND)owner;
  browse.pszDisplayName = display_name;
  browse.lpszTitle = title;
  browse.ulFlags = computers ? STATUS_COMPUTERS : STATUS_FOLDERS;
  if (initial) {
    browse.lpfn = follow_selection;
    browse.lParam = (LPARAM)initial;
  }
  /* the browser is built on the shell's objects */
  HRESULT com = CoInitialize(nullptr);
  PIDLIST_ABSOLUTE chosen = SHBrowseForFolderA(&browse);
  char found[MAX_PATH];
  int has_path = chosen && SHGetPathFromIDListA(chosen, found) && strlen(found) < path_size;
  CoTaskMemFree(chosen);
  if (SUCCEEDED(com))
    CoUninitialize();
  if (has_path)
    memcpy(path, found, strlen(found) + 1);
  return has_path;
}
