/*
 * These wrappers start and stop OLE and create control windows.
 */
#include "tests/host/control_support.h"

#include "framework/control_window.h"

void StartOle() { OleInitialize(nullptr); }

void StopOle() { OleUninitialize(); }

HWND CreateTestControl(HWND parent, const char *name, const RECT *rect, IDispatch **dispatch)
{
  return CControlWindow::Create(parent, name, *rect, dispatch);
}
