/*
 * Drives the Media Control Interface from scripts through a per-instance Playback record. A script
 * sets properties such as deviceType, fileName, from, to, frames and the flags, then writes a
 * command name to `command`, and run_command turns that into one mciSendCommandA call. Every
 * command, query and audio or time-format set stores its result in `error`, which the error and
 * errorMsg properties read back. Each instance owns a window created at construction; with notify
 * on, the device reports to it and onNotify is called, and a video device draws into it. The class
 * state numbers the opens, and the class methods send command strings, list devices and pack or
 * unpack times.
 */
#include "host/mci.h"

#include <windows.h>

#include <mmsystem.h>
#include <stdio.h>
#include <string.h>

#include "engine/builtin.h"
#include "host/registry.h"
#include "host/shell_operations.h"

// state_init registers the window class under this name and construct creates windows of it, so
// the two must stay the same.
static const char WINDOW_CLASS[] = "Norvik_Playback_Window";

// NO_POSITION is any negative from or to, which leaves MCI_FROM or MCI_TO off. The sizes bound the
// command-string reply, a device name and an error text.
enum {
  NO_POSITION = -1,
  COMMAND_STRING_SIZE = 4096,
  DEVICE_NAME_SIZE = 512,
  ERROR_TEXT_SIZE = 128
};

// One record per instance, owned by it and freed in destroy. The flags hold 0 or 1 as set_flag
// writes them, and the window goes with every command as its callback.
struct Playback {
  JsVM *vm;
  MCIDEVICEID device;  /* 0 when none is open */
  char *device_type;   /* null when none */
  char *file_name;
  int sharable, notify, wait, record_mode;
  int32_t from, to, frames, track, left, top, width, height, channel;
  HWND window;         /* notifications arrive here; video devices draw in it */
  JsValue on_notify;
  // Every send overwrites this, including the status queries that property reads make, so errorMsg
  // describes the latest call of any kind.
  MCIERROR error;      /* of the last command sent */
};

/* Class state: every open of every instance takes the next alias. */
struct PlaybackState {
  // Incremented on every open attempt, failed ones included, so no two opens in one interpreter
  // share an alias.
  uint32_t opens;
};

/* Every parameter record of the commands sent here starts with the
 * callback window. */
union Parameters {
  // send writes dwCallback through this member, whichever record the caller filled, because every
  // member starts with that field.
  MCI_GENERIC_PARMS generic;
  MCI_OPEN_PARMSA open;
  MCI_PLAY_PARMS play;      /* also record, whose parameters are the same */
  MCI_ANIM_STEP_PARMS step;
  MCI_SEEK_PARMS seek;
  MCI_SET_PARMS set;
  MCI_SAVE_PARMSA save;
  MCI_ANIM_UPDATE_PARMS update;
  MCI_ANIM_RECT_PARMS rect;
  MCI_ANIM_WINDOW_PARMSA window;
  MCI_STATUS_PARMS status;
  MCI_GETDEVCAPS_PARMS capability;
};

// The callback window is set on every send, but the device uses it only when the flags carry
// MCI_NOTIFY. `device` is 0 for MCI_OPEN.
static MCIERROR send(const Playback *playback, MCIDEVICEID device, UINT message, DWORD flags,
                     Parameters *parameters)
{
  parameters->generic.dwCallback = (DWORD_PTR)playback->window;
  return mciSendCommandA(device, message, flags, (DWORD_PTR)parameters);
}

// Adds MCI_NOTIFY when the notify property is set and MCI_WAIT when wait is set, or neither when
// both are clear.
static DWORD request_flags(const Playback *playback)
{
  return (playback->notify ? MCI_NOTIFY : 0) | (playback->wait ? MCI_WAIT : 0);
}

/* The window keeps its instance from creation to destruction; the instance
 * destroys the window before it goes, so no notification finds it gone. */
