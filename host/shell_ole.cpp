/*
 * Wraps the shell's link and Internet shortcut COM objects, the special-folder lookup and the
 * recent-documents list in plain C routines. Each open routine creates an in-process object,
 * copies the path and loads the file through the persistence interface only when the file already
 * exists. Getters and setters then act on the object in memory, and nothing reaches the disk until
 * the save routine writes back to that copied path. Release drops the COM reference and frees the
 * path copy, so each successful open needs exactly one release.
 */
#include "host/shell_ole.h"

#include <windows.h>
#include <shlobj.h>
/* after the object headers, whose interface macros it uses */
#include <intshcut.h>

#include <stdlib.h>
#include <string.h>

int js_shell_folder_path(int folder, char *path)
{
  path[0] = 0;
  // The buffer is cleared first so that a failed call leaves an empty text. Success also needs a
  // non-empty path, so a folder given as an empty string counts as none.
  return SHGetSpecialFolderPathA(nullptr, path, folder, FALSE) && path[0];
}

void js_shell_add_recent_document(const char *path)
{
  // SHARD_PATHA makes the shell read the argument as a narrow, null-terminated path.
  SHAddToRecentDocs(SHARD_PATHA, path);
}

/* The wide form of a path for the persistence interface; null when the text
 * does not convert. Freed with free(). */
static wchar_t *wide_path(const char *path)
{
  // Called without a buffer, this returns the count in wide characters; it includes the terminator
  // because the input length is -1.
  int length = MultiByteToWideChar(CP_ACP, 0, path, -1, nullptr, 0);
  if (length <= 0)
    return nullptr;
  wchar_t *wide = (wchar_t *)malloc((size_t)length * sizeof(wchar_t));
  // When the allocation fails, null is returned and persist skips the load or save.
  if (wide)
    MultiByteToWideChar(CP_ACP, 0, path, -1, wide, length);
  return wide;
}

static int file_exists(const char *path)
{
  return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

/* Loads or saves an object through its persistence interface. */
static void persist(IUnknown *object, const char *path, bool save)
{
  IPersistFile *file = nullptr;
  wchar_t *wide = wide_path(path);
  // The load or save needs both a converted path and the persistence interface. Without either,
  // the step is skipped silently and the object keeps its current state.
  if (wide && SUCCEEDED(object->QueryInterface(IID_IPersistFile, (void **)&file))) {
    if (save)
      file->Save(wide, TRUE);
    else
      file->Load(wide, STGM_READ);
    file->Release();
  }
  // When the conversion failed, wide is null here, which free accepts.
  free(wide);
}

struct JsShellLink {
  IShellLinkA *object;
  // Owned heap copy of the path given at open; save writes to it and release frees it.
  char *path;
};

JsShellLink *js_shell_link_open(const char *path)
{
  IShellLinkA *object = nullptr;
  // When the object cannot be created, null is returned before anything is allocated.
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                              (void **)&object)))
    return nullptr;
  JsShellLink *link = (JsShellLink *)malloc(sizeof *link);
  char *copy = strdup(path);
  // Either allocation may fail. Both are freed (freeing null is allowed) and the object is
  // released, so a failed open leaves nothing behind.
  if (!link || !copy) {
    free(link);
    free(copy);
    object->Release();
    return nullptr;
  }
  link->object = object;
  link->path = copy;
  // A missing file is not an error: the link starts empty and a later save creates the file.
  if (file_exists(path))
    persist(object, path, false);
  // The result is ignored, so a link whose target cannot be found still opens.
  object->Resolve(nullptr, SLR_ANY_MATCH);
  return link;
}

void js_shell_link_release(JsShellLink *link)
{
  // Null is accepted, so callers can release the result of a failed open without checking it.
  if (!link)
    return;
  link->object->Release();
  free(link->path);
  free(link);
}

const char *js_shell_link_path(JsShellLink *link)
{
  // The text stays owned by the link and is valid only until release.
  return link->path;
}

void js_shell_link_save(JsShellLink *link)
{
  persist(link->object, link->path, true);
}

/* The system's buffer sizes for each text. */
static int text_size(JsShellLinkText which)
{
  // Arguments and description get 4096 bytes and every other text gets MAX_PATH (260). The
  // caller's calloc adds one zeroed byte, so even a full buffer stays terminated.
  return which == JS_LINK_ARGUMENTS || which == JS_LINK_DESCRIPTION ? 4096 : MAX_PATH;
}

