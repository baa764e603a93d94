/* An OLE source: it includes the OLE headers and sees script values only
 * through engine/value_kinds.h (host/README.md). */
#include "host/activex.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <new>
#include <windows.h>
#include <ole2.h>
#include <oleauto.h>
#include <ocidl.h>

#include "engine/value_kinds.h"
#include "host/com_object.h"
#include "host/variant.h"
#include "library/date.h"

// Bucket counts of the two chained hash tables: type records are chained by their GUID's hash
// modulo TYPE_CHAINS, and members by their name's hash modulo MEMBER_CHAINS, so a hash of 120
// lands in chain 2 of either table.
enum { TYPE_CHAINS = 59, MEMBER_CHAINS = 59 };

/* How one access of a member is invoked, with its types normalised when the
 * record is built, so that a call walks no type information. */
struct MemberAccess {
  // Nonzero once describe has filled this access from a function description; an absent access
  // makes js_automation_invoke report the member as missing by returning 0.
  int present;
  // Passed as the DISPID to IDispatch::Invoke, and matched against event and notification DISPIDs.
  MEMBERID id;
  // Passed as Invoke's flags; a put kind also makes call name the value with DISPID_PROPERTYPUT.
  INVOKEKIND kind;
  // The normalised return type: VT_EMPTY makes call pass no result variant, and a successful
  // result of another declared type, VT_VARIANT aside, is coerced to it.
  VARTYPE result;
  uint16_t param_count;
  // Heap array of param_count normalised types in declaration order, owned by the access and freed
  // with the member in free_type.
  VARTYPE *params;
};

// One name in a type's member chain, gathering the get and put forms of a property under it; the
// BSTR name is owned and matched by exact length and characters, so lookups are case-sensitive.
struct Member {
  Member *next;
  BSTR name;
  MemberAccess read;  /* method or property read */
  MemberAccess write; /* property write, by value or by reference */
};

// The members of one interface, plus its outgoing interfaces once looked up; a record with a
// nonzero GUID lives in the cache and is shared by every object of that type.
struct TypeRecord {
  TypeRecord *next;
  GUID guid;
  Member *chains[MEMBER_CHAINS];
  /* The outgoing interfaces of objects of this type (records in the
   * cache), looked for once. */
  int sources_found;
  // The source array holds pointers to cached records that the cache owns; free_type frees only
  // the array itself.
  uint32_t source_count;
  TypeRecord **sources;
};

// Heads of the type chains; every cached record lives until js_automation_cache_free.
struct AutomationCache {
  TypeRecord *types[TYPE_CHAINS];
};

struct EventSink;
struct NotifySink;

/* A type whose GUID is zero (no type information, or information made at
 * run time) is no key: such an object owns its record. */
struct Automation {
  // The wrapper holds one reference to whichever interface is set, released in
  // js_automation_release.
  IDispatch *dispatch;
  IUnknown *unknown; /* set instead of dispatch for a bare interface */
  // May be null, in which case every object's type record is built for it alone and owned by it.
  AutomationCache *cache;
  TypeRecord *type;
  // Nonzero when the type record belongs to this object only and must be freed with it.
  int owns_type;
  /* The sink connected to the type's outgoing interfaces; the property
   * notify sink while notification is on. */
  EventSink *events;
  NotifySink *notify;
};

// A 32-bit hash that folds in each byte by exclusive or and then multiplies, wrapping on overflow;
// it hashes member names as the bytes of their wide characters and GUIDs as their 16 bytes.
static uint32_t hash_bytes(const void *bytes, size_t length)
{
  const unsigned char *p = (const unsigned char *)bytes;
  uint32_t hash = 2166136261u;
  for (size_t i = 0; i < length; ++i)
    hash = (hash ^ p[i]) * 16777619u;
  return hash;
}

// Hands the engine the system's message text for an HRESULT, or the code as eight hex digits when
// the system has no text for it.
static void fail(JsVM *vm, HRESULT code)
{
  char text[1024];
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                nullptr, (DWORD)code, 0, text, sizeof text, nullptr);
  // System messages commonly end in a line break, which is trimmed so that "text\r\n" becomes
  // "text".
  while (length && (text[length - 1] == '\n' || text[length - 1] == '\r'))
    text[--length] = 0;
  if (!length)
    snprintf(text, sizeof text, "Error 0x%08lX", (unsigned long)code);
  js_automation_error_text(vm, text);
}

// Converts an ANSI-code-page byte range, which needs no terminator, to a BSTR: a zero length gives
// an empty BSTR and a failed conversion gives null.
static BSTR wide_text(const char *bytes, uint32_t length)
{
  int wide = length ? MultiByteToWideChar(CP_ACP, 0, bytes, (int)length, nullptr, 0) : 0;
  if (length && wide <= 0)
    return nullptr;
  BSTR text = SysAllocStringLen(nullptr, (UINT)wide);
  if (text && wide)
    MultiByteToWideChar(CP_ACP, 0, bytes, (int)length, text, wide);
  return text;
}

void js_automation_startup(void)
{
  // Enters the calling thread into a single-threaded COM apartment; the returned code is not
  // checked.
  CoInitialize(nullptr);
}

/* The member cache. */

static void free_type(TypeRecord *type)
{
  // Frees each member's name and both parameter arrays, then the source array, but not the source
  // records, which belong to the cache.
  for (Member *&head : type->chains)
    while (Member *member = head) {
      head = member->next;
      SysFreeString(member->name);
      HeapFree(GetProcessHeap(), 0, member->read.params);
      HeapFree(GetProcessHeap(), 0, member->write.params);
      HeapFree(GetProcessHeap(), 0, member);
    }
  HeapFree(GetProcessHeap(), 0, type->sources);
  HeapFree(GetProcessHeap(), 0, type);
}

AutomationCache *js_automation_cache_create(void)
{
  // Zeroed so that every chain starts empty.
  return (AutomationCache *)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(AutomationCache));
}

void js_automation_cache_free(AutomationCache *cache)
{
  // A null cache is accepted and ignored.
  if (!cache)
    return;
  for (TypeRecord *&head : cache->types)
    while (TypeRecord *type = head) {
      head = type->next;
      free_type(type);
    }
  HeapFree(GetProcessHeap(), 0, cache);
}

static uint32_t name_chain(const WCHAR *name, UINT length)
{
  // Hashes length wide characters with no terminator, the same way for stored names and for
  // lookups.
  return hash_bytes(name, length * sizeof(WCHAR)) % MEMBER_CHAINS;
}

static Member *find_member(const TypeRecord *type, const WCHAR *name, UINT length)
{
  // Null when the object has no type record, so lookups on it find nothing.
  if (!type)
    return nullptr;
  for (Member *member = type->chains[name_chain(name, length)]; member; member = member->next)
    if (SysStringLen(member->name) == length && !memcmp(member->name, name, length * sizeof(WCHAR)))
      return member;
  return nullptr;
}

/* Declared types as the conversions know them: aliases resolved, pointers
 * as by-reference, the unsigned and machine integers as VT_I4. A pointer to
 * an interface is the interface itself (an enumeration stays VT_I4). */