static LRESULT CALLBACK playback_window(HWND window, UINT message, WPARAM code, LPARAM parameter)
{
  // WM_NCCREATE carries the last argument of CreateWindowExA, the Playback record, which is stored
  // so that later notifications can find their instance.
  if (message == WM_NCCREATE) {
    SetWindowLongPtrA(window, GWLP_USERDATA,
                      (LONG_PTR)((const CREATESTRUCTA *)parameter)->lpCreateParams);
  } else if (message == MM_MCINOTIFY) {
    const Playback *playback = (const Playback *)GetWindowLongPtrA(window, GWLP_USERDATA);
    // Notifications before WM_NCCREATE or after WM_NCDESTROY find no record and call nothing.
    if (playback && playback->on_notify.tag == VT_FUNCTION) {
      JsValue handler = playback->on_notify;
      // The handler receives 1 and the notification code from wParam.
      JsValue args[2] = {js_integer(1), js_integer((int32_t)code)};
      js_vm_call_function(playback->vm, nullptr, &handler, 2, args);
    }
  } else if (message == WM_NCDESTROY) {
    // Clearing the pointer on the last message means nothing reached after destruction can use a
    // freed record.
    SetWindowLongPtrA(window, GWLP_USERDATA, 0);
  }
  return DefWindowProcA(window, message, code, parameter);
}

// Runs when the class state is made; the window class must exist before construct creates any
// window.
static void state_init(JsVM *, void *)
{
  WNDCLASSA window_class = {};
  window_class.style = CS_HREDRAW | CS_VREDRAW;
  window_class.lpfnWndProc = playback_window;
  window_class.hInstance = GetModuleHandleA(nullptr);
  window_class.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
  window_class.lpszClassName = WINDOW_CLASS;
  /* fails harmlessly for every interpreter after the first */
  RegisterClassA(&window_class);
}

/* After a successful open: a video device draws into the instance window,
 * placed where the script asked. */
static void show_video(Playback *playback)
{
  // The order is fixed: ask whether the device has video, attach the window, set the destination
  // to width by height, then move and show the window. Any failure stops before the window shows.
  // For example, left 10, top 20, width 320 and height 240 give the destination {0, 0, 320, 240}
  // and a window at (10, 20) of 320 by 240.
  Parameters parameters = {};
  parameters.capability.dwItem = MCI_GETDEVCAPS_HAS_VIDEO;
  if (send(playback, playback->device, MCI_GETDEVCAPS, MCI_GETDEVCAPS_ITEM, &parameters) ||
      !parameters.capability.dwReturn)
    return;
  // The union's members overlap, so each command starts from a zeroed record and no earlier answer
  // leaks into it.
  parameters = {};
  parameters.window.hWnd = playback->window;
  if (send(playback, playback->device, MCI_WINDOW, MCI_ANIM_WINDOW_HWND, &parameters))
    return;
  parameters = {};
  parameters.rect.rc = {0, 0, playback->width, playback->height};
  send(playback, playback->device, MCI_PUT, MCI_ANIM_RECT | MCI_ANIM_PUT_DESTINATION,
       &parameters);
  SetWindowPos(playback->window, nullptr, playback->left, playback->top, playback->width,
               playback->height, SWP_NOZORDER | SWP_SHOWWINDOW);
}

// The order must match COMMAND_NAMES, because set_member passes a name's position here as the
// command.
enum Command {
  OPEN, CLOSE, PLAY, RECORD, PAUSE, STOP, RESUME, STEP, BACK, PREV, NEXT, SEEK, EJECT, SAVE,
  UPDATE, WHERE, COMMAND_COUNT
};
static const char *const COMMAND_NAMES[COMMAND_COUNT] = {
  "open", "close", "play", "record", "pause", "stop", "resume", "step", "back", "prev", "next",
  "seek", "eject", "save", "update", "where"
};

