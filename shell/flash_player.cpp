/*
 * Adds two script classes to the interpreter. FlashPlayer forwards methods and properties to the
 * movie control, which it reaches through the shell's operations on every call, and it answers
 * nothing while there is no control. It also keeps a table of bound names whose values updateData
 * copies to or from movie variables, plus counted dotted prefixes of those names. Reading a prefix
 * on the player gives a MovieClip whose own members reach the bound names below it. Both classes
 * share the player's PlayerState, which a clip reaches through its ClipState.
 * js_register_movie_clip links the two and needs FlashPlayer to be registered first.
 */
#include "shell/flash_player.h"

#include "engine/builtin.h"
#include "host/registry.h"
#include "host/shell_operations.h"
#include "host/window.h"
#include "shell/flash_player_ole.h"

#include <windows.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The control's members the class calls, named as the control names them.
#define FLASH_CONTROL_MEMBERS(X)                                                                                   \
    X(SetZoomRect) X(Zoom) X(Pan) X(Play) X(Stop) X(Back) X(Forward) X(Rewind) X(StopPlay) X(GotoFrame)            \
    X(CurrentFrame) X(IsPlaying) X(PercentLoaded) X(FrameLoaded) X(FlashVersion) X(LoadMovie) X(SetVariable)       \
    X(GetVariable) X(TGotoFrame) X(TGotoLabel) X(TCurrentFrame) X(TCurrentLabel) X(TPlay) X(TStopPlay)             \
    X(TGetProperty) X(TSetProperty) X(TCallFrame) X(TCallLabel) X(TGetPropertyNum) X(TSetPropertyNum)             \
    X(TotalFrames) X(Playing) X(Quality) X(ScaleMode) X(AlignMode) X(BackgroundColor) X(Loop) X(Movie) X(FrameNum) \
    X(WMode) X(SAlign) X(Menu) X(Base) X(Scale) X(DeviceFont) X(EmbedMovie) X(BGColor) X(Quality2) X(SWRemote)    \
    X(FlashVars)

// The member list expands into this enum and into kControlMemberNames below, so an enum value
// indexes both the name and the cached id in PlayerState::ids.
enum ControlMember {
#define FLASH_MEMBER_ENUM(name) CONTROL_##name,
    FLASH_CONTROL_MEMBERS(FLASH_MEMBER_ENUM)
#undef FLASH_MEMBER_ENUM
    CONTROL_MEMBER_COUNT
};

const wchar_t* const kControlMemberNames[] = {
#define FLASH_MEMBER_NAME(name) L## #name,
    FLASH_CONTROL_MEMBERS(FLASH_MEMBER_NAME)
#undef FLASH_MEMBER_NAME
};

// One entry in a bucket's chain. The name is a copy made by js_sys_strdup and freed with
// js_sys_free, and the value holds the last one read from the movie or written by script.
struct Binding {
    char* name;
    JsValue value;
    Binding* next;
};

// A dotted prefix of one or more bound names, with the number of bound names that have it. Binding
// "a.b.c" adds or counts "a" and "a.b", and the entry goes away when its count drops to zero.
struct Prefix {
    char* text;
    int32_t count;
    Prefix* next;
};

// One per interpreter: the bindings, the path prefixes of dotted bound names,
// the control's member ids (looked up on first use) and MovieClip's
// descriptor, which FlashPlayer keeps for the clips it makes.
struct PlayerState {
    Binding* bound[kFlashBindingBuckets];
    Prefix* prefixes[kFlashBindingBuckets];
    int32_t ids[CONTROL_MEMBER_COUNT];
    JsBuiltinInfo* clipClass;
};

// MovieClip's class state: FlashPlayer's descriptor, whose state holds the
// bindings every clip reads and writes.
struct ClipState {
    JsBuiltinInfo* player;
};

// Names are compared without regard to case, using the ANSI comparison.
bool SameName(const char* a, const char* b) { return lstrcmpiA(a, b) == 0; }

PlayerState* StateOf(JsBuiltinInfo* info) { return static_cast<PlayerState*>(js_class_state(info)); }

// Null when the shell offers no operations, no dispatch getter, or no control at the moment.
IDispatch* ControlOf(JsVM* vm) {
    const JsShellOperations* operations = js_shell_operations(vm);
    return operations && operations->GetFlashDispatch ? operations->GetFlashDispatch() : nullptr;
}

// ---- The bound and prefix tables --------------------------------------

Binding* FindBinding(PlayerState* state, const char* name) {
    for (Binding* entry = state->bound[FlashBindingBucket(name)]; entry; entry = entry->next)
        if (SameName(entry->name, name)) return entry;
    return nullptr;
}

Prefix* FindPrefix(PlayerState* state, const char* text) {
    for (Prefix* entry = state->prefixes[FlashBindingBucket(text)]; entry; entry = entry->next)
        if (SameName(entry->text, text)) return entry;
    return nullptr;
}

// Each part of `name` that ends just before a dot.
template <typename Visit>
void ForEachPrefix(const char* name, Visit visit) {
    // Visits the text before every dot, from the shortest up: "a.b.c" gives "a" and then "a.b",
    // and a name without a dot gives nothing.
    for (const char* dot = std::strchr(name, '.'); dot; dot = std::strchr(dot + 1, '.'))
        visit(std::string(name, size_t(dot - name)));
}