static VARTYPE normalise(ITypeInfo *info, const TYPEDESC *type)
{
  // Folds declared types into the few forms the conversions handle; for example, a pointer to a
  // pointer to a dispinterface becomes VT_DISPATCH | VT_BYREF, and a pointer to an alias of a
  // 4-byte integer becomes VT_I4 | VT_BYREF.
  switch (type->vt) {
  case VT_USERDEFINED: {
    ITypeInfo *referred;
    // A reference that cannot be resolved is treated as VT_I4, the same as an enumeration or any
    // other referred kind not matched below.
    if (FAILED(info->GetRefTypeInfo(type->hreftype, &referred)))
      return VT_I4;
    TYPEATTR *attributes;
    VARTYPE result = VT_I4;
    if (SUCCEEDED(referred->GetTypeAttr(&attributes))) {
      // An alias is resolved through the referred information, since its hreftype belongs to that
      // information and not to the caller's.
      if (attributes->typekind == TKIND_ALIAS)
        result = normalise(referred, &attributes->tdescAlias);
      else if (attributes->typekind == TKIND_DISPATCH || attributes->typekind == TKIND_COCLASS)
        result = VT_DISPATCH;
      else if (attributes->typekind == TKIND_INTERFACE)
        result = VT_UNKNOWN;
      referred->ReleaseTypeAttr(attributes);
    }
    referred->Release();
    return result;
  }
  case VT_PTR: {
    // A pointer to an interface is collapsed to the interface itself, so IDispatch* is VT_DISPATCH
    // and not by reference.
    if (type->lptdesc->vt == VT_USERDEFINED) {
      VARTYPE pointed = normalise(info, type->lptdesc);
      if (pointed == VT_DISPATCH || pointed == VT_UNKNOWN)
        return pointed;
      return (VARTYPE)(pointed | VT_BYREF);
    }
    return (VARTYPE)(normalise(info, type->lptdesc) | VT_BYREF);
  }
  // A SAFEARRAY of a type becomes that type with VT_ARRAY added, for example VT_BSTR | VT_ARRAY.
  case VT_SAFEARRAY: return (VARTYPE)(normalise(info, type->lptdesc) | VT_ARRAY);
  case VT_UI4:
  case VT_INT:
  case VT_UINT: return VT_I4;
  // VT_EMPTY as a result type makes call pass no result variant.
  case VT_VOID: return VT_EMPTY;
  case VT_HRESULT: return VT_ERROR;
  default: return type->vt;
  }
}

static void describe(ITypeInfo *info, const FUNCDESC *function, MemberAccess *access)
{
  // The caller has already emptied this access; the old parameter array was freed before.
  access->present = 1;
  access->id = function->memid;
  access->kind = function->invkind;
  access->result = normalise(info, &function->elemdescFunc.tdesc);
  // cParams also counts optional parameters, so optional ones the script omits are passed as
  // DISP_E_PARAMNOTFOUND by call.
  access->param_count = (uint16_t)function->cParams;
  if (function->cParams) {
    access->params = (VARTYPE *)HeapAlloc(GetProcessHeap(), 0, function->cParams * sizeof(VARTYPE));
    for (SHORT i = 0; i < function->cParams; ++i)
      access->params[i] = normalise(info, &function->lprgelemdescParam[i].tdesc);
  }
}

static void add_function(TypeRecord *type, ITypeInfo *info, const FUNCDESC *function)
{
  // Merges one function description into the record under its name: reads go to the read slot and
  // property puts to the write slot.
  BSTR name = nullptr;
  UINT count = 0;
  // With one slot, GetNames returns only the function's own name, not its parameter names.
  if (FAILED(info->GetNames(function->memid, &name, 1, &count)) || !count || !name)
    return;
  UINT length = SysStringLen(name);
  Member *member = find_member(type, name, length);
  if (!member) {
    member = (Member *)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(Member));
    member->name = name;
    uint32_t chain = name_chain(name, length);
    member->next = type->chains[chain];
    type->chains[chain] = member;
  } else {
    // The member already owns a copy of the same name, so the new one is freed.
    SysFreeString(name);
  }
  int writes = function->invkind == INVOKE_PROPERTYPUT || function->invkind == INVOKE_PROPERTYPUTREF;
  MemberAccess *access = writes ? &member->write : &member->read;
  /* A property with both write forms is written by value. */
  if (!access->present ||
      (writes && function->invkind == INVOKE_PROPERTYPUT && access->kind != INVOKE_PROPERTYPUT)) {
    HeapFree(GetProcessHeap(), 0, access->params);
    *access = MemberAccess{};
    describe(info, function, access);
  }
}

static TypeRecord *build_type(ITypeInfo *info, const TYPEATTR *attributes)
{
  // A null info gives an empty record with a zero GUID, which is used when no type information
  // could be had.
  TypeRecord *type = (TypeRecord *)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(TypeRecord));
  if (!type || !info)
    return type;
  type->guid = attributes->guid;
  for (UINT i = 0; i < attributes->cFuncs; ++i) {
    FUNCDESC *function;
    // A function whose description cannot be had is skipped, so its name is unknown to the record.
    if (FAILED(info->GetFuncDesc(i, &function)))
      continue;
    add_function(type, info, function);
    info->ReleaseFuncDesc(function);
  }
  return type;
}

/* The cached record of a type with a GUID. */
static TypeRecord *cached_type(AutomationCache *cache, ITypeInfo *info, const TYPEATTR *attributes)
{
  // Searches one chain for the GUID and, when absent, builds the record and pushes it at the
  // chain's head; a failed allocation returns null.
  uint32_t chain = hash_bytes(&attributes->guid, sizeof(GUID)) % TYPE_CHAINS;
  TypeRecord *type = cache->types[chain];
  while (type && !IsEqualGUID(type->guid, attributes->guid))
    type = type->next;
  if (!type && (type = build_type(info, attributes))) {
    type->next = cache->types[chain];
    cache->types[chain] = type;
  }
  return type;
}

/* The record of the object's type: shared by GUID, built once. */
static void attach_type(JsVM *vm, Automation *object)
{
  ITypeInfo *info = nullptr;
  TYPEATTR *attributes = nullptr;
  // Reads the object's type information at index 0 and its attributes.
  HRESULT code = object->dispatch->GetTypeInfo(0, LOCALE_SYSTEM_DEFAULT, &info);
  if (SUCCEEDED(code))
    code = info->GetTypeAttr(&attributes);
  // A failure is reported, but the object still gets an empty owned record, so later lookups have
  // a type to search.
  if (FAILED(code))
    fail(vm, code);
  else if (object->cache && !IsEqualGUID(attributes->guid, GUID_NULL))
    object->type = cached_type(object->cache, info, attributes);
  if (!object->type) {
    // attributes is null when the information could not be read; the record is then built empty.
    object->type = build_type(attributes ? info : nullptr, attributes);
    object->owns_type = 1;
  }
  if (attributes)
    info->ReleaseTypeAttr(attributes);
  if (info)
    info->Release();
}

/* Events. */

enum { HANDLER_CHAINS = 37 };

// Maps a DISPID of an outgoing interface to a script function, stored bitwise and kept alive only
// through js_automation_mark.
struct Handler {
  Handler *next;
  DISPID id;
  JsValueStorage function;
};

