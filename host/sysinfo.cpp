/*
 * Exposes the machine and the logged-on user to scripts as a SysInfo class whose members lead to a
 * few routines picked by a number. get_property answers each read with a fresh system query,
 * set_computer_name serves the one writable property, and end_session maps four methods onto
 * session-ending flags. Instances carry no data and nothing is cached, so a read of cpuSpeed
 * measures the clock again, taking about half a second.
 */
#include "host/sysinfo.h"

#include <stdio.h>
#include <windows.h>
#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
#include <cpuid.h>
#include <x86intrin.h>
#endif

#include "engine/builtin.h"
#include "host/registry.h"

// The family is chosen by platform, then by major and minor, and combinations not listed leave it
// empty; for example NT, 5, 1, build 2600 and "Service Pack 2" give "Windows XP 5.01.2600 Service
// Pack 2".
void js_windows_version_text(uint32_t platform, uint32_t major, uint32_t minor, uint32_t build,
                             const char *service_pack, char *text, size_t size)
{
  const char *family = "";
  if (platform == VER_PLATFORM_WIN32s)
    family = "Windows 32s";
  else if (platform == VER_PLATFORM_WIN32_WINDOWS)
    family = minor == 0 ? "Windows 95" : minor == 90 ? "Windows ME" : "Windows 98";
  else if (platform == VER_PLATFORM_WIN32_NT) {
    if (major == 3 || major == 4)
      family = "Windows NT";
    else if (major == 5 && minor == 0)
      family = "Windows 2000";
    else if (major == 5 && minor == 1)
      family = "Windows XP";
  }
  // Only the low 16 bits of the build are printed, so 0x00011234 prints as 4660; snprintf cuts the
  // text to size.
  snprintf(text, size, "%s %u.%02u.%04u %s", family, major, minor, build & 0xFFFF, service_pack);
}

/* The processor clock in MHz, NaN without a time-stamp counter. The
 * counter's advance over about half a second is divided by the time the
 * performance counter measured for the same interval, so neither a late
 * wake-up nor the scheduler skews it and the process keeps its priority. */
static JsValue processor_clock()
{
#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
  unsigned eax, ebx, ecx, edx;
  /* __get_cpuid fails when the identification instruction is missing (the
   * ID flag cannot be toggled) or function 1 is not offered. */
  LARGE_INTEGER frequency;
  // Bit 4 of EDX from function 1 reports the time-stamp counter; a missing or non-positive
  // performance frequency also gives NaN, since it becomes the divisor below.
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx) || !(edx & (1u << 4)) ||
      !QueryPerformanceFrequency(&frequency) || frequency.QuadPart <= 0)
    return js_nan();
  LARGE_INTEGER start, end;
  // Sleeping first gives up the rest of the current time slice, so the measured interval starts
  // after a wake-up.
  Sleep(10);
  // The performance-counter reads enclose both time-stamp reads, so the measured time covers every
  // counted cycle.
  QueryPerformanceCounter(&start);
  uint64_t first = __rdtsc();
  Sleep(500);
  uint64_t last = __rdtsc();
  QueryPerformanceCounter(&end);
  double microseconds = (double)(end.QuadPart - start.QuadPart) * 1e6 / (double)frequency.QuadPart;
  if (microseconds <= 0)
    return js_nan();
  // Cycles per microsecond are MHz: 1,000,000,000 cycles over 500,000 microseconds give 2000.
  return js_float((double)(last - first) / microseconds);
#else
  return js_nan();
#endif
}

/* A memory size as the 32-bit value scripts get: sizes beyond 4 GB read as
 * the largest one, as the system reports them to 32-bit programs. */
static int32_t memory_size(SIZE_T bytes)
{
  // The clamped size is cast to signed, so sizes of 2 GB and up reach scripts as negative
  // integers, and the 4 GB cap as -1.
  return (int32_t)(uint32_t)(bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : bytes);
}

// The order matters: the four work-area entries are consecutive and indexed from WORKAREA_LEFT,
// and CPU_SPEED, last, is served by the default case.
enum SysInfoName {
  COMPUTER_NAME, USER_NAME, VERSION, SYS_DIR, WIN_DIR, WORKAREA_LEFT, WORKAREA_TOP,
  WORKAREA_RIGHT, WORKAREA_BOTTOM, TOTAL_PHYS_MEMORY, AVAIL_PHYS_MEMORY, CPU_SPEED
};