// Builds the message and flags for one command, sends it and updates the record only when the send
// succeeded.
static void run_command(JsVM *, JsBuiltinInfo *info, Playback *playback, int command)
{
  Parameters parameters = {};
  DWORD flags = request_flags(playback);
  MCIDEVICEID device = playback->device;
  UINT message = 0;
  char alias[32];
  HDC context = nullptr;
  switch (command) {
  case OPEN: {
    PlaybackState *state = (PlaybackState *)js_class_state(info);
    // The alias is "_Vosca_MCI_" followed by the count, for example "_Vosca_MCI_0" for the first
    // open.
    snprintf(alias, sizeof alias, "_Vosca_MCI_%d", (int32_t)state->opens++);
    MCI_OPEN_PARMSA &open = parameters.open;
    open.lpstrDeviceType = playback->device_type;
    open.lpstrElementName = playback->file_name;
    open.lpstrAlias = alias;
    // The device type goes in only when it is non-empty, and the element only when a file name is
    // set.
    flags |= MCI_OPEN_ALIAS | (playback->sharable ? MCI_OPEN_SHAREABLE : 0) |
             (playback->device_type && playback->device_type[0] ? MCI_OPEN_TYPE : 0) |
             (playback->file_name ? MCI_OPEN_ELEMENT : 0);
    message = MCI_OPEN;
    // An open is addressed to no device; the new id comes back in wDeviceID.
    device = 0;
    break;
  }
  case CLOSE: message = MCI_CLOSE; break;
  case PLAY:
  case RECORD:
    // A negative from or to leaves its flag off. For example, from 1000 and to -1 give MCI_FROM
    // only, so play or record runs from 1000 to the end.
    parameters.play.dwFrom = (DWORD)playback->from;
    parameters.play.dwTo = (DWORD)playback->to;
    flags |= (playback->from >= 0 ? MCI_FROM : 0) | (playback->to >= 0 ? MCI_TO : 0);
    if (command == RECORD)
      flags |= playback->record_mode ? MCI_RECORD_OVERWRITE : MCI_RECORD_INSERT;
    message = command == PLAY ? MCI_PLAY : MCI_RECORD;
    break;
  case PAUSE: message = MCI_PAUSE; break;
  case STOP: message = MCI_STOP; break;
  case RESUME: message = MCI_RESUME; break;
  case STEP:
  case BACK:
    // STEP moves `frames` frames forward; BACK sends the reverse flag.
    parameters.step.dwFrames = (DWORD)playback->frames;
    flags |= command == STEP ? MCI_ANIM_STEP_FRAMES : MCI_ANIM_STEP_REVERSE;
    message = MCI_STEP;
    break;
  // PREV and NEXT seek to the start and the end of the media.
  case PREV: flags |= MCI_SEEK_TO_START; message = MCI_SEEK; break;
  case NEXT: flags |= MCI_SEEK_TO_END; message = MCI_SEEK; break;
  case SEEK:
    // SEEK always sends MCI_TO with `to`, whatever its value.
    parameters.seek.dwTo = (DWORD)playback->to;
    flags |= MCI_TO;
    message = MCI_SEEK;
    break;
  case EJECT: flags |= MCI_SET_DOOR_OPEN; message = MCI_SET; break;
  case SAVE:
    // SAVE writes to the same fileName that an open uses as its element.
    parameters.save.lpfilename = playback->file_name;
    flags |= MCI_SAVE_FILE;
    message = MCI_SAVE;
    break;
  case UPDATE:
    // The window's device context is released right after the send.
    context = GetDC(playback->window);
    parameters.update.hDC = context;
    parameters.update.rc = {0, 0, playback->width, playback->height};
    flags |= MCI_ANIM_RECT | MCI_ANIM_UPDATE_HDC;
    message = MCI_UPDATE;
    break;
  default:
    // WHERE asks for the source rectangle; on success its right and bottom become width and
    // height.
    flags |= MCI_ANIM_WHERE_SOURCE;
    message = MCI_WHERE;
    break;
  }
  // The error is stored before it is checked, so error and errorMsg describe this command whether
  // or not it succeeded.
  MCIERROR error = playback->error = send(playback, device, message, flags, &parameters);
  /* each update would otherwise keep one more of the window's contexts */
  if (context)
    ReleaseDC(playback->window, context);
  // Closing an open device hides its window even when the close fails, since this runs before the
  // error check.
  if (command == CLOSE && playback->device)
    ShowWindow(playback->window, SW_HIDE);
  if (error)
    return;
  switch (command) {
  case OPEN:
    // A fresh open drops any earlier from and to range, so the first play covers the whole new
    // media.
    playback->device = parameters.open.wDeviceID;
    playback->from = playback->to = NO_POSITION;
    show_video(playback);
    break;
  // With the id cleared, destroy does not close the device a second time.
  case CLOSE: playback->device = 0; break;
  case STEP:
  case BACK:
  case PREV:
  case NEXT:
  // After any positioning, from is cleared so the next play starts at the new position and not at
  // the old from.
  case SEEK: playback->from = NO_POSITION; break;
  case WHERE:
    playback->width = parameters.rect.rc.right;
    playback->height = parameters.rect.rc.bottom;
    break;
  default: break;
  }
}

