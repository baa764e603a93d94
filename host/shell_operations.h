/* The shell operations: routines the program embedding the interpreter hands
 * to the host classes, so that they reach the program's window, module,
 * movies and run folder without knowing the program. A program hands one
 * record per interpreter; a routine left null, or no record at all, means
 * the program has no such thing (the vosca tool has no main window). */
#ifndef VOSCA_HOST_SHELL_OPERATIONS_H
#define VOSCA_HOST_SHELL_OPERATIONS_H

#include <windows.h>

#include <stdint.h>

/* Declared, not included: the automation headers and the engine's value
 * tags (VT_...) cannot meet in one unit. */
#ifdef __cplusplus
struct IDispatch;
struct JsInterp;
struct JsVM;
extern "C" {
#else
typedef struct IDispatch IDispatch;
#endif

/* Receives one movie path of ListMovies. */
typedef void (*JsShellMovieVisitor)(void *data, const char *path);

typedef struct JsShellOperations {
  HWND (*GetMainWindowHandle)(void);
  HINSTANCE (*GetInstanceHandle)(void);
  /* The control's automation interface, not add-referenced; null without one. */
  struct IDispatch *(*GetFlashDispatch)(void);
  HWND (*GetFlashWindow)(void);
  void (*GetMovieSize)(int32_t *width, int32_t *height);
  /* Each movie of the run's list in order. */
  void (*ListMovies)(JsShellMovieVisitor visit, void *data);
  /* The argument a script gave setWindowless: a shape mode (mode set), a
   * mask name (mask_name set), or none or one of another kind (both null). */
  void (*SetWindowShapeFromScript)(const int32_t *mode, const char *mask_name);
  int (*IsClosePending)(void);
  void (*SetClosePending)(int flag);
  /* The run's private folder, ending with a backslash. */
  const char *(*GetRunFolder)(void);
  /* "Software\registry-key\profile-name" below HKEY_CURRENT_USER, or null. */
  const char *(*GetProfileLocation)(void);
  /* Offers a message pumped by a script to the program first; 1 when the
   * program handled it (it is then not dispatched). */
  int (*PreTranslateMessage)(MSG *message);
  /* Creates a visible child window (id 0xFFFF) of the main window at `rect`
   * hosting the ActiveX control a ProgID or CLSID text names; the window
   * owns the control and releases it when destroyed. The window, with the
   * control's automation interface in *dispatch (one reference for the
   * caller), or null when either cannot be had. */
  HWND (*CreateControl)(const char *name, const RECT *rect, struct IDispatch **dispatch);
  /* A script asked the movie control to load `address` into `layer`;
   * `loaded` is 1 when the control took the request. */
  void (*ReportMovieLoad)(int32_t layer, const char *address, int loaded);
} JsShellOperations;

/* Hands the record to the interpreter's host classes; it must stay valid
 * until it is replaced, or removed with null before the interpreter is
 * destroyed. */
void js_shell_set_operations(struct JsInterp *interp, const JsShellOperations *operations);

/* The record handed for the interpreter of this machine, or null. */
const JsShellOperations *js_shell_operations(struct JsVM *vm);

/* The program's main window for the interpreter of this machine, or null
 * when it has none: the owner of dialogs and the parent of the host
 * classes' own windows. */
HWND js_shell_main_window(struct JsVM *vm);

#ifdef __cplusplus
}
#endif

#endif