/* The sink outlives its object while a source still holds it: the object's
 * release disconnects it and clears `vm`, after which events are ignored. */
struct EventSink : Counted<IDispatch> {
  // Cleared on disconnection; Invoke then ignores every event.
  JsVM *vm;
  AutomationCache *cache = nullptr;
  // count entries of three arrays sharing one zeroed block made in connect_events; iids is its
  // start, so the destructor frees the whole block through it.
  uint32_t count = 0;
  IID *iids = nullptr;
  IConnectionPoint **points = nullptr;
  DWORD *cookies = nullptr;
  // Chains of handlers by DISPID modulo HANDLER_CHAINS.
  Handler *handlers[HANDLER_CHAINS] = {};

  explicit EventSink(JsVM *machine) : vm(machine) {}
  ~EventSink() override
  {
    clear();
    HeapFree(GetProcessHeap(), 0, iids);
  }

  Handler *find(DISPID id)
  {
    // The cast to ULONG maps negative DISPIDs to a chain: -1 becomes 4294967295, which is chain 6.
    for (Handler *handler = handlers[(ULONG)id % HANDLER_CHAINS]; handler; handler = handler->next)
      if (handler->id == id)
        return handler;
    return nullptr;
  }
  // Frees the handler nodes only; the function values belong to the script engine.
  void clear()
  {
    for (Handler *&head : handlers)
      while (Handler *handler = head) {
        head = handler->next;
        HeapFree(GetProcessHeap(), 0, handler);
      }
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override
  {
    // Answers for IUnknown, IDispatch and each outgoing IID it was connected for, so a source
    // querying for its own interface accepts this sink.
    int known = IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch);
    for (uint32_t i = 0; i < count && !known; ++i)
      known = IsEqualIID(iid, iids[i]);
    *out = known ? this : nullptr;
    if (!known)
      return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  // No type information is offered; sources call Invoke by DISPID alone.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT *) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override
  {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS *parameters,
                                   VARIANT *result, EXCEPINFO *, UINT *) override;
};

struct NotifySink : Counted<IPropertyNotifySink> {
  JsVM *vm;
  // Lets name_of turn a DISPID into a property name; cleared on disconnection.
  Automation *owner;
  IConnectionPoint *point = nullptr;
  DWORD cookie = 0;
  JsValueStorage changed;
  JsValueStorage will_change;

  NotifySink(JsVM *machine, Automation *object) : vm(machine), owner(object)
  {
    // Both callbacks start undefined until js_automation_set_notify_callback stores one.
    js_set_undefined(js_value_in(&changed));
    js_set_undefined(js_value_in(&will_change));
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override
  {
    if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IPropertyNotifySink)) {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    *out = this;
    AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnChanged(DISPID id) override;
  HRESULT STDMETHODCALLTYPE OnRequestEdit(DISPID id) override;
};

static void add_sources(Automation *object, ITypeInfo *coclass)
{
  // Appends each default source interface of the coclass to the object's type record as a cached
  // record, growing the array by one entry per source.
  TYPEATTR *attributes;
  if (FAILED(coclass->GetTypeAttr(&attributes)))
    return;
  for (UINT i = 0; i < attributes->cImplTypes; ++i) {
    INT flags = 0;
    HREFTYPE reference;
    ITypeInfo *source;
    // Only implementation entries whose flags are exactly default and source, and not restricted,
    // are taken.
    if (FAILED(coclass->GetImplTypeFlags(i, &flags)) ||
        (flags & (IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE | IMPLTYPEFLAG_FRESTRICTED)) !=
          (IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE) ||
        FAILED(coclass->GetRefTypeOfImplType(i, &reference)) ||
        FAILED(coclass->GetRefTypeInfo(reference, &source)))
      continue;
    TYPEATTR *source_attributes;
    if (SUCCEEDED(source->GetTypeAttr(&source_attributes))) {
      // A source is recorded only as a cached record; without a cache, or with a zero GUID, it is
      // skipped.
      TypeRecord *type = !object->cache || IsEqualGUID(source_attributes->guid, GUID_NULL)
                           ? nullptr : cached_type(object->cache, source, source_attributes);
      TypeRecord *owner = object->type;
      SIZE_T size = (owner->source_count + 1) * sizeof(TypeRecord *);
      TypeRecord **grown = !type ? nullptr
                           : owner->sources
                             ? (TypeRecord **)HeapReAlloc(GetProcessHeap(), 0, owner->sources, size)
                             : (TypeRecord **)HeapAlloc(GetProcessHeap(), 0, size);
      if (grown) {
        owner->sources = grown;
        owner->sources[owner->source_count++] = type;
      }
      source->ReleaseTypeAttr(source_attributes);
    }
    source->Release();
  }
  coclass->ReleaseTypeAttr(attributes);
}

/* 1 when the coclass lists the interface among those it implements. */
static int implements(ITypeInfo *coclass, const GUID *interface_id)
{
  TYPEATTR *attributes;
  if (FAILED(coclass->GetTypeAttr(&attributes)))
    return 0;
  // Stops at the first implemented interface whose GUID matches.
  int found = 0;
  for (UINT i = 0; i < attributes->cImplTypes && !found; ++i) {
    HREFTYPE reference;
    ITypeInfo *implemented;
    if (FAILED(coclass->GetRefTypeOfImplType(i, &reference)) ||
        FAILED(coclass->GetRefTypeInfo(reference, &implemented)))
      continue;
    TYPEATTR *implemented_attributes;
    if (SUCCEEDED(implemented->GetTypeAttr(&implemented_attributes))) {
      found = IsEqualGUID(implemented_attributes->guid, *interface_id);
      implemented->ReleaseTypeAttr(implemented_attributes);
    }
    implemented->Release();
  }
  coclass->ReleaseTypeAttr(attributes);
  return found;
}

/* The outgoing interfaces: from the class information when the object
 * offers it, otherwise from the coclasses of its type library that
 * implement its type. */
static void find_sources(Automation *object)
{
  // The lookup runs once per type record, and the flag is set first, so a failed lookup is not
  // retried and every object sharing the record shares its result.
  if (object->type->sources_found)
    return;
  object->type->sources_found = 1;
  ITypeInfo *coclass = nullptr;
  IProvideClassInfo *provider;
  // The coclass from IProvideClassInfo, when the object gives one, is used alone.
  if (SUCCEEDED(object->dispatch->QueryInterface(IID_IProvideClassInfo, (void **)&provider))) {
    if (FAILED(provider->GetClassInfo(&coclass)))
      coclass = nullptr;
    provider->Release();
  }
  if (coclass) {
    add_sources(object, coclass);
    coclass->Release();
    return;
  }
  ITypeInfo *info;
  // Owned types are not searched for in the library, since the match below is by the type's GUID.
  if (object->owns_type || FAILED(object->dispatch->GetTypeInfo(0, LOCALE_SYSTEM_DEFAULT, &info)))
    return;
  ITypeLib *library;
  UINT index;
  if (SUCCEEDED(info->GetContainingTypeLib(&library, &index))) {
    // Every coclass in the library that lists the type contributes its default sources, so several
    // coclasses can add more than one.
    for (UINT i = 0, count = library->GetTypeInfoCount(); i < count; ++i) {
      TYPEKIND kind;
      if (FAILED(library->GetTypeInfoType(i, &kind)) || kind != TKIND_COCLASS ||
          FAILED(library->GetTypeInfo(i, &coclass)))
        continue;
      if (implements(coclass, &object->type->guid))
        add_sources(object, coclass);
      coclass->Release();
    }
    library->Release();
  }
  info->Release();
}

static void connect_events(JsVM *vm, Automation *object)
{
  // Connects one sink to the default source interfaces of the object's type.
  if (!object->type)
    return;
  find_sources(object);

  IConnectionPointContainer *container;
  // Without sources or a connection point container, no sink is made.
  if (!object->type->source_count ||
      FAILED(object->dispatch->QueryInterface(IID_IConnectionPointContainer, (void **)&container)))
    return;
  EventSink *sink = new (std::nothrow) EventSink(vm);
  uint32_t count = object->type->source_count;
  // One block holds count IIDs, then count point pointers, then count cookies; with count 2 on a
  // 64-bit build that is 2 * (16 + 8 + 4) = 56 bytes.
  void *block = sink ? HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY,
                                 count * (sizeof(IID) + sizeof(IConnectionPoint *) + sizeof(DWORD)))
                     : nullptr;
  if (block) {
    sink->iids = (IID *)block;
    sink->points = (IConnectionPoint **)(sink->iids + count);
    sink->cookies = (DWORD *)(sink->points + count);
    sink->count = count;
    sink->cache = object->cache;
    // A point that cannot be found or advised stays null and is skipped on disconnection; the sink
    // is kept even when no point accepted it.
    for (uint32_t i = 0; i < count; ++i) {
      sink->iids[i] = object->type->sources[i]->guid;
      IConnectionPoint *point;
      if (FAILED(container->FindConnectionPoint(sink->iids[i], &point)))
        continue;
      if (SUCCEEDED(point->Advise(sink, &sink->cookies[i])))
        sink->points[i] = point;
      else
        point->Release();
    }
    object->events = sink;
  } else if (sink) {
    // Without the arrays the sink is dropped, and the object has no events.
    sink->Release();
  }
  container->Release();
}

static void disconnect_events(EventSink *sink)
{
  // Unadvises and releases each connected point, then clears vm so that a source still holding the
  // sink has its later events ignored.
  for (uint32_t i = 0; i < sink->count; ++i)
    if (sink->points[i]) {
      sink->points[i]->Unadvise(sink->cookies[i]);
      sink->points[i]->Release();
      sink->points[i] = nullptr;
    }
  sink->vm = nullptr;
  sink->clear();
  // Drops the object's reference; the sink lives on while a source still holds it.
  sink->Release();
}

static void disconnect_notify(NotifySink *sink)
{
  // Unadvises the point, then clears vm and owner so late notifications neither call the script
  // nor read the freed wrapper.
  if (sink->point) {
    sink->point->Unadvise(sink->cookie);
    sink->point->Release();
    sink->point = nullptr;
  }
  sink->vm = nullptr;
  sink->owner = nullptr;
  sink->Release();
}

static Automation *wrap(JsVM *vm, AutomationCache *cache, IDispatch *dispatch, IUnknown *unknown)
{
  // Takes over the reference passed in; on allocation failure it is released and null returned.
  Automation *object = (Automation *)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(Automation));
  if (!object) {
    if (dispatch)
      dispatch->Release();
    if (unknown)
      unknown->Release();
    return nullptr;
  }
  object->cache = cache;
  object->dispatch = dispatch;
  object->unknown = unknown;
  // Only an IDispatch gets a type record and events; a bare interface can be handed on but not
  // invoked.
  if (dispatch) {
    attach_type(vm, object);
    connect_events(vm, object);
  }
  return object;
}