/* ---- properties ---------------------------------------------------------- */

enum Member {
  // Row magic of get_member and set_member.
  COMMAND, DEVICE_ID, DEVICE_TYPE, FILE_NAME, CHANNEL, TIME_FORMAT, ERROR_FLAG, ERROR_MESSAGE,
  ON_NOTIFY
};

/* Numbers kept in the record; from LEFT on a float is truncated too. */
enum Number { FROM, TO, FRAMES, TRACK, LEFT, TOP, WIDTH, HEIGHT };
// Indexed by Number, so both lists must keep the same order.
static int32_t Playback::*const NUMBERS[] = {
  &Playback::from, &Playback::to, &Playback::frames, &Playback::track,
  &Playback::left, &Playback::top, &Playback::width, &Playback::height,
};

enum Flag { NOTIFY, WAIT, SHARABLE, RECORD_MODE };
// Indexed by Flag, in the same order.
static int Playback::*const FLAGS[] = {
  &Playback::notify, &Playback::wait, &Playback::sharable, &Playback::record_mode,
};

/* Status and capability queries: the message, its item and the flag that
 * goes with it; capabilities read as booleans. */
struct Query {
  // message is MCI_STATUS or MCI_GETDEVCAPS, item is the dwItem asked for, and flag is added to
  // the send's flags.
  UINT message;
  DWORD item;
  DWORD flag;
};
enum QueryName {
  LENGTH, POSITION, START, TRACKS, MODE, TRACK_LENGTH, TRACK_POSITION, CAN_RECORD, CAN_STEP,
  CAN_EJECT, CAN_PLAY, TIME_FORMAT_QUERY
};
// Rows follow QueryName. The CAN_STEP row asks MCI_GETDEVCAPS_HAS_VIDEO.
static const Query QUERIES[] = {
  {MCI_STATUS, MCI_STATUS_LENGTH, 0},
  {MCI_STATUS, MCI_STATUS_POSITION, 0},
  {MCI_STATUS, MCI_STATUS_POSITION, MCI_STATUS_START},
  {MCI_STATUS, MCI_STATUS_NUMBER_OF_TRACKS, 0},
  {MCI_STATUS, MCI_STATUS_MODE, 0},
  {MCI_STATUS, MCI_STATUS_LENGTH, MCI_TRACK},
  {MCI_STATUS, MCI_STATUS_POSITION, MCI_TRACK},
  {MCI_GETDEVCAPS, MCI_GETDEVCAPS_CAN_RECORD, 0},
  {MCI_GETDEVCAPS, MCI_GETDEVCAPS_HAS_VIDEO, 0},
  {MCI_GETDEVCAPS, MCI_GETDEVCAPS_CAN_EJECT, 0},
  {MCI_GETDEVCAPS, MCI_GETDEVCAPS_CAN_PLAY, 0},
  {MCI_STATUS, MCI_STATUS_TIME_FORMAT, 0},
};

// Each property read sends a fresh query to the open device and stores its error.
static DWORD_PTR ask(Playback *playback, QueryName name)
{
  const Query &query = QUERIES[name];
  int capability = query.message == MCI_GETDEVCAPS;
  Parameters parameters = {};
  if (capability) {
    parameters.capability.dwItem = query.item;
  } else {
    parameters.status.dwItem = query.item;
    // The track number counts only in rows whose flag is MCI_TRACK, namely trackLength and
    // trackPosition.
    parameters.status.dwTrack = (DWORD)playback->track;
  }
  /* MCI_STATUS_ITEM and MCI_GETDEVCAPS_ITEM are the same bit */
  playback->error = send(playback, playback->device, query.message,
                         request_flags(playback) | MCI_STATUS_ITEM | query.flag, &parameters);
  // A failed query answers 0, because the record was zeroed before the send.
  return capability ? parameters.capability.dwReturn : parameters.status.dwReturn;
}