// A name already bound changes nothing, so its prefixes are not counted twice. A new binding
// starts undefined and is pushed at the head of its bucket.
void Bind(JsVM* vm, PlayerState* state, const char* name) {
    if (FindBinding(state, name)) return;
    Binding*& head = state->bound[FlashBindingBucket(name)];
    head = new Binding{js_sys_strdup(vm, name), js_undefined(), head};
    ForEachPrefix(name, [&](const std::string& text) {
        if (Prefix* present = FindPrefix(state, text.c_str())) {
            present->count++;
            return;
        }
        Prefix*& first = state->prefixes[FlashBindingBucket(text.c_str())];
        first = new Prefix{js_sys_strdup(vm, text.c_str()), 1, first};
    });
}

// Removes the first matching binding and lowers the count of each of its prefixes, freeing a
// prefix whose count reaches zero; an unknown name does nothing.
void Unbind(PlayerState* state, const char* name) {
    for (Binding** link = &state->bound[FlashBindingBucket(name)]; *link; link = &(*link)->next) {
        Binding* entry = *link;
        if (!SameName(entry->name, name)) continue;
        *link = entry->next;
        // The prefixes come from the name as it was bound.
        ForEachPrefix(entry->name, [&](const std::string& text) {
            for (Prefix** at = &state->prefixes[FlashBindingBucket(text.c_str())]; *at; at = &(*at)->next) {
                Prefix* prefix = *at;
                if (!SameName(prefix->text, text.c_str())) continue;
                if (--prefix->count == 0) {
                    *at = prefix->next;
                    js_sys_free(prefix->text);
                    delete prefix;
                }
                return;
            }
        });
        js_sys_free(entry->name);
        delete entry;
        return;
    }
}

// Frees every binding and prefix and leaves each bucket head null, so the tables can be used
// again.
void UnbindAll(PlayerState* state) {
    for (Binding*& head : state->bound)
        while (Binding* entry = head) {
            head = entry->next;
            js_sys_free(entry->name);
            delete entry;
        }
    for (Prefix*& head : state->prefixes)
        while (Prefix* entry = head) {
            head = entry->next;
            js_sys_free(entry->text);
            delete entry;
        }
}

// The bound names in table order. Control calls and conversions may run
// script code that binds or unbinds, so walks over the bindings work on this
// copy and find each entry again after such a call.
std::vector<std::string> BoundNames(PlayerState* state) {
    std::vector<std::string> names;
    for (Binding* head : state->bound)
        for (Binding* entry = head; entry; entry = entry->next) names.push_back(entry->name);
    return names;
}

// Marks every member id as unknown, so the first call of each member looks its id up and stores
// it.
void InitPlayerState(JsVM*, void* block) {
    PlayerState* state = static_cast<PlayerState*>(block);
    for (int32_t& id : state->ids) id = kFlashUnknownId;
}

void FreePlayerState(void* block) { UnbindAll(static_cast<PlayerState*>(block)); }

// Keeps the bound values and MovieClip's descriptor; clips call it too.
void MarkPlayer(JsBuiltinInfo* info, void*) {
    PlayerState* state = StateOf(info);
    if (!state) return;
    if (state->clipClass) {
        js_mark_block(state->clipClass);
        js_mark_table(state->clipClass->prototype);
    }
    for (Binding* head : state->bound)
        for (Binding* entry = head; entry; entry = entry->next) js_mark_value(&entry->value);
}

// ---- Calls of the control ---------------------------------------------

struct ControlCall {
    IDispatch* control;
    PlayerState* state;

    bool Invoke(ControlMember member, FlashAccess access, const FlashValue* arguments, size_t count,
                FlashValue* result) const {
        // Passes the address of the member's cached id, so an id looked up once is reused by later
        // calls.
        return FlashInvoke(control, kControlMemberNames[member], &state->ids[member], access, arguments, count, result);
    }
    bool Invoke(ControlMember member, FlashAccess access, const FlashValue* arguments, size_t count) const {
        // For calls whose answer is not needed, the answer's text is still freed.
        FlashValue ignored;
        bool done = Invoke(member, access, arguments, count, &ignored);
        std::free(ignored.text);
        return done;
    }
};

// Borrows the bytes without copying them. Argument texts therefore point into script strings and
// are never freed by this code.
FlashValue Text(const char* bytes, uint32_t length) {
    FlashValue value;
    value.kind = FLASH_TEXT;
    value.text = const_cast<char*>(bytes);
    value.length = length;
    return value;
}

FlashValue Text(const JsValue& string) { return Text(string.u.string->bytes, string.u.string->length); }

FlashValue Integer(int32_t integer) {
    FlashValue value;
    value.kind = FLASH_INTEGER;
    value.integer = integer;
    return value;
}

