// The OLE side of the createControl tests: engine values and the automation
// headers cannot meet in one unit (host/README.md).
#pragma once

#include <windows.h>

struct IDispatch;

void StartOle();
void StopOle();
// A control window as the projector makes it for scripts.
HWND CreateTestControl(HWND parent, const char *name, const RECT *rect, IDispatch **dispatch);