// Capabilities read as booleans and status answers as integers, cut to 32 bits.
static int get_query(JsVM *, JsBuiltinInfo *, void *data, JsValue *value, int32_t name)
{
  DWORD_PTR answer = ask((Playback *)data, (QueryName)name);
  *value = QUERIES[name].message == MCI_GETDEVCAPS ? js_boolean(answer != 0)
                                                   : js_integer((int32_t)answer);
  return 1;
}

// Reads the field that NUMBERS names for this row.
static int get_number(JsVM *, JsBuiltinInfo *, void *data, JsValue *value, int32_t number)
{
  *value = js_integer(((Playback *)data)->*NUMBERS[number]);
  return 1;
}

static int set_number(JsVM *, JsBuiltinInfo *, void *data, JsValue *value, int32_t number)
{
  int32_t &field = ((Playback *)data)->*NUMBERS[number];
  if (value->tag == VT_INTEGER)
    field = value->u.integer;
  else if (value->tag == VT_FLOAT && number >= LEFT)
    field = js_double_to_int32(value->u.number);
  return 1;
}

static int get_flag(JsVM *, JsBuiltinInfo *, void *data, JsValue *value, int32_t flag)
{
  *value = js_boolean(((Playback *)data)->*FLAGS[flag]);
  return 1;
}

// A nonzero integer or true sets the flag; zero or false clears it; other kinds are ignored.
static int set_flag(JsVM *, JsBuiltinInfo *, void *data, JsValue *value, int32_t flag)
{
  if (value->tag == VT_INTEGER || value->tag == VT_BOOLEAN)
    ((Playback *)data)->*FLAGS[flag] = value->tag == VT_INTEGER ? value->u.integer != 0
                                                                : value->u.boolean;
  return 1;
}

// Switches one channel set on or off; the result goes into `error`.
static void set_audio(Playback *playback, DWORD channels, DWORD state)
{
  Parameters parameters = {};
  parameters.set.dwAudio = channels;
  playback->error = send(playback, playback->device, MCI_SET,
                         request_flags(playback) | MCI_SET_AUDIO | state, &parameters);
}

// A null field reads as null.
static void make_text(JsVM *vm, JsValue *value, const char *text)
{
  if (text)
    js_make_cstring(vm, value, text);
  else
    *value = js_null();
}

// Reads never fail and unknown rows read undefined.
static int get_member(JsVM *vm, JsBuiltinInfo *, void *data, JsValue *value, int32_t member)
{
  Playback *playback = (Playback *)data;
  switch (member) {
  case DEVICE_ID: *value = js_integer((int32_t)playback->device); break;
  case DEVICE_TYPE: make_text(vm, value, playback->device_type); break;
  case FILE_NAME: make_text(vm, value, playback->file_name); break;
  case CHANNEL: *value = js_integer(playback->channel); break;
  // timeFormat is read through a status query, so reading it also resets `error`.
  case TIME_FORMAT: get_query(vm, nullptr, data, value, TIME_FORMAT_QUERY); break;
  case ERROR_FLAG: *value = js_boolean(playback->error != 0); break;
  case ERROR_MESSAGE: {
    char text[ERROR_TEXT_SIZE] = "";
    // When no text comes back for the stored code, errorMsg reads as an empty string.
    if (!mciGetErrorStringA(playback->error, text, sizeof text))
      text[0] = 0;
    js_make_cstring(vm, value, text);
    break;
  }
  case ON_NOTIFY:
    *value = playback->on_notify.tag == VT_FUNCTION ? playback->on_notify : js_null();
    break;
  default: *value = js_undefined(); break;
  }
  return 1;
}

// The value is turned into text and copied before the old text is freed, and the new copy takes
// its place.
static void replace_text(JsVM *vm, char **field, JsValue *value)
{
  js_to_string(vm, value, value);
  char *text = js_string_to_cstring(vm, value);
  js_sys_free(*field);
  *field = text;
}