// The script value of a control value; `result` stays as it is for none.
// The control's text is freed.
void ToScript(JsVM* vm, FlashValue& value, JsValue* result) {
    // Resets the value after freeing its text, so a caller that frees the text again afterwards
    // frees nothing further.
    switch (value.kind) {
    case FLASH_INTEGER: *result = js_integer(value.integer); break;
    case FLASH_FLOAT: *result = js_float(value.number); break;
    case FLASH_BOOLEAN: *result = js_boolean(value.boolean); break;
    case FLASH_TEXT: js_make_string(vm, result, value.text, value.length); break;
    default: break;
    }
    std::free(value.text);
    value = FlashValue();
}

// Reports a load a script made to the bridge, which then knows a movie
// from a remote address may be playing in that layer.
void ReportLoad(JsVM* vm, int32_t layer, const JsValue& address, bool loaded) {
    const JsShellOperations* operations = js_shell_operations(vm);
    if (!operations || !operations->ReportMovieLoad) return;
    // The script string carries a length rather than a terminator, so it is copied into a
    // std::string to get one.
    const JsString* text = address.u.string;
    std::string copy(text->bytes, text->length);
    operations->ReportMovieLoad(layer, copy.c_str(), loaded ? 1 : 0);
}

// ---- Methods ------------------------------------------------------------

// What a forwarded method answers.
enum MethodResult {
    RESULT_SUCCESS,       // boolean: the call succeeded
    RESULT_INTEGER,       // the integer, or undefined
    RESULT_MINUS_ONE,     // the integer, or -1
    RESULT_BOOLEAN,       // the boolean, or false
    RESULT_VALUE,         // the text or float, or undefined
};

// A method forwarded to a control member: its arguments by kind ('i'
// integer, 's' string, 'f' float, each only of that tag) and its answer.
struct ForwardedMethod {
    ControlMember member;
    const char* arguments;
    MethodResult result;
};

// Indexes kForwarded and is the magic number of the Forward entries in kPlayerMembers, so the
// three lists must stay in the same order.
enum ForwardedName {
    SET_ZOOM_RECT, ZOOM, PAN, PLAY, STOP, BACK, FORWARD, REWIND, STOP_PLAY, GOTO_FRAME, CURRENT_FRAME, IS_PLAYING,
    PERCENT_LOADED, FRAME_LOADED, FLASH_VERSION, LOAD_MOVIE, SET_VARIABLE, GET_VARIABLE, TARGET_GOTO_FRAME,
    TARGET_GOTO_LABEL, TARGET_CURRENT_FRAME, TARGET_CURRENT_LABEL, TARGET_PLAY, TARGET_STOP_PLAY, TARGET_GET_PROPERTY,
    TARGET_SET_PROPERTY, TARGET_CALL_FRAME, TARGET_CALL_LABEL, TARGET_GET_PROPERTY_NUM, TARGET_SET_PROPERTY_NUM
};

const ForwardedMethod kForwarded[] = {
    {CONTROL_SetZoomRect, "iiii", RESULT_SUCCESS},
    {CONTROL_Zoom, "i", RESULT_SUCCESS},
    {CONTROL_Pan, "iii", RESULT_SUCCESS},
    {CONTROL_Play, "", RESULT_SUCCESS},
    {CONTROL_Stop, "", RESULT_SUCCESS},
    {CONTROL_Back, "", RESULT_SUCCESS},
    {CONTROL_Forward, "", RESULT_SUCCESS},
    {CONTROL_Rewind, "", RESULT_SUCCESS},
    {CONTROL_StopPlay, "", RESULT_SUCCESS},
    {CONTROL_GotoFrame, "i", RESULT_SUCCESS},
    {CONTROL_CurrentFrame, "", RESULT_MINUS_ONE},
    {CONTROL_IsPlaying, "", RESULT_BOOLEAN},
    {CONTROL_PercentLoaded, "", RESULT_MINUS_ONE},
    {CONTROL_FrameLoaded, "i", RESULT_BOOLEAN},
    {CONTROL_FlashVersion, "", RESULT_INTEGER},
    {CONTROL_LoadMovie, "is", RESULT_SUCCESS},
    {CONTROL_SetVariable, "ss", RESULT_SUCCESS},
    {CONTROL_GetVariable, "s", RESULT_VALUE},
    {CONTROL_TGotoFrame, "si", RESULT_SUCCESS},
    {CONTROL_TGotoLabel, "ss", RESULT_SUCCESS},
    {CONTROL_TCurrentFrame, "s", RESULT_MINUS_ONE},
    {CONTROL_TCurrentLabel, "s", RESULT_VALUE},
    {CONTROL_TPlay, "s", RESULT_SUCCESS},
    {CONTROL_TStopPlay, "s", RESULT_SUCCESS},
    {CONTROL_TGetProperty, "si", RESULT_VALUE},
    {CONTROL_TSetProperty, "sis", RESULT_SUCCESS},
    {CONTROL_TCallFrame, "si", RESULT_SUCCESS},
    {CONTROL_TCallLabel, "ss", RESULT_SUCCESS},
    {CONTROL_TGetPropertyNum, "si", RESULT_VALUE},
    {CONTROL_TSetPropertyNum, "sif", RESULT_SUCCESS},
};
// Checks only the number of rows; their order is kept by hand.
static_assert(sizeof kForwarded / sizeof kForwarded[0] == TARGET_SET_PROPERTY_NUM + 1, "a row per forwarded name");

