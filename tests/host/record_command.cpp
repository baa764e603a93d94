// A program for the shell tests, started by the shell or by scripts:
//   record_command VERB DOCUMENT  writes its whole command line into the file
//                                 DOCUMENT.VERB, so a test sees which program
//                                 a verb started and with what
//   record_command send WINDOW    sends a message to the window (a decimal
//                                 handle) and exits with the answer, 0 when
//                                 the window did not answer in 10 s
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char **argv)
{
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