// Writes always report success, and values of the wrong kind are ignored.
static int set_member(JsVM *vm, JsBuiltinInfo *info, void *data, JsValue *value, int32_t member)
{
  Playback *playback = (Playback *)data;
  switch (member) {
  case COMMAND:
    // Names match case-insensitively and only at full length, so "Play" runs PLAY while "pla" or
    // unknown names do nothing.
    if (value->tag == VT_STRING)
      for (int command = 0; command < COMMAND_COUNT; ++command)
        if (value->u.string->length == strlen(COMMAND_NAMES[command]) &&
            !_strnicmp(value->u.string->bytes, COMMAND_NAMES[command], value->u.string->length))
          run_command(vm, info, playback, command);
    break;
  case DEVICE_TYPE: replace_text(vm, &playback->device_type, value); break;
  case FILE_NAME: replace_text(vm, &playback->file_name, value); break;
  case CHANNEL:
    if (value->tag != VT_INTEGER)
      break;
    playback->channel = value->u.integer;
    // Channel 0 turns both on, 1 only the left and 2 only the right; any other integer is stored
    // and nothing is sent.
    if (playback->channel == 0) {
      set_audio(playback, MCI_SET_AUDIO_ALL, MCI_SET_ON);
    } else if (playback->channel == 1 || playback->channel == 2) {
      set_audio(playback, MCI_SET_AUDIO_LEFT, playback->channel == 1 ? MCI_SET_ON : MCI_SET_OFF);
      set_audio(playback, MCI_SET_AUDIO_RIGHT, playback->channel == 2 ? MCI_SET_ON : MCI_SET_OFF);
    }
    break;
  case TIME_FORMAT:
    if (value->tag == VT_INTEGER) {
      Parameters parameters = {};
      // The integer goes to the device as the time format as given.
      parameters.set.dwTimeFormat = (DWORD)value->u.integer;
      playback->error = send(playback, playback->device, MCI_SET,
                             request_flags(playback) | MCI_SET_TIME_FORMAT, &parameters);
    }
    break;
  case ON_NOTIFY:
    // Only functions replace the handler; mark keeps the handler alive for the collector.
    if (value->tag == VT_FUNCTION)
      playback->on_notify = *value;
    break;
  default: break;
  }
  return 1;
}

/* ---- class methods --------------------------------------------------------- */

static int send_command_string(JsVM *vm, JsBuiltinInfo *, void *, JsValue *result,
                               JsValue *args, int32_t)
{
  *result = js_undefined();
  // Without usable text the result stays undefined.
  char *command = js_system_text(vm, js_argument(args, 1));
  if (!command)
    return 1;
  // The reply buffer is zeroed; a failed command puts the error text in its place, and the last
  // byte is forced to zero.
  char *reply = (char *)js_sys_zalloc(vm, COMMAND_STRING_SIZE);
  MCIERROR error = mciSendStringA(command, reply, COMMAND_STRING_SIZE, nullptr);
  if (error && !mciGetErrorStringA(error, reply, COMMAND_STRING_SIZE))
    reply[0] = 0;
  reply[COMMAND_STRING_SIZE - 1] = 0;
  js_sys_free(command);
  js_make_cstring(vm, result, reply);
  js_sys_free(reply);
  return 1;
}

static int get_devices(JsVM *vm, JsBuiltinInfo *, void *, JsValue *result, JsValue *, int32_t)
{
  // The device count comes first and then the names 1 to n go to indexes 0 to n-1; a name that
  // cannot be read becomes an empty string.
  js_make_array(vm, result, 0);
  DWORD quantity = 0;
  MCI_SYSINFO_PARMSA info = {};
  info.lpstrReturn = (LPSTR)&quantity;
  info.dwRetSize = sizeof quantity;
  info.wDeviceType = MCI_ALL_DEVICE_ID;
  if (mciSendCommandA(MCI_ALL_DEVICE_ID, MCI_SYSINFO, MCI_SYSINFO_QUANTITY, (DWORD_PTR)&info))
    return 1;
  for (DWORD number = 1; number <= quantity; ++number) {
    char name[DEVICE_NAME_SIZE] = "";
    info.lpstrReturn = name;
    info.dwRetSize = sizeof name;
    info.dwNumber = number;
    if (mciSendCommandA(MCI_ALL_DEVICE_ID, MCI_SYSINFO, MCI_SYSINFO_NAME, (DWORD_PTR)&info))
      name[0] = 0;
    name[sizeof name - 1] = 0;
    JsValue text;
    js_make_cstring(vm, &text, name);
    js_array_put(vm, result, &text, number - 1);
  }
  return 1;
}