// The control call of the routine, or null (result undefined) without a
// control.
bool Begin(JsVM* vm, JsBuiltinInfo* info, JsValue* result, ControlCall* call) {
    *result = js_undefined();
    *call = ControlCall{ControlOf(vm), StateOf(info)};
    // The result is set to undefined first, so every early return from a routine leaves undefined.
    return call->control && call->state;
}

// Turns the arguments into control values when there are enough of the
// kinds the method takes; texts stay in the script strings.
bool TakeArguments(JsValue* args, const char* kinds, std::vector<FlashValue>* values) {
    size_t count = std::strlen(kinds);
    if (js_argument_count(args) < int32_t(count)) return false;
    for (size_t i = 0; i < count; i++) {
        const JsValue& argument = *js_argument(args, int32_t(i + 1));
        FlashValue value;
        switch (kinds[i]) {
        case 'i':
            if (argument.tag != VT_INTEGER) return false;
            value = Integer(argument.u.integer);
            break;
        case 'f':
            if (argument.tag != VT_FLOAT) return false;
            value.kind = FLASH_FLOAT;
            value.number = argument.u.number;
            break;
        default:
            if (argument.tag != VT_STRING) return false;
            value = Text(argument);
            break;
        }
        values->push_back(value);
    }
    return true;
}

int Forward(JsVM* vm, JsBuiltinInfo* info, void*, JsValue* result, JsValue* args, int32_t index) {
    ControlCall call;
    // Returns 1 in every case, including when no control exists or the arguments do not fit.
    if (!Begin(vm, info, result, &call)) return 1;
    const ForwardedMethod& method = kForwarded[index];
    std::vector<FlashValue> arguments;
    if (!TakeArguments(args, method.arguments, &arguments)) return 1;
    FlashValue answer;
    bool done = call.Invoke(method.member, FLASH_CALL, arguments.data(), arguments.size(), &answer);
    // A script loadMovie is reported with its layer and address, whether the control call
    // succeeded or not.
    if (index == LOAD_MOVIE) ReportLoad(vm, arguments[0].integer, args[2], done);
    switch (method.result) {
    case RESULT_SUCCESS: *result = js_boolean(done); break;
    // The -1 stays unless the call answers an integer; currentFrame with a failed call gives -1,
    // not undefined.
    case RESULT_MINUS_ONE: *result = js_integer(-1); [[fallthrough]];
    case RESULT_INTEGER:
        if (done && answer.kind == FLASH_INTEGER) *result = js_integer(answer.integer);
        break;
    // Only a successful boolean answer that is true gives true; anything else gives false.
    case RESULT_BOOLEAN: *result = js_boolean(done && answer.kind == FLASH_BOOLEAN && answer.boolean); break;
    case RESULT_VALUE:
        if (done) ToScript(vm, answer, result);
        break;
    }
    // Frees the answer's text on every path; after ToScript the value has been reset.
    std::free(answer.text);
    return 1;
}

// Applies `visit` to every string argument; the texts a script gives are
// names only up to a zero byte, so such texts are left out.
template <typename Visit>
void ForEachName(JsVM* vm, JsValue* args, Visit visit) {
    // Each extracted name is freed after its visit, and arguments that give no name are skipped
    // silently.
    for (int32_t i = 1; i <= js_argument_count(args); i++)
        if (char* name = js_system_text(vm, js_argument(args, i))) {
            visit(name);
            js_sys_free(name);
        }
}

int BindData(JsVM* vm, JsBuiltinInfo* info, void*, JsValue* result, JsValue* args, int32_t) {
    ControlCall call;
    // Arguments are bound only when a control exists; without one, nothing is stored.
    if (Begin(vm, info, result, &call)) ForEachName(vm, args, [&](const char* name) { Bind(vm, call.state, name); });
    return 1;
}

int UnbindData(JsVM* vm, JsBuiltinInfo* info, void*, JsValue* result, JsValue* args, int32_t) {
    ControlCall call;
    if (Begin(vm, info, result, &call)) ForEachName(vm, args, [&](const char* name) { Unbind(call.state, name); });
    return 1;
}

int UnbindAllData(JsVM* vm, JsBuiltinInfo* info, void*, JsValue* result, JsValue*, int32_t) {
    ControlCall call;
    if (Begin(vm, info, result, &call)) UnbindAll(call.state);
    return 1;
}

// Turns a movie variable into the most specific script value: "true" becomes a boolean, "42" an
// integer, "1.5" a float, and "abc" stays a string. The caller still owns and frees the text.
void MovieTextToScript(JsVM* vm, const FlashValue& text, JsValue* value) {
    bool boolean = false;
    int32_t integer = 0;
    double number = 0;
    // A text holding a zero byte is no number: it stays a string.
    char kind = std::strlen(text.text) == text.length ? FlashTextKind(text.text, &boolean, &integer, &number) : 's';
    switch (kind) {
    case 'b': *value = js_boolean(boolean); break;
    case 'i': *value = js_integer(integer); break;
    case 'f': *value = js_float(number); break;
    default: js_make_string(vm, value, text.text, text.length); break;
    }
}