Automation *js_automation_wrap(JsVM *vm, AutomationCache *cache, IDispatch *dispatch)
{
  return wrap(vm, cache, dispatch, nullptr);
}

void js_automation_release(Automation *object)
{
  // The sinks are disconnected before the object's own reference is released, so Unadvise reaches
  // the live object.
  if (object->events)
    disconnect_events(object->events);
  if (object->notify)
    disconnect_notify(object->notify);
  if (object->dispatch)
    object->dispatch->Release();
  if (object->unknown)
    object->unknown->Release();
  if (object->owns_type)
    free_type(object->type);
  HeapFree(GetProcessHeap(), 0, object);
}

Automation *js_automation_create(JsVM *vm, AutomationCache *cache, const char *name,
                                 uint32_t length)
{
  // The name is tried as a ProgID, then as a CLSID in string form, then as a moniker display name
  // bound to an object.
  BSTR text = wide_text(name, length);
  if (!text) {
    fail(vm, E_INVALIDARG);
    return nullptr;
  }
  IDispatch *dispatch = nullptr;
  CLSID id;
  HRESULT code = CLSIDFromProgID(text, &id);
  if (FAILED(code))
    code = CLSIDFromString(text, &id);
  if (SUCCEEDED(code)) {
    // Asks an in-process or local server for IDispatch.
    code = CoCreateInstance(id, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IDispatch,
                            (void **)&dispatch);
  } else {
    IBindCtx *context;
    code = CreateBindCtx(0, &context);
    if (SUCCEEDED(code)) {
      IMoniker *moniker;
      ULONG eaten;
      code = MkParseDisplayName(context, text, &eaten, &moniker);
      if (SUCCEEDED(code)) {
        code = moniker->BindToObject(context, nullptr, IID_IDispatch, (void **)&dispatch);
        moniker->Release();
      }
      context->Release();
    }
  }
  SysFreeString(text);
  // Success with no interface is reported as E_NOINTERFACE.
  if (FAILED(code) || !dispatch) {
    fail(vm, FAILED(code) ? code : E_NOINTERFACE);
    return nullptr;
  }
  return wrap(vm, cache, dispatch, nullptr);
}

/* Script values to variants. */

static int to_variant(JsVM *vm, AutomationCache *cache, const JsValue *value, VARIANT *variant);

/* Arrays go as one-dimensional SAFEARRAYs of variants from 0. */
static int array_to_variant(JsVM *vm, AutomationCache *cache, const JsValue *value,
                            VARIANT *variant)
{
  // Converts each element in order; a missing element goes as VT_EMPTY, so [1, "a"] gives a vector
  // with bounds 0 to 1.
  uint32_t length = js_automation_array_length(value);
  SAFEARRAY *array = SafeArrayCreateVector(VT_VARIANT, 0, length);
  if (!array)
    return 0;
  for (uint32_t i = 0; i < length; ++i) {
    const JsValue *element = js_automation_array_element(vm, value, i);
    VARIANT item;
    VariantInit(&item);
    if (element)
      to_variant(vm, cache, element, &item);
    LONG index = (LONG)i;
    // SafeArrayPutElement stores a copy, so the local item is cleared after.
    SafeArrayPutElement(array, &index, &item);
    VariantClear(&item);
  }
  V_VT(variant) = VT_ARRAY | VT_VARIANT;
  V_ARRAY(variant) = array;
  return 1;
}

