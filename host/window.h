#ifndef VOSCA_HOST_WINDOW_H
#define VOSCA_HOST_WINDOW_H

#include <windows.h>

struct JsVM;
struct JsValue;

/* Window: any window of the system, to move, size, show, style and close,
 * with five events (close request, close, pointer entering, hovering,
 * leaving) delivered by subclassing windows of the interpreter's thread. */
void js_register_window(JsVM *vm);

/* *target becomes a Window object for the window, sharing its handlers with
 * every other object of this machine for the same window; an object that
 * wraps no window when the handle names none; null when the machine has no
 * Window class. */
void NewWindowObject(JsVM *vm, HWND window, JsValue *target);

#endif