int UpdateData(JsVM* vm, JsBuiltinInfo* info, void*, JsValue* result, JsValue* args, int32_t) {
    ControlCall call;
    if (!Begin(vm, info, result, &call)) return 1;
    JsValue* direction = js_argument(args, 1);
    // With no argument, or a true one, values go from the movie to the script; a false argument
    // sends the script values to the movie.
    bool toScript = !direction || js_to_boolean(direction);
    for (const std::string& name : BoundNames(call.state)) {
        Binding* entry = FindBinding(call.state, name.c_str());
        if (!entry) continue;
        FlashValue argument[2] = {Text(name.data(), uint32_t(name.size()))};
        if (toScript) {
            FlashValue text;
            // The binding is looked up again after the call, since script code run during it may
            // have removed it.
            if (call.Invoke(CONTROL_GetVariable, FLASH_CALL, argument, 1, &text) && text.kind == FLASH_TEXT &&
                (entry = FindBinding(call.state, name.c_str())) != nullptr)
                MovieTextToScript(vm, text, &entry->value);
            std::free(text.text);
        } else {
            // The conversion may run script code: the value is rooted on
            // the machine stack meanwhile.
            JsValue* slot = js_push_roots(vm, &entry->value, 1);
            js_to_string(vm, slot, slot);
            argument[1] = Text(*slot);
            call.Invoke(CONTROL_SetVariable, FLASH_CALL, argument, 2);
            vm->sp = slot;
        }
    }
    return 1;
}

// The part of the main window's client area a movie rectangle covers under
// the control's scale mode.
int MovieToWindow(JsVM* vm, JsBuiltinInfo* info, void*, JsValue* result, JsValue* args, int32_t) {
    ControlCall call;
    if (!Begin(vm, info, result, &call) || js_argument_count(args) < 4) return 1;
    double edges[4];
    for (int32_t i = 0; i < 4; i++) {
        const JsValue& argument = *js_argument(args, i + 1);
        if (argument.tag == VT_INTEGER)
            edges[i] = argument.u.integer;
        else if (argument.tag == VT_FLOAT)
            edges[i] = argument.u.number;
        else
            return 1;
    }
    const JsShellOperations* operations = js_shell_operations(vm);
    int32_t mw = 0, mh = 0;
    if (operations->GetMovieSize) operations->GetMovieSize(&mw, &mh);
    HWND frame = operations->GetMainWindowHandle ? operations->GetMainWindowHandle() : nullptr;
    RECT client{};
    FlashValue mode;
    if (mw <= 0 || mh <= 0 || !frame || !GetClientRect(frame, &client) ||
        !call.Invoke(CONTROL_ScaleMode, FLASH_GET, nullptr, 0, &mode) || mode.kind != FLASH_INTEGER)
        return 1;
    double cw = client.right, ch = client.bottom;
    double sw, sh;
    switch (mode.integer) {
    case 0:
    case 1: {
        double ratio = mode.integer == 0 ? std::fmin(cw / mw, ch / mh) : std::fmax(cw / mw, ch / mh);
        sw = std::trunc(ratio * mw);
        sh = std::trunc(ratio * mh);
        break;
    }
    case 2: sw = cw, sh = ch; break;
    case 3: sw = mw, sh = mh; break;
    default: return 1;
    }
    // Stretching fills the client area, so mode 2 has no centring offset.
    double dx = mode.integer == 2 ? 0 : std::trunc((cw - sw) * 0.5);
    double dy = mode.integer == 2 ? 0 : std::trunc((ch - sh) * 0.5);
    *result = js_object(js_new_table(vm));
    const char* names[4] = {"left", "right", "top", "bottom"};
    for (int i = 0; i < 4; i++) {
        bool across = i < 2;
        // Horizontal edges scale by the width and vertical edges by the height, each truncated
        // before the offset is added.
        double at = std::trunc(edges[i] / (across ? mw : mh) * (across ? sw : sh)) + (across ? dx : dy);
        JsValue value = js_integer(js_double_to_int32(at));
        js_table_set(vm, result->u.object, js_intern_cstring(vm, names[i]), &value);
    }
    return 1;
}

// Gives the object's text only while a control exists; otherwise the result is undefined.
int PlayerText(JsVM* vm, JsBuiltinInfo* info, void* data, JsValue* result, JsValue* args, int32_t magic) {
    ControlCall call;
    return Begin(vm, info, result, &call) ? js_member_object_text(vm, info, data, result, args, magic) : 1;
}

// ---- Properties ---------------------------------------------------------

enum PropertyKind { PROPERTY_INTEGER, PROPERTY_FRAME_COUNT, PROPERTY_BOOLEAN, PROPERTY_TEXT, PROPERTY_MOVIE };

// Indexes kProperties and is the magic number of the property entries in kPlayerMembers, in the
// same order.
enum PropertyName {
    TOTAL_FRAMES, PLAYING, QUALITY, SCALE_MODE, ALIGN_MODE, BACKGROUND_COLOR, LOOP, MOVIE, FRAME_NUM, WMODE, SALIGN,
    MENU, BASE, SCALE, DEVICE_FONT, EMBED_MOVIE, BG_COLOR, QUALITY2, SW_REMOTE, FLASH_VARS
};