char *js_shell_link_text(JsShellLink *link, JsShellLinkText which)
{
  IShellLinkA *object = link->object;
  int size = text_size(which);
  char *text = (char *)calloc((size_t)size + 1, 1);
  if (!text)
    return nullptr;
  // Starting from E_FAIL makes a target without an ID list give null.
  HRESULT result = E_FAIL;
  int index = 0;
  switch (which) {
  case JS_LINK_ARGUMENTS: result = object->GetArguments(text, size); break;
  case JS_LINK_DESCRIPTION: result = object->GetDescription(text, size); break;
  case JS_LINK_WORKING_DIRECTORY: result = object->GetWorkingDirectory(text, size); break;
  // The icon index fetched here is discarded; js_shell_link_icon_index reads it separately.
  case JS_LINK_ICON_FILE: result = object->GetIconLocation(text, size, &index); break;
  case JS_LINK_TARGET: {
    PIDLIST_ABSOLUTE items = nullptr;
    // The target is read as an ID list and turned back into a file-system path. A target that is
    // no file-system item makes SHGetPathFromIDListA fail and gives null.
    if (SUCCEEDED(object->GetIDList(&items)) && items) {
      result = SHGetPathFromIDListA(items, text) ? S_OK : E_FAIL;
      // The ID list comes from the COM allocator and is freed with it.
      CoTaskMemFree(items);
    }
    break;
  }
  }
  if (FAILED(result)) {
    free(text);
    return nullptr;
  }
  return text;
}

void js_shell_link_set_text(JsShellLink *link, JsShellLinkText which, const char *text)
{
  IShellLinkA *object = link->object;
  switch (which) {
  case JS_LINK_ARGUMENTS: object->SetArguments(text); break;
  case JS_LINK_DESCRIPTION: object->SetDescription(text); break;
  case JS_LINK_WORKING_DIRECTORY: object->SetWorkingDirectory(text); break;
  case JS_LINK_TARGET: object->SetPath(text); break;
  // Setting only the icon file keeps the current index, because the index is read first; if that
  // read fails, the index becomes 0.
  case JS_LINK_ICON_FILE: object->SetIconLocation(text, js_shell_link_icon_index(link)); break;
  }
}

int js_shell_link_icon_index(JsShellLink *link)
{
  // The file text is scratch space; only the index is used.
  char file[MAX_PATH + 1];
  int index = 0;
  return SUCCEEDED(link->object->GetIconLocation(file, MAX_PATH, &index)) ? index : 0;
}

void js_shell_link_set_icon(JsShellLink *link, const char *file, int index)
{
  link->object->SetIconLocation(file, index);
}

uint16_t js_shell_link_hot_key(JsShellLink *link)
{
  WORD hot_key = 0;
  // A failed read gives 0, which js_hot_key_text shows as "None".
  return SUCCEEDED(link->object->GetHotkey(&hot_key)) ? hot_key : 0;
}

void js_shell_link_set_hot_key(JsShellLink *link, uint16_t hot_key)
{
  link->object->SetHotkey(hot_key);
}

int js_shell_link_show_command(JsShellLink *link)
{
  int show = 0;
  // A failed read gives 0.
  return SUCCEEDED(link->object->GetShowCmd(&show)) ? show : 0;
}

void js_shell_link_set_show_command(JsShellLink *link, int show)
{
  link->object->SetShowCmd(show);
}

// Same layout as JsShellLink, holding the Internet shortcut object instead.
struct JsInternetShortcut {
  IUniformResourceLocatorA *object;
  char *path;
};

JsInternetShortcut *js_internet_shortcut_open(const char *path)
{
  IUniformResourceLocatorA *object = nullptr;
  if (FAILED(CoCreateInstance(CLSID_InternetShortcut, nullptr, CLSCTX_INPROC_SERVER,
                              IID_IUniformResourceLocatorA, (void **)&object)))
    return nullptr;
  JsInternetShortcut *shortcut = (JsInternetShortcut *)malloc(sizeof *shortcut);
  char *copy = strdup(path);
  if (!shortcut || !copy) {
    free(shortcut);
    free(copy);
    object->Release();
    return nullptr;
  }
  shortcut->object = object;
  shortcut->path = copy;
  // Unlike a shell link, no resolve step follows the load.
  if (file_exists(path))
    persist(object, path, false);
  return shortcut;
}

void js_internet_shortcut_release(JsInternetShortcut *shortcut)
{
  if (!shortcut)
    return;
  shortcut->object->Release();
  free(shortcut->path);
  free(shortcut);
}

void js_internet_shortcut_save(JsInternetShortcut *shortcut)
{
  persist(shortcut->object, shortcut->path, true);
}

char *js_internet_shortcut_url(JsInternetShortcut *shortcut)
{
  LPSTR url = nullptr;
  // A failed call and an absent URL both give null.
  if (FAILED(shortcut->object->GetURL(&url)) || !url)
    return nullptr;
  // The URL is copied into malloc memory so the caller can use free(), and the COM allocator's
  // copy is freed here.
  char *copy = strdup(url);
  CoTaskMemFree(url);
  return copy;
}

void js_internet_shortcut_set_url(JsInternetShortcut *shortcut, const char *url)
{
  shortcut->object->SetURL(url, IURL_SETURL_FL_USE_DEFAULT_PROTOCOL);
}