/* The generic conversion. */
static int to_variant(JsVM *vm, AutomationCache *cache, const JsValue *value, VARIANT *variant)
{
  // The variant is cleared first, so it must arrive initialised.
  VariantClear(variant);
  switch (js_value_kind(value)) {
  case JS_KIND_BOOLEAN: return 1;
  case JS_KIND_ARRAY: return array_to_variant(vm, cache, value, variant);
  // Only a wrapper holding an IDispatch becomes VT_DISPATCH, with its own added reference; other
  // built-in objects leave VT_EMPTY.
  case JS_KIND_BUILTIN: {
    Automation *object = js_automation_of(vm, value);
    if (object && object->dispatch) {
      object->dispatch->AddRef();
      V_VT(variant) = VT_DISPATCH;
      V_DISPATCH(variant) = object->dispatch;
    }
    return 1;
  }
  default: return js_value_to_variant(value, variant);
  }
}

static int is_number(const JsValue *value)
{
  // Booleans count as numbers for currency conversion.
  int32_t kind = js_value_kind(value);
  return kind == JS_KIND_INTEGER || kind == JS_KIND_FLOAT || kind == JS_KIND_NAN ||
         kind == JS_KIND_BOOLEAN;
}

/* By the declared type; 0 when the value does not convert to it (the
 * caller then passes it by the generic conversion). */
static int to_declared(JsVM *vm, AutomationCache *cache, const JsValue *value, VARTYPE type,
                       VARIANT *variant)
{
  // Returns 0 when the declared type does not apply, leaving the generic conversion to the caller.
  VariantClear(variant);
  double number;
  switch (type) {
  case VT_I2:
  case VT_I4:
  case VT_ERROR:
  case VT_UI1: {
    // NaN refuses the integer types.
    number = js_automation_number(vm, value);
    if (isnan(number))
      return 0;
    // Integers are taken exactly; other numbers are truncated toward zero when they fit in 32 bits
    // and become 0 otherwise, so 3.7 gives 3, -3.7 gives -3 and 3e9 gives 0; narrowing then wraps,
    // so 300 as VT_UI1 is 44.
    int32_t integer = js_value_kind(value) == JS_KIND_INTEGER ? js_value_integer(value)
                      : fabs(number) < 2147483648.0 ? (int32_t)number : 0;
    V_VT(variant) = type;
    if (type == VT_I2) V_I2(variant) = (SHORT)integer;
    else if (type == VT_UI1) V_UI1(variant) = (BYTE)integer;
    else if (type == VT_ERROR) V_ERROR(variant) = (SCODE)integer;
    else V_I4(variant) = integer;
    return 1;
  }
  case VT_R4:
  case VT_R8:
    // Every value is accepted, NaN included.
    number = js_automation_number(vm, value);
    V_VT(variant) = type;
    if (type == VT_R4) V_R4(variant) = (float)number;
    else V_R8(variant) = number;
    return 1;
  case VT_CY:
    if (!is_number(value))
      return 0;
    V_VT(variant) = VT_CY;
    // A failed currency conversion, as on overflow, empties the variant and refuses.
    return SUCCEEDED(js_value_kind(value) == JS_KIND_INTEGER
                       ? VarCyFromI4(js_value_integer(value), &V_CY(variant))
                       : VarCyFromR8(js_automation_number(vm, value), &V_CY(variant)))
           ? 1 : (V_VT(variant) = VT_EMPTY, 0);
  case VT_DATE: {
    double time;
    // A number is a time value, a date object gives its time, and every other kind refuses.
    if (js_value_kind(value) == JS_KIND_FLOAT || js_value_kind(value) == JS_KIND_INTEGER)
      time = js_automation_number(vm, value);
    else if (!js_date_value(vm, value, &time))
      return 0;
    V_VT(variant) = VT_DATE;
    V_DATE(variant) = js_ole_date_from_time(time);
    return 1;
  }
  case VT_BSTR: {
    JsValueStorage text;
    // Any value is turned into text first, so a number is passed as its string.
    js_automation_text(vm, value, js_value_in(&text));
    return js_value_to_variant(js_value_in(&text), variant);
  }
  case VT_DISPATCH: {
    Automation *object = js_automation_of(vm, value);
    // Only a wrapper holding an IDispatch is accepted.
    if (!object || !object->dispatch)
      return 0;
    return to_variant(vm, cache, value, variant);
  }
  case VT_UNKNOWN: {
    /* Never an integer as a pointer: only an object holding one. */
    Automation *object = js_automation_of(vm, value);
    // A wrapper's IDispatch is preferred over its bare interface.
    IUnknown *unknown = object ? object->dispatch ? object->dispatch : object->unknown : nullptr;
    if (!unknown)
      return 0;
    unknown->AddRef();
    V_VT(variant) = VT_UNKNOWN;
    V_UNKNOWN(variant) = unknown;
    return 1;
  }
  case VT_BOOL: {
    int32_t kind = js_value_kind(value);
    uint32_t length = 0;
    if (kind == JS_KIND_STRING)
      js_value_bytes(value, &length);
    // Truth follows the value: a boolean itself, a nonzero integer or float, a nonempty string;
    // other kinds are true only when they are an array or of an object kind.
    int truth = kind == JS_KIND_BOOLEAN   ? js_value_boolean(value)
                : kind == JS_KIND_INTEGER ? js_value_integer(value) != 0
                : kind == JS_KIND_FLOAT   ? js_value_float(value) != 0
                : kind == JS_KIND_STRING  ? length != 0
                : kind == JS_KIND_ARRAY || kind >= JS_KIND_OBJECT;
    V_VT(variant) = VT_BOOL;
    V_BOOL(variant) = truth ? VARIANT_TRUE : VARIANT_FALSE;
    return 1;
  }
  case VT_VARIANT: return to_variant(vm, cache, value, variant);
  default: return 0;
  }
}

/* One argument: by value, or through `storage` by reference. */
static void prepare_argument(JsVM *vm, AutomationCache *cache, const JsValue *value,
                             VARTYPE type, VARIANT *argument, VARIANT *storage)
{
  // By-reference parameters point into storage, which lives until call clears it after Invoke.
  if (type & VT_BYREF) {
    VARTYPE target = (VARTYPE)(type & ~VT_BYREF);
    if (target == VT_VARIANT) {
      to_variant(vm, cache, value, storage);
      V_VT(argument) = VT_BYREF | VT_VARIANT;
      V_VARIANTREF(argument) = storage;
      return;
    }
    // A typed value is built in storage, and the argument points at its payload; the payload union
    // starts at the same address for every type, so &V_UI1 serves all of them.
    if (to_declared(vm, cache, value, target, storage)) {
      V_VT(argument) = type;
      V_BYREF(argument) = &V_UI1(storage);
      return;
    }
  } else if (to_declared(vm, cache, value, type, argument)) {
    return;
  }
  // When no declared conversion applies, even a by-reference parameter is passed by value through
  // the generic conversion.
  to_variant(vm, cache, value, argument);
}

/* Variants to script values. */

static void from_variant(JsVM *vm, AutomationCache *cache, VARIANT *variant, JsValue *value);