struct ControlProperty {
    ControlMember member;
    PropertyKind kind;
};

const ControlProperty kProperties[] = {
    {CONTROL_TotalFrames, PROPERTY_FRAME_COUNT}, {CONTROL_Playing, PROPERTY_BOOLEAN},
    {CONTROL_Quality, PROPERTY_INTEGER},         {CONTROL_ScaleMode, PROPERTY_INTEGER},
    {CONTROL_AlignMode, PROPERTY_INTEGER},       {CONTROL_BackgroundColor, PROPERTY_INTEGER},
    {CONTROL_Loop, PROPERTY_BOOLEAN},            {CONTROL_Movie, PROPERTY_MOVIE},
    {CONTROL_FrameNum, PROPERTY_INTEGER},        {CONTROL_WMode, PROPERTY_TEXT},
    {CONTROL_SAlign, PROPERTY_TEXT},             {CONTROL_Menu, PROPERTY_BOOLEAN},
    {CONTROL_Base, PROPERTY_TEXT},               {CONTROL_Scale, PROPERTY_TEXT},
    {CONTROL_DeviceFont, PROPERTY_BOOLEAN},      {CONTROL_EmbedMovie, PROPERTY_BOOLEAN},
    {CONTROL_BGColor, PROPERTY_TEXT},            {CONTROL_Quality2, PROPERTY_TEXT},
    {CONTROL_SWRemote, PROPERTY_TEXT},           {CONTROL_FlashVars, PROPERTY_TEXT},
};
static_assert(sizeof kProperties / sizeof kProperties[0] == FLASH_VARS + 1, "a row per property name");

int GetProperty(JsVM* vm, JsBuiltinInfo* info, void*, JsValue* value, int32_t index) {
    ControlCall call;
    // Returns 0 without a control. With a control the property is always answered, but it is
    // undefined if the control call fails.
    if (!Begin(vm, info, value, &call)) return 0;
    // Only the frame count defaults to -1 when the control cannot answer.
    if (kProperties[index].kind == PROPERTY_FRAME_COUNT) *value = js_integer(-1);
    FlashValue answer;
    if (call.Invoke(kProperties[index].member, FLASH_GET, nullptr, 0, &answer)) ToScript(vm, answer, value);
    std::free(answer.text);
    return 1;
}

// Writes of another kind than the property's are ignored, and handled.
int SetProperty(JsVM* vm, JsBuiltinInfo* info, void*, JsValue* value, int32_t index) {
    ControlCall call;
    JsValue unused;
    if (!Begin(vm, info, &unused, &call)) return 0;
    const ControlProperty& property = kProperties[index];
    FlashValue written;
    switch (property.kind) {
    case PROPERTY_INTEGER:
        if (value->tag != VT_INTEGER) return 1;
        written = Integer(value->u.integer);
        break;
    case PROPERTY_BOOLEAN:
        if (value->tag != VT_BOOLEAN && value->tag != VT_INTEGER) return 1;
        written.kind = FLASH_BOOLEAN;
        written.boolean = value->tag == VT_BOOLEAN ? value->u.boolean != 0 : value->u.integer != 0;
        break;
    case PROPERTY_TEXT:
    case PROPERTY_MOVIE:
        if (value->tag != VT_STRING) return 1;
        written = Text(*value);
        break;
    default: return 1;
    }
    bool done = call.Invoke(property.member, FLASH_PUT, &written, 1);
    // A movie set through the property is reported as a load into layer 0.
    if (property.kind == PROPERTY_MOVIE) ReportLoad(vm, 0, *value, done);
    return 1;
}

int GetWindow(JsVM* vm, JsBuiltinInfo* info, void*, JsValue* value, int32_t) {
    ControlCall call;
    if (!Begin(vm, info, value, &call)) return 0;
    const JsShellOperations* operations = js_shell_operations(vm);
    // Gives null when the shell offers no movie window.
    HWND window = operations->GetFlashWindow ? operations->GetFlashWindow() : nullptr;
    if (window)
        NewWindowObject(vm, window, value);
    else
        *value = js_null();
    return 1;
}

// Accepts and drops writes to read-only properties while a control exists, and returns 0 without
// one.
int IgnoreWrite(JsVM* vm, JsBuiltinInfo* info, void*, JsValue*, int32_t) {
    ControlCall call;
    JsValue unused;
    return Begin(vm, info, &unused, &call) ? 1 : 0;
}

// ---- Data-binding access ------------------------------------------------

void NewClip(JsVM* vm, PlayerState* state, const char* path, JsValue* result) {
    if (!state->clipClass) return;
    js_bind_instance(vm, result, state->clipClass, js_sys_strdup(vm, path));
}

// A bound name reads its value and takes writes; a path prefix reads as a
// clip. `unboundWrites` says whether a write to any other name is handled.
int AccessBinding(JsVM* vm, PlayerState* state, const char* name, int set, JsValue* value, bool unboundWrites) {
    if (Binding* entry = FindBinding(state, name)) {
        if (set)
            entry->value = *value;
        else
            *value = entry->value;
        return 1;
    }
    if (set) return unboundWrites ? 1 : 0;
    if (!FindPrefix(state, name) || !state->clipClass) return 0;
    NewClip(vm, state, name, value);
    return 1;
}

