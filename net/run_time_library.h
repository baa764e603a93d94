/* Libraries of the system that the network classes load at run time, so
 * that a system without them still runs the rest of the program. */
#ifndef VOSCA_NET_RUN_TIME_LIBRARY_H
#define VOSCA_NET_RUN_TIME_LIBRARY_H

#include <windows.h>

/* Looks up an exported routine as a pointer of its own type; 1 when found. */
template <typename Routine>
inline int js_look_up_routine(HMODULE library, const char *name, Routine *routine)
{
  *routine = reinterpret_cast<Routine>(reinterpret_cast<void *>(GetProcAddress(library, name)));
  return *routine != nullptr;
}

#endif