/* Row magic: the byte of the packed time. */
static int unpack_time(JsVM *, JsBuiltinInfo *, void *, JsValue *result, JsValue *args,
                       int32_t byte)
{
  // The row magic picks the byte. For example, packed 0x00031E02 with byte 1 gives 0x1E, which is
  // 30; anything but an integer gives undefined.
  const JsValue *packed = js_argument(args, 1);
  *result = packed && packed->tag == VT_INTEGER
              ? js_integer((int32_t)(((uint32_t)packed->u.integer >> (8 * byte)) & 0xFF))
              : js_undefined();
  return 1;
}

/* Row magic: the number of parts. Only the first is cut to its byte; the
 * others are scaled as given, wrapping like script integers. */
static int pack_time(JsVM *, JsBuiltinInfo *, void *, JsValue *result, JsValue *args,
                     int32_t parts)
{
  *result = js_undefined();
  // For example, makeHMS(1, 30, 5) adds 1, 30 << 8 = 7680 and 5 << 16 = 327680 to give 335361
  // (0x051E01). A part that is not an integer makes the whole result undefined.
  uint32_t packed = 0;
  for (int32_t i = 0; i < parts; ++i) {
    const JsValue *part = js_argument(args, i + 1);
    if (!part || part->tag != VT_INTEGER)
      return 1;
    uint32_t value = (uint32_t)part->u.integer;
    // The parts are added, so a part larger than a byte carries into the next one; minute 300 adds
    // 76800.
    packed += i == 0 ? value & 0xFF : value << (8 * i);
  }
  *result = js_integer((int32_t)packed);
  return 1;
}

/* ---- instances --------------------------------------------------------------- */

static void construct(JsVM *vm, JsBuiltinInfo *info, JsValue *, JsValue *result)
{
  // The zeroed record holds no device, no texts and no flags; from and to start unset.
  Playback *playback = (Playback *)js_sys_zalloc(vm, sizeof *playback);
  playback->vm = vm;
  playback->from = playback->to = NO_POSITION;
  playback->on_notify = js_undefined();
  /* without a main window (the vosca tool) a hidden top-level window
   * receives the notifications */
  HWND parent = js_shell_main_window(vm);
  // Neither style includes WS_VISIBLE, so the window stays hidden until show_video shows it. The
  // record rides along as the creation parameter.
  playback->window = CreateWindowExA(0, WINDOW_CLASS, "Playback", parent ? WS_CHILD : WS_POPUP,
                                     0, 0, 0, 0, parent, nullptr, GetModuleHandleA(nullptr),
                                     playback);
  // The instance is bound even when window creation failed.
  js_bind_instance(vm, result, info, playback);
}

// The device is closed directly, with no callback, and the window is destroyed before the record
// is freed.
static void destroy(JsBuiltinInfo *, void *data)
{
  Playback *playback = (Playback *)data;
  if (playback->device)
    mciSendCommandA(playback->device, MCI_CLOSE, 0, 0);
  if (playback->window)
    DestroyWindow(playback->window);
  js_sys_free(playback->device_type);
  js_sys_free(playback->file_name);
  js_sys_free(playback);
}

// on_notify is a script value kept in system memory, so the collector must be told about it.
static void mark(JsBuiltinInfo *, void *data)
{
  if (data)
    js_mark_value(&((Playback *)data)->on_notify);
}

// Writes to READ_ONLY properties are ignored.
enum { INSTANCE = JS_MEMBER_INSTANCE, READ_ONLY = JS_MEMBER_INSTANCE | JS_MEMBER_IGNORE_WRITE };