static void array_from_variant(JsVM *vm, AutomationCache *cache, SAFEARRAY *array,
                               JsValue *value)
{
  LONG lower, upper;
  VARTYPE type;
  // Only one-dimensional arrays convert; anything else gives undefined.
  if (!array || SafeArrayGetDim(array) != 1 || FAILED(SafeArrayGetLBound(array, 1, &lower)) ||
      FAILED(SafeArrayGetUBound(array, 1, &upper)) || FAILED(SafeArrayGetVartype(array, &type))) {
    js_set_undefined(value);
    return;
  }
  // The lower bound is honoured: bounds 1 to 3 give length 3, element 1 going to script index 0.
  uint32_t length = upper >= lower ? (uint32_t)(upper - lower + 1) : 0;
  js_automation_make_array(vm, value, length);
  /* Elements are read into a variant of the element type; a type whose
   * element does not fit a variant's payload stays undefined. */
  int fits = type == VT_VARIANT || (SafeArrayGetElemsize(array) <= sizeof(LONGLONG) &&
                                    type != VT_RECORD && type != VT_DECIMAL);
  for (uint32_t i = 0; i < length && fits; ++i) {
    LONG index = lower + (LONG)i;
    VARIANT element;
    VariantInit(&element);
    HRESULT code;
    if (type == VT_VARIANT) {
      code = SafeArrayGetElement(array, &index, &element);
    } else {
      // A non-variant element is copied into the payload and then tagged with the array's type;
      // the copy owns its strings and interfaces, so VariantClear frees them.
      code = SafeArrayGetElement(array, &index, &V_UI1(&element));
      if (SUCCEEDED(code))
        V_VT(&element) = type;
    }
    JsValueStorage item;
    js_set_undefined(js_value_in(&item));
    if (SUCCEEDED(code))
      from_variant(vm, cache, &element, js_value_in(&item));
    js_automation_array_put(vm, value, js_value_in(&item), i);
    VariantClear(&element);
  }
}

/* Takes over the variant's contents (the caller clears it afterwards). */
static void from_variant(JsVM *vm, AutomationCache *cache, VARIANT *variant, JsValue *value)
{
  // The result starts undefined, which is what null interfaces and failed wraps leave.
  VARTYPE type = V_VT(variant);
  js_set_undefined(value);
  // A by-reference array is read through its pointer.
  if (type & VT_ARRAY) {
    array_from_variant(vm, cache, type & VT_BYREF ? *V_ARRAYREF(variant) : V_ARRAY(variant), value);
    return;
  }
  switch (type) {
  case VT_DISPATCH:
    if (V_DISPATCH(variant)) {
      // wrap takes over a reference, and the caller clears the variant after, so one is added
      // here.
      V_DISPATCH(variant)->AddRef();
      if (Automation *object = wrap(vm, cache, V_DISPATCH(variant), nullptr))
        js_automation_bind(vm, value, object);
    }
    return;
  case VT_UNKNOWN: {
    IUnknown *unknown = V_UNKNOWN(variant);
    if (!unknown)
      return;
    IDispatch *dispatch = nullptr;
    // A successful query gives its own reference for wrap; otherwise the bare interface gets an
    // added one.
    if (FAILED(unknown->QueryInterface(IID_IDispatch, (void **)&dispatch)))
      unknown->AddRef();
    Automation *object = dispatch ? wrap(vm, cache, dispatch, nullptr)
                                  : wrap(vm, cache, nullptr, unknown);
    if (object)
      js_automation_bind(vm, value, object);
    return;
  }
  default: js_variant_to_value(vm, variant, value); return;
  }
}

/* Invocation. */

static Member *member_named(Automation *object, const char *name)
{
  // The name is converted with its terminator, which the returned count includes and the lookup
  // drops; an empty name, or one too long for 256 wide characters, finds nothing.
  WCHAR wide[256];
  int length = MultiByteToWideChar(CP_ACP, 0, name, -1, wide, 256);
  return length > 1 ? find_member(object->type, wide, (UINT)length - 1) : nullptr;
}

/* Calls one access with the arguments of an argument vector (null: none)
 * and leaves the result variant in *result. */
static HRESULT call(JsVM *vm, Automation *object, const MemberAccess *access, JsValue *args,
                    VARIANT *result)
{
  // args is an argument vector whose entry 0 gives the count and whose entries from 1 are the
  // arguments.
  uint16_t count = access->param_count;
  int32_t given = args ? js_automation_argument_count(args) : 0;
  VARIANT *arguments = nullptr, *storage = nullptr;
  if (count) {
    // One zeroed block holds count arguments and then count storage variants, all VT_EMPTY.
    arguments = (VARIANT *)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, 2 * count * sizeof(VARIANT));
    if (!arguments)
      return E_OUTOFMEMORY;
    storage = arguments + count;
  }
  for (uint16_t i = 0; i < count; ++i) {
    // DISPPARAMS lists arguments last first: with three parameters, the first goes in slot 2.
    VARIANT *argument = &arguments[count - 1 - i];
    // Parameters the script does not give are marked as omitted optional arguments.
    V_VT(argument) = VT_ERROR;
    V_ERROR(argument) = DISP_E_PARAMNOTFOUND;
    if ((int32_t)i < given)
      prepare_argument(vm, object->cache, js_automation_argument(args, i + 1), access->params[i],
                       argument, &storage[i]);
  }
  // A property put names its value argument with DISPID_PROPERTYPUT.
  DISPID put = DISPID_PROPERTYPUT;
  int writes = access->kind == INVOKE_PROPERTYPUT || access->kind == INVOKE_PROPERTYPUTREF;
  DISPPARAMS parameters = {arguments, writes ? &put : nullptr, count, writes ? 1u : 0u};
  EXCEPINFO exception = {};
  UINT error_index = 0;
  VariantInit(result);
  HRESULT code = object->dispatch->Invoke(access->id, IID_NULL, 0, (WORD)access->kind, &parameters,
                                          access->result != VT_EMPTY ? result : nullptr,
                                          &exception, &error_index);
  // Clearing storage as well releases what by-reference arguments pointed to.
  for (uint16_t i = 0; i < count; ++i) {
    VariantClear(&arguments[i]);
    VariantClear(&storage[i]);
  }
  HeapFree(GetProcessHeap(), 0, arguments);
  /* "Exception occurred" says nothing: the exception's own code says what
   * went wrong. */
  if (code == DISP_E_EXCEPTION) {
    if (exception.pfnDeferredFillIn)
      exception.pfnDeferredFillIn(&exception);
    if (FAILED(exception.scode))
      code = exception.scode;
  }
  SysFreeString(exception.bstrSource);
  SysFreeString(exception.bstrDescription);
  SysFreeString(exception.bstrHelpFile);
  // On failure the result is emptied; on success it is coerced to the declared type unless that is
  // VT_EMPTY or VT_VARIANT or already matches, and a failed coercion is not checked.
  if (FAILED(code))
    VariantClear(result);
  else if (access->result != VT_EMPTY && access->result != VT_VARIANT &&
           access->result != V_VT(result))
    VariantChangeType(result, result, 0, access->result);
  return code;
}

