// A program for the shell tests, started by the shell or by scripts:
//   record_command VERB DOCUMENT  writes its whole command line into the file
//                                 DOCUMENT.VERB, so a test sees which program
//                                 a verb started and with what
//   record_command send WINDOW    sends a message to the window (a decimal
//                                 handle) and exits with the answer, 0 when
//                                 the window did not answer in 10 s
//   record_command window         shows a window placed and sized as its
//                                 starter asked, until it is closed
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM w, LPARAM l)
{
  if (message == WM_DESTROY)
    PostQuitMessage(0);
  return DefWindowProcA(window, message, w, l);
}

static int show_window()
{
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = window_procedure;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = "VoscaRecordedWindow";
  RegisterClassA(&windowClass);
  // the default position and size are what the starter's start-up record gives
  HWND window = CreateWindowA("VoscaRecordedWindow", "recorded", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                              CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                              windowClass.hInstance, nullptr);
  ShowWindow(window, SW_SHOWDEFAULT);
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0)
    DispatchMessageA(&message);
  return 0;
}

int main(int argc, char **argv)
{
  if (argc == 2 && strcmp(argv[1], "window") == 0)
    return show_window();
  if (argc == 3 && strcmp(argv[1], "send") == 0) {
    HWND window = (HWND)(INT_PTR)strtoll(argv[2], nullptr, 10);
    DWORD_PTR answer = 0;
    if (!SendMessageTimeoutA(window, WM_APP + 7, 0, 0, SMTO_NORMAL, 10000, &answer))
      return 0;
    return (int)answer;
  }
  if (argc != 3)
    return 2;
  char path[MAX_PATH * 2];
  snprintf(path, sizeof path, "%s.%s", argv[2], argv[1]);
  FILE *record = fopen(path, "wb");
  if (!record)
    return 1;
  fputs(GetCommandLineA(), record);
  fclose(record);
  return 0;
}