// Properties act on instances; the methods also work on the class object. Several rows share a
// handler and differ only in their magic.
static const JsMember MCI_MEMBERS[] = {
  JS_PROPERTY("command", get_member, set_member, COMMAND, INSTANCE),
  JS_PROPERTY("deviceID", get_member, nullptr, DEVICE_ID, READ_ONLY),
  JS_PROPERTY("deviceType", get_member, set_member, DEVICE_TYPE, INSTANCE),
  JS_PROPERTY("fileName", get_member, set_member, FILE_NAME, INSTANCE),
  JS_PROPERTY("from", get_number, set_number, FROM, INSTANCE),
  JS_PROPERTY("to", get_number, set_number, TO, INSTANCE),
  JS_PROPERTY("frames", get_number, set_number, FRAMES, INSTANCE),
  JS_PROPERTY("track", get_number, set_number, TRACK, INSTANCE),
  JS_PROPERTY("notify", get_flag, set_flag, NOTIFY, INSTANCE),
  JS_PROPERTY("wait", get_flag, set_flag, WAIT, INSTANCE),
  JS_PROPERTY("sharable", get_flag, set_flag, SHARABLE, INSTANCE),
  JS_PROPERTY("recordMode", get_flag, set_flag, RECORD_MODE, INSTANCE),
  JS_PROPERTY("left", get_number, set_number, LEFT, INSTANCE),
  JS_PROPERTY("top", get_number, set_number, TOP, INSTANCE),
  JS_PROPERTY("width", get_number, set_number, WIDTH, INSTANCE),
  JS_PROPERTY("height", get_number, set_number, HEIGHT, INSTANCE),
  JS_PROPERTY("channel", get_member, set_member, CHANNEL, INSTANCE),
  JS_PROPERTY("timeFormat", get_member, set_member, TIME_FORMAT, INSTANCE),
  JS_PROPERTY("length", get_query, nullptr, LENGTH, READ_ONLY),
  JS_PROPERTY("position", get_query, nullptr, POSITION, READ_ONLY),
  JS_PROPERTY("start", get_query, nullptr, START, READ_ONLY),
  JS_PROPERTY("tracks", get_query, nullptr, TRACKS, READ_ONLY),
  JS_PROPERTY("mode", get_query, nullptr, MODE, READ_ONLY),
  JS_PROPERTY("trackLength", get_query, nullptr, TRACK_LENGTH, READ_ONLY),
  JS_PROPERTY("trackPosition", get_query, nullptr, TRACK_POSITION, READ_ONLY),
  JS_PROPERTY("canRecord", get_query, nullptr, CAN_RECORD, READ_ONLY),
  JS_PROPERTY("canStep", get_query, nullptr, CAN_STEP, READ_ONLY),
  JS_PROPERTY("canEject", get_query, nullptr, CAN_EJECT, READ_ONLY),
  JS_PROPERTY("canPlay", get_query, nullptr, CAN_PLAY, READ_ONLY),
  JS_PROPERTY("error", get_member, nullptr, ERROR_FLAG, READ_ONLY),
  JS_PROPERTY("errorMsg", get_member, nullptr, ERROR_MESSAGE, READ_ONLY),
  JS_PROPERTY("onNotify", get_member, set_member, ON_NOTIFY, INSTANCE),
  JS_METHOD("sendCmdString", send_command_string, 0),
  JS_METHOD("getDevices", get_devices, 0),
  JS_METHOD("hmsHour", unpack_time, 0),
  JS_METHOD("hmsMinute", unpack_time, 1),
  JS_METHOD("hmsSecond", unpack_time, 2),
  JS_METHOD("msfMinute", unpack_time, 0),
  JS_METHOD("msfSecond", unpack_time, 1),
  JS_METHOD("msfFrame", unpack_time, 2),
  JS_METHOD("tmsfTrack", unpack_time, 0),
  JS_METHOD("tmsfMinute", unpack_time, 1),
  JS_METHOD("tmsfSecond", unpack_time, 2),
  JS_METHOD("tmsfFrame", unpack_time, 3),
  JS_METHOD("makeHMS", pack_time, 3),
  JS_METHOD("makeMSF", pack_time, 3),
  JS_METHOD("makeTMSF", pack_time, 4),
  JS_METHOD("toString", js_member_object_text, 0),
};

// A call without new constructs too, and each interpreter gets its own PlaybackState, set up by
// state_init.
static const JsClassDefinition MCI_CLASS = {
  "MCI", JS_CLASS_CALL_CONSTRUCTS, 0, JS_MEMBERS(MCI_MEMBERS), nullptr, construct, destroy,
  mark, nullptr, nullptr, sizeof(PlaybackState), state_init, nullptr,
};

// Defines the class for the interpreter; the window class is registered when the class state is
// made.
void js_register_mci(JsVM *vm)
{
  js_define_class(vm, &MCI_CLASS);
}