int js_automation_invoke(JsVM *vm, Automation *object, const char *name, int access,
                         JsValue *args, JsValue *result)
{
  // Returns 0 when there is no member or access to use; otherwise 1, even after a reported
  // failure.
  Member *member = object->dispatch ? member_named(object, name) : nullptr;
  const MemberAccess *chosen = member ? access == AUTOMATION_PUT ? &member->write : &member->read
                                      : nullptr;
  if (!chosen || !chosen->present)
    return 0;
  /* A write passes its one value; a read passes none. */
  JsValueStorage vector[2];
  // Gets and puts pass a made-up vector: entry 0 is the count, 0 or 1, and entry 1 a bitwise copy
  // of the single value args points to.
  if (access != AUTOMATION_CALL) {
    js_set_integer(js_value_in(&vector[0]), access == AUTOMATION_PUT);
    if (access == AUTOMATION_PUT)
      memcpy(&vector[1], args, sizeof vector[1]);
    args = js_value_in(&vector[0]);
  }
  MemberAccess put = *chosen;
  // For a put, only the last declared parameter's type is used and only the value is passed; for
  // example, a put declared as (I4 index, BSTR value) is called with the BSTR value alone.
  if (access == AUTOMATION_PUT && put.param_count) {
    /* The written value is the last declared parameter. */
    put.params += put.param_count - 1;
    put.param_count = 1;
  }
  VARIANT variant;
  HRESULT code = call(vm, object, &put, args, &variant);
  js_set_undefined(result);
  if (FAILED(code)) {
    fail(vm, code);
    return 1;
  }
  from_variant(vm, object->cache, &variant, result);
  VariantClear(&variant);
  /* An indexed collection property read with one index gives the element. */
  Automation *collection = js_automation_of(vm, result);
  // A parameterless property get called with one integer argument that returns an object with a
  // readable Item calls Item with the same arguments, so obj.Cells(3) reads Cells and then Item(3)
  // as the result.
  if (access == AUTOMATION_CALL && chosen->kind == INVOKE_PROPERTYGET && !chosen->param_count &&
      js_automation_argument_count(args) == 1 &&
      js_value_kind(js_automation_argument(args, 1)) == JS_KIND_INTEGER && collection &&
      collection->dispatch) {
    Member *item = member_named(collection, "Item");
    if (item && item->read.present)
      js_automation_invoke(vm, collection, "Item", AUTOMATION_CALL, args, result);
  }
  return 1;
}

int js_automation_type_info_count(JsVM *vm, Automation *object, int32_t *count)
{
  UINT number = 0;
  // A bare interface reports E_NOINTERFACE.
  HRESULT code = object->dispatch ? object->dispatch->GetTypeInfoCount(&number) : E_NOINTERFACE;
  if (FAILED(code)) {
    fail(vm, code);
    return 0;
  }
  *count = (int32_t)number;
  return 1;
}

int js_automation_register_server(JsVM *vm, const char *path, uint32_t length, int install)
{
  BSTR name = wide_text(path, length);
  WCHAR full[MAX_PATH];
  // A path with an embedded zero byte, an empty one, or one whose full form does not fit MAX_PATH
  // is refused.
  DWORD size = name && SysStringLen(name) && !memchr(path, 0, length)
                 ? GetFullPathNameW(name, MAX_PATH, full, nullptr) : 0;
  SysFreeString(name);
  if (!size || size >= MAX_PATH) {
    fail(vm, E_INVALIDARG);
    return 0;
  }
  /* A full path: the library search order is never consulted. */
  HMODULE library = LoadLibraryExW(full, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!library) {
    fail(vm, HRESULT_FROM_WIN32(GetLastError()));
    return 0;
  }
  typedef HRESULT(STDAPICALLTYPE * Entry)(void);
  // The exported registration or unregistration entry point is called with the library loaded for
  // that call only.
  Entry entry = (Entry)(void *)GetProcAddress(library,
                                               install ? "DllRegisterServer" : "DllUnregisterServer");
  HRESULT code = entry ? entry() : HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
  FreeLibrary(library);
  if (FAILED(code))
    fail(vm, code);
  // Only S_OK counts as success; another success code returns 0 without reporting an error.
  return code == S_OK;
}

/* Enumerators. */

IEnumVARIANT *js_enumerator_open(JsVM *vm, Automation *collection, int32_t *count)
{
  // Both _NewEnum and Count must be readable; otherwise null is returned without an error.
  Member *enumerate = collection->dispatch ? member_named(collection, "_NewEnum") : nullptr;
  Member *counter = collection->dispatch ? member_named(collection, "Count") : nullptr;
  if (!enumerate || !counter || !enumerate->read.present || !counter->read.present)
    return nullptr;
  VARIANT variant;
  HRESULT code = call(vm, collection, &enumerate->read, nullptr, &variant);
  IEnumVARIANT *enumerator = nullptr;
  if (SUCCEEDED(code)) {
    // The enumerator may come as either interface and is queried for IEnumVARIANT.
    IUnknown *unknown = V_VT(&variant) == VT_UNKNOWN || V_VT(&variant) == VT_DISPATCH
                          ? V_UNKNOWN(&variant) : nullptr;
    code = unknown ? unknown->QueryInterface(IID_IEnumVARIANT, (void **)&enumerator)
                   : DISP_E_TYPEMISMATCH;
  }
  VariantClear(&variant);
  if (SUCCEEDED(code)) {
    // Count is coerced to a 4-byte integer into *count.
    code = call(vm, collection, &counter->read, nullptr, &variant);
    if (SUCCEEDED(code))
      code = VariantChangeType(&variant, &variant, 0, VT_I4);
    if (SUCCEEDED(code))
      *count = V_I4(&variant);
    VariantClear(&variant);
  }
  // On failure, any enumerator obtained is released and the error reported.
  if (FAILED(code)) {
    if (enumerator)
      enumerator->Release();
    fail(vm, code);
    return nullptr;
  }
  return enumerator;
}

AutomationCache *js_automation_cache_of(const Automation *object)
{
  return object->cache;
}

int js_enumerator_next(JsVM *vm, AutomationCache *cache, IEnumVARIANT *enumerator, JsValue *item)
{
  VARIANT variant;
  VariantInit(&variant);
  ULONG fetched = 0;
  js_set_undefined(item);
  // Returns 0 at the end, when Next gives S_FALSE, or on any other result than one item fetched.
  if (enumerator->Next(1, &variant, &fetched) != S_OK || fetched != 1)
    return 0;
  from_variant(vm, cache, &variant, item);
  VariantClear(&variant);
  return 1;
}

int js_enumerator_reset(IEnumVARIANT *enumerator)
{
  return SUCCEEDED(enumerator->Reset());
}

void js_enumerator_release(IEnumVARIANT *enumerator)
{
  enumerator->Release();
}

/* Event delivery and property notification. */

