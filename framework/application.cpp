#include "framework/application.h"

namespace {
CApplication* g_application = nullptr;
}

CApplication::CApplication() { g_application = this; }

CApplication::~CApplication() {
    if (g_application == this) g_application = nullptr;
}

CApplication* CApplication::Current() { return g_application; }

HWND ApplicationMainWindow() { return g_application ? g_application->MainWindow() : nullptr; }