// Each case first stores its failure value (null, false or NaN) and overwrites it only on success;
// the routine always reports the property as handled.
static int get_property(JsVM *vm, JsBuiltinInfo *, void *, JsValue *value, int32_t which)
{
  char text[MAX_PATH + 1];
  DWORD size;
  *value = js_undefined();
  switch (which) {
  case COMPUTER_NAME:
    size = MAX_COMPUTERNAME_LENGTH + 1;
    *value = js_null();
    if (GetComputerNameA(text, &size))
      js_make_cstring(vm, value, text);
    break;
  case USER_NAME:
    size = 257;
    *value = js_null();
    if (GetUserNameA(text, &size))
      js_make_cstring(vm, value, text);
    break;
  case VERSION: {
    OSVERSIONINFOA info = {};
    info.dwOSVersionInfoSize = sizeof info;
    *value = js_null();
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    if (GetVersionExA(&info)) {
#pragma GCC diagnostic pop
      char version[200];
      js_windows_version_text(info.dwPlatformId, info.dwMajorVersion, info.dwMinorVersion,
                              info.dwBuildNumber, info.szCSDVersion, version, sizeof version);
      js_make_cstring(vm, value, version);
    }
    break;
  }
  case SYS_DIR:
  case WIN_DIR: {
    // Both calls return the length copied, or the size needed when the buffer is too small, hence
    // the check against sizeof text.
    UINT length = which == SYS_DIR ? GetSystemDirectoryA(text, sizeof text)
                                   : GetWindowsDirectoryA(text, sizeof text);
    *value = js_boolean(0);
    if (length && length < sizeof text)
      js_make_string(vm, value, text, length);
    break;
  }
  case WORKAREA_LEFT:
  case WORKAREA_TOP:
  case WORKAREA_RIGHT:
  case WORKAREA_BOTTOM: {
    RECT area;
    *value = js_nan();
    if (SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0)) {
      // Entries follow the enum order, so WORKAREA_BOTTOM picks index 3, area.bottom.
      const LONG edges[] = {area.left, area.top, area.right, area.bottom};
      *value = js_integer((int32_t)edges[which - WORKAREA_LEFT]);
    }
    break;
  }
  case TOTAL_PHYS_MEMORY:
  case AVAIL_PHYS_MEMORY: {
    MEMORYSTATUS status = {};
    status.dwLength = sizeof status;
    GlobalMemoryStatus(&status);
    *value = js_integer(memory_size(which == TOTAL_PHYS_MEMORY ? status.dwTotalPhys
                                                               : status.dwAvailPhys));
    break;
  }
  default: *value = processor_clock(); break;
  }
  return 1;
}

static int set_computer_name(JsVM *vm, JsBuiltinInfo *, void *, JsValue *value, int32_t)
{
  // A value with no system text gives null and leaves the name as it is; whether the rename
  // succeeded is not reported.
  if (char *name = js_system_text(vm, value)) {
    SetComputerNameA(name);
    js_sys_free(name);
  }
  return 1;
}

// Indexed by the number each session method passes: logOff 0, shutdown 1, reboot 2, powerOff 3.
static const UINT EXIT_FLAGS[] = {EWX_LOGOFF, EWX_SHUTDOWN, EWX_REBOOT, EWX_POWEROFF};

static int end_session(JsVM *, JsBuiltinInfo *, void *, JsValue *result, JsValue *, int32_t which)
{
  *result = js_undefined();
  ExitWindowsEx(EXIT_FLAGS[which], 0);
  return 1;
}

static void construct(JsVM *vm, JsBuiltinInfo *info, JsValue *, JsValue *result)
{
  // Instances are bound with no data, so every member works the same on the class object and on
  // its instances.
  js_bind_instance(vm, result, info, nullptr);
}

#define SYSINFO_CONSTANT(name, which) JS_CONSTANT(name, get_property, which)

static const JsMember SYSINFO_MEMBERS[] = {
  JS_METHOD("logOff", end_session, 0),
  JS_METHOD("shutdown", end_session, 1),
  JS_METHOD("reboot", end_session, 2),
  JS_METHOD("powerOff", end_session, 3),
  JS_PROPERTY("computerName", get_property, set_computer_name, COMPUTER_NAME, 0),
  SYSINFO_CONSTANT("userName", USER_NAME),
  SYSINFO_CONSTANT("version", VERSION),
  SYSINFO_CONSTANT("sysDir", SYS_DIR),
  SYSINFO_CONSTANT("winDir", WIN_DIR),
  SYSINFO_CONSTANT("workareaLeft", WORKAREA_LEFT),
  SYSINFO_CONSTANT("workareaTop", WORKAREA_TOP),
  SYSINFO_CONSTANT("workareaRight", WORKAREA_RIGHT),
  SYSINFO_CONSTANT("workareaBottom", WORKAREA_BOTTOM),
  SYSINFO_CONSTANT("totalPhysMemory", TOTAL_PHYS_MEMORY),
  SYSINFO_CONSTANT("availPhysMemory", AVAIL_PHYS_MEMORY),
  SYSINFO_CONSTANT("cpuSpeed", CPU_SPEED),
  JS_METHOD("toString", js_member_object_text, 0),
};

static const JsClassDefinition SYSINFO_CLASS = {
  "SysInfo", 0, 0, JS_MEMBERS(SYSINFO_MEMBERS), nullptr, construct, nullptr,
  nullptr, nullptr, nullptr, 0, nullptr, nullptr,
};

void js_register_sysinfo(JsVM *vm)
{
  js_define_class(vm, &SYSINFO_CLASS);
}