HRESULT STDMETHODCALLTYPE EventSink::Invoke(DISPID id, REFIID, LCID, WORD,
                                            DISPPARAMS *parameters, VARIANT *result, EXCEPINFO *,
                                            UINT *)
{
  // Always answers S_OK: unbound DISPIDs and a disconnected sink are ignored.
  if (result)
    VariantInit(result);
  Handler *handler = vm ? find(id) : nullptr;
  if (!handler)
    return S_OK;
  UINT count = parameters ? parameters->cArgs : 0;
  // Entry 0 holds the count and entries 1 to count the arguments in declaration order.
  JsValueStorage *vector = (JsValueStorage *)HeapAlloc(GetProcessHeap(), 0,
                                                       (count + 1) * sizeof(JsValueStorage));
  if (!vector)
    return S_OK;
  // The added reference and the local vm copy keep the sink and the machine usable if the handler
  // releases the object, which clears vm and frees the handlers during the call.
  AddRef();
  JsVM *machine = vm;
  js_set_integer(js_value_in(&vector[0]), (int32_t)count);
  for (UINT i = 0; i < count; ++i) {
    VARIANT copy;
    VariantInit(&copy);
    VARIANT *argument = &parameters->rgvarg[count - 1 - i];
    // By-reference arguments are copied through their pointers, except arrays and by-reference I4
    // and BOOL, which are copied as they are.
    if (V_VT(argument) & VT_BYREF && !(V_VT(argument) & VT_ARRAY) &&
        V_VT(argument) != (VT_BYREF | VT_I4) && V_VT(argument) != (VT_BYREF | VT_BOOL))
      VariantCopyInd(&copy, argument);
    else
      VariantCopy(&copy, argument);
    from_variant(machine, cache, &copy, js_value_in(&vector[i + 1]));
    VariantClear(&copy);
  }
  JsValueStorage function;
  // The function is copied out of the handler node, which is freed if the object is released
  // during the call; the handler's answer is not used.
  memcpy(&function, &handler->function, sizeof function);
  int answer;
  js_automation_call_handler(machine, js_value_in(&function), js_value_in(&vector[0]),
                             &answer);
  HeapFree(GetProcessHeap(), 0, vector);
  Release();
  return S_OK;
}

/* The name of a member of the owner's type by its DISPID (undefined when
 * the cache has none). */
static void name_of(JsVM *vm, const Automation *owner, DISPID id, JsValue *name)
{
  // Scans every chain for a get or put with the DISPID; the name is read through a variant that
  // borrows the member's BSTR and is not cleared.
  js_set_undefined(name);
  if (!owner || !owner->type)
    return;
  for (Member *const &head : owner->type->chains)
    for (Member *member = head; member; member = member->next)
      if ((member->read.present && member->read.id == id) ||
          (member->write.present && member->write.id == id)) {
        VARIANT text;
        V_VT(&text) = VT_BSTR;
        V_BSTR(&text) = member->name;
        js_variant_to_value(vm, &text, name);
        return;
      }
}

/* Calls a notification callback with the property's name; *answer is its
 * verdict (1 without a callback). */
static void notify(NotifySink *sink, JsValueStorage *callback, DISPID id, int *answer)
{
  *answer = 1;
  // A disconnected sink calls nothing, and the answer stays 1.
  if (!sink->vm)
    return;
  sink->AddRef();
  JsValueStorage vector[2], function;
  // The callback gets one argument: the property's name, or undefined when unknown.
  js_set_integer(js_value_in(&vector[0]), 1);
  name_of(sink->vm, sink->owner, id, js_value_in(&vector[1]));
  memcpy(&function, callback, sizeof function);
  js_automation_call_handler(sink->vm, js_value_in(&function), js_value_in(&vector[0]), answer);
  sink->Release();
}

HRESULT STDMETHODCALLTYPE NotifySink::OnChanged(DISPID id)
{
  int answer;
  notify(this, &changed, id, &answer);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE NotifySink::OnRequestEdit(DISPID id)
{
  int answer;
  notify(this, &will_change, id, &answer);
  // A zero answer refuses the edit with S_FALSE; OnChanged always returns S_OK.
  return answer ? S_OK : S_FALSE;
}

int js_automation_bind_event(Automation *object, const char *name, const JsValue *handler)
{
  // Returns 0 without a sink or when no source interface has the name; binding the same DISPID
  // again replaces its function.
  EventSink *sink = object->events;
  if (!sink)
    return 0;
  TypeRecord *type = object->type;
  for (uint32_t i = 0; i < type->source_count; ++i) {
    // The object's type is swapped for a source record so member_named searches it, and restored
    // before anything else; the first source with the name wins.
    object->type = type->sources[i];
    Member *member = member_named(object, name);
    object->type = type;
    if (!member || !member->read.present)
      continue;
    Handler *bound = sink->find(member->read.id);
    if (!bound) {
      bound = (Handler *)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(Handler));
      if (!bound)
        return 1;
      // Events are matched by the read access's DISPID.
      bound->id = member->read.id;
      uint32_t chain = (ULONG)bound->id % HANDLER_CHAINS;
      bound->next = sink->handlers[chain];
      sink->handlers[chain] = bound;
    }
    memcpy(&bound->function, handler, sizeof bound->function);
    return 1;
  }
  return 0;
}

int js_automation_notifying(const Automation *object)
{
  return object->notify != nullptr;
}

void js_automation_set_notify(JsVM *vm, Automation *object, int on)
{
  // Turning notification off disconnects the sink; turning it on again while on, or on a bare
  // interface, does nothing.
  if (!on) {
    if (object->notify)
      disconnect_notify(object->notify);
    object->notify = nullptr;
    return;
  }
  if (object->notify || !object->dispatch)
    return;
  IConnectionPointContainer *container;
  HRESULT code = object->dispatch->QueryInterface(IID_IConnectionPointContainer,
                                                  (void **)&container);
  IConnectionPoint *point = nullptr;
  if (SUCCEEDED(code)) {
    code = container->FindConnectionPoint(IID_IPropertyNotifySink, &point);
    container->Release();
  }
  // The sink is made only when the point was found; without a sink, E_OUTOFMEMORY is reported.
  NotifySink *sink = SUCCEEDED(code) ? new (std::nothrow) NotifySink(vm, object) : nullptr;
  if (sink && SUCCEEDED(code = point->Advise(sink, &sink->cookie))) {
    sink->point = point;
    object->notify = sink;
    return;
  }
  if (sink)
    sink->Release();
  if (point)
    point->Release();
  fail(vm, FAILED(code) ? code : E_OUTOFMEMORY);
}

int js_automation_set_notify_callback(Automation *object, int will_change, const JsValue *callback)
{
  if (!object->notify)
    return 0;
  // The callback is stored bitwise; without notification on, 0 is returned and nothing stored.
  memcpy(will_change ? &object->notify->will_change : &object->notify->changed, callback,
         sizeof(JsValueStorage));
  return 1;
}

void js_automation_mark(Automation *object, void (*mark)(const JsValue *value))
{
  // Reports each stored handler and both notification callbacks to the collector, keeping them
  // alive as long as the object.
  if (EventSink *sink = object->events)
    for (Handler *head : sink->handlers)
      for (Handler *handler = head; handler; handler = handler->next)
        mark(js_value_in(&handler->function));
  if (NotifySink *sink = object->notify) {
    mark(js_value_in(&sink->changed));
    mark(js_value_in(&sink->will_change));
  }
}

void js_automation_variant_value(JsVM *vm, AutomationCache *cache, VARIANT *variant,
                                 JsValue *value)
{
  // Converts a variant to a script value; the caller still clears the variant.
  from_variant(vm, cache, variant, value);
}

int js_automation_value_variant(JsVM *vm, AutomationCache *cache, const JsValue *value,
                                VARIANT *variant)
{
  // Converts a script value by the generic rules, clearing the initialised variant first.
  return to_variant(vm, cache, value, variant);
}
