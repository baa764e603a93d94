/* The one place that knows every built-in class: core/classes.def expanded
 * into the declarations of the register routines and the ordered list that
 * js_register_builtins walks. The engine only declares js_register_builtins;
 * the classes include the engine, never the other way round. */
#include "engine/builtin.h"

#define VOSCA_CLASS(routine, platform) void routine(JsVM *vm);
#include "core/classes.def"
#undef VOSCA_CLASS

#define VOSCA_ENTRY_PORTABLE(routine) routine,
#ifdef _WIN32
#define VOSCA_ENTRY_WINDOWS(routine) routine,
#else
#define VOSCA_ENTRY_WINDOWS(routine)
#endif

typedef void (*RegisterRoutine)(JsVM *vm);

static const RegisterRoutine REGISTRATION_ORDER[] = {
#define VOSCA_CLASS(routine, platform) VOSCA_ENTRY_##platform(routine)
#include "core/classes.def"
#undef VOSCA_CLASS
};

void js_register_builtins(JsVM *vm)
{
  for (RegisterRoutine routine : REGISTRATION_ORDER)
    routine(vm);
}