int PlayerBinding(JsVM* vm, JsBuiltinInfo* info, void*, JsSymbol property, int set, JsValue* value) {
    ControlCall call;
    JsValue unused;
    if (!Begin(vm, info, &unused, &call)) return 0;
    const char* name = js_symbol_name(vm, property);
    // A property without a name is not handled here.
    if (!name || !*name) return 0;
    return AccessBinding(vm, call.state, name, set, value, true);
}

// Each forwarded method passes its ForwardedName as the magic number, and each property passes its
// PropertyName.
const JsMember kPlayerMembers[] = {
    JS_METHOD("toString", PlayerText, 0),
    JS_METHOD("bindData", BindData, 0),
    JS_METHOD("unbindData", UnbindData, 0),
    JS_METHOD("unbindAll", UnbindAllData, 0),
    JS_METHOD("updateData", UpdateData, 0),
    JS_METHOD("movieToWindow", MovieToWindow, 0),
    JS_METHOD("setZoomRect", Forward, SET_ZOOM_RECT),
    JS_METHOD("zoom", Forward, ZOOM),
    JS_METHOD("pan", Forward, PAN),
    JS_METHOD("play", Forward, PLAY),
    JS_METHOD("stop", Forward, STOP),
    JS_METHOD("back", Forward, BACK),
    JS_METHOD("forward", Forward, FORWARD),
    JS_METHOD("rewind", Forward, REWIND),
    JS_METHOD("stopPlay", Forward, STOP_PLAY),
    JS_METHOD("gotoFrame", Forward, GOTO_FRAME),
    JS_METHOD("currentFrame", Forward, CURRENT_FRAME),
    JS_METHOD("isPlaying", Forward, IS_PLAYING),
    JS_METHOD("percentLoaded", Forward, PERCENT_LOADED),
    JS_METHOD("frameLoaded", Forward, FRAME_LOADED),
    JS_METHOD("flashVersion", Forward, FLASH_VERSION),
    JS_METHOD("loadMovie", Forward, LOAD_MOVIE),
    JS_METHOD("setVariable", Forward, SET_VARIABLE),
    JS_METHOD("getVariable", Forward, GET_VARIABLE),
    JS_METHOD("targetGotoFrame", Forward, TARGET_GOTO_FRAME),
    JS_METHOD("targetGotoLabel", Forward, TARGET_GOTO_LABEL),
    JS_METHOD("targetCurrentFrame", Forward, TARGET_CURRENT_FRAME),
    JS_METHOD("targetCurrentLabel", Forward, TARGET_CURRENT_LABEL),
    JS_METHOD("targetPlay", Forward, TARGET_PLAY),
    JS_METHOD("targetStopPlay", Forward, TARGET_STOP_PLAY),
    JS_METHOD("targetGetProperty", Forward, TARGET_GET_PROPERTY),
    JS_METHOD("targetSetProperty", Forward, TARGET_SET_PROPERTY),
    JS_METHOD("targetCallFrame", Forward, TARGET_CALL_FRAME),
    JS_METHOD("targetCallLabel", Forward, TARGET_CALL_LABEL),
    JS_METHOD("targetGetPropertyNum", Forward, TARGET_GET_PROPERTY_NUM),
    JS_METHOD("targetSetPropertyNum", Forward, TARGET_SET_PROPERTY_NUM),
    JS_PROPERTY("totalFrames", GetProperty, IgnoreWrite, TOTAL_FRAMES, 0),
    JS_PROPERTY("playing", GetProperty, SetProperty, PLAYING, 0),
    JS_PROPERTY("quality", GetProperty, SetProperty, QUALITY, 0),
    JS_PROPERTY("scaleMode", GetProperty, SetProperty, SCALE_MODE, 0),
    JS_PROPERTY("alignMode", GetProperty, SetProperty, ALIGN_MODE, 0),
    JS_PROPERTY("backgroundColor", GetProperty, SetProperty, BACKGROUND_COLOR, 0),
    JS_PROPERTY("loop", GetProperty, SetProperty, LOOP, 0),
    JS_PROPERTY("movie", GetProperty, SetProperty, MOVIE, 0),
    JS_PROPERTY("frameNum", GetProperty, SetProperty, FRAME_NUM, 0),
    JS_PROPERTY("wmode", GetProperty, SetProperty, WMODE, 0),
    JS_PROPERTY("salign", GetProperty, SetProperty, SALIGN, 0),
    JS_PROPERTY("menu", GetProperty, SetProperty, MENU, 0),
    JS_PROPERTY("base", GetProperty, SetProperty, BASE, 0),
    JS_PROPERTY("scale", GetProperty, SetProperty, SCALE, 0),
    JS_PROPERTY("deviceFont", GetProperty, SetProperty, DEVICE_FONT, 0),
    JS_PROPERTY("embedMovie", GetProperty, SetProperty, EMBED_MOVIE, 0),
    JS_PROPERTY("bgColor", GetProperty, SetProperty, BG_COLOR, 0),
    JS_PROPERTY("quality2", GetProperty, SetProperty, QUALITY2, 0),
    JS_PROPERTY("SWRemote", GetProperty, SetProperty, SW_REMOTE, 0),
    JS_PROPERTY("flashVars", GetProperty, SetProperty, FLASH_VARS, 0),
    JS_PROPERTY("window", GetWindow, IgnoreWrite, 0, 0),
};

// A player instance carries no data of its own; all its state lives in the class state shared by
// every instance.
void ConstructPlayer(JsVM* vm, JsBuiltinInfo* info, JsValue*, JsValue* result) {
    js_bind_instance(vm, result, info, nullptr);
}

const JsClassDefinition kPlayerClass = {
    "FlashPlayer", JS_CLASS_CALL_CONSTRUCTS, 0, JS_MEMBERS(kPlayerMembers),
    nullptr, ConstructPlayer, nullptr, MarkPlayer,
    nullptr, PlayerBinding,
    sizeof(PlayerState), InitPlayerState, FreePlayerState,
};

// ---- MovieClip ------------------------------------------------------------

JsBuiltinInfo* PlayerOfClips(JsBuiltinInfo* info) {
    ClipState* state = static_cast<ClipState*>(js_class_state(info));
    return state ? state->player : nullptr;
}

// Joins the clip's path and the member name, so clip "a" with member "b" accesses "a.b". Writes to
// unbound names are not handled for clips.
int ClipBinding(JsVM* vm, JsBuiltinInfo* info, void* data, JsSymbol property, int set, JsValue* value) {
    JsBuiltinInfo* player = PlayerOfClips(info);
    const char* name = js_symbol_name(vm, property);
    if (!data || !player || !name || !*name) return 0;
    std::string full = std::string(static_cast<const char*>(data)) + "." + name;
    return AccessBinding(vm, StateOf(player), full.c_str(), set, value, false);
}

void DestroyClip(JsBuiltinInfo*, void* data) { js_sys_free(data); }

// A clip keeps FlashPlayer's descriptor, and so the bindings, alive.
void MarkClip(JsBuiltinInfo* info, void*) {
    if (JsBuiltinInfo* player = PlayerOfClips(info)) {
        js_mark_block(player);
        js_mark_table(player->prototype);
        MarkPlayer(player, nullptr);
    }
}

const JsMember kClipMembers[] = {
    JS_METHOD("toString", js_member_object_text, 0),
};

const JsClassDefinition kClipClass = {
    "MovieClip", JS_CLASS_NAME_TEXT, 0, JS_MEMBERS(kClipMembers),
    nullptr, nullptr, DestroyClip, MarkClip,
    nullptr, ClipBinding,
    sizeof(ClipState), nullptr, nullptr,
};

}  // namespace

// Folds each byte, offset by 32, into a running value mixed with shifted copies of itself, then
// reduces it modulo the bucket count. An empty name lands in bucket 0.
uint32_t FlashBindingBucket(const char* name) {
    uint32_t h = 0;
    for (const unsigned char* byte = reinterpret_cast<const unsigned char*>(name); *byte; byte++)
        h = (h << 5) ^ (h >> 7) ^ (h >> 16) ^ uint8_t(*byte + 32);
    return h % kFlashBindingBuckets;
}

// Classifies a movie text. "12" gives 'i', "3000000000" is beyond int32 and gives 'f', "1e3" stops
// the integer read at 'e' and gives 'f' 1000, and "1.2.3" or "+-" give 's'.
char FlashTextKind(const char* text, bool* boolean, int32_t* integer, double* number) {
    if (std::strcmp(text, "true") == 0 || std::strcmp(text, "false") == 0) {
        *boolean = text[0] == 't';
        return 'b';
    }
    // Only signs, digits, a point and an exponent: the C readers would also
    // take spaces, hexadecimal, infinities and NaN.
    if (!*text || std::strspn(text, "+-0123456789.eE") != std::strlen(text)) return 's';
    char* end = nullptr;
    errno = 0;
    long long whole = std::strtoll(text, &end, 10);
    // errno catches values beyond the long long range, and the bounds keep the integer within
    // int32.
    if (!*end && errno == 0 && whole >= INT32_MIN && whole <= INT32_MAX) {
        *integer = int32_t(whole);
        return 'i';
    }
    double value = std::strtod(text, &end);
    if (*end || end == text) return 's';
    *number = value;
    return 'f';
}

void js_register_flash_player(JsVM* vm) { js_define_class(vm, &kPlayerClass); }

// Must run after js_register_flash_player. Otherwise MovieClip is defined but not linked, and
// prefixes never read as clips.
void js_register_movie_clip(JsVM* vm) {
    JsBuiltinInfo* clips = js_define_class(vm, &kClipClass);
    JsValue player;
    js_get_global(vm, "FlashPlayer", &player);
    if (player.tag != VT_BUILTIN || js_class_definition(player.u.instance->info) != &kPlayerClass) return;
    static_cast<ClipState*>(js_class_state(clips))->player = player.u.instance->info;
    StateOf(player.u.instance->info)->clipClass = clips;
}
