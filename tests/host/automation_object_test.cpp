// The bridge against an automation object of our own, for what wine's
// objects cannot show: array bounds, optional and by-reference parameters,
// currency, dates, a returned enumerator, events with arguments and property
// notification with a veto, and references all given back. The object's
// type information is built in memory; its class object is registered for
// this process, and scripts create it by its CLSID. An OLE source: scripts
// run through tests/host/automation_support.cpp.
#include <gtest/gtest.h>
#include <windows.h>
#include <oleauto.h>
#include <ocidl.h>
#include <olectl.h>

#include <string>

#include "host/com_object.h"
#include "tests/host/automation_support.h"

namespace {

// {6F3C2A10-8D4B-4E21-9B7A-1C2D3E4F5A61} and the following ids.
const GUID kLibrary = {0x6F3C2A10, 0x8D4B, 0x4E21, {0x9B, 0x7A, 0x1C, 0x2D, 0x3E, 0x4F, 0x5A, 0x61}};
const GUID kInterface = {0x6F3C2A10, 0x8D4B, 0x4E21, {0x9B, 0x7A, 0x1C, 0x2D, 0x3E, 0x4F, 0x5A, 0x62}};
const GUID kEvents = {0x6F3C2A10, 0x8D4B, 0x4E21, {0x9B, 0x7A, 0x1C, 0x2D, 0x3E, 0x4F, 0x5A, 0x63}};
const GUID kClass = {0x6F3C2A10, 0x8D4B, 0x4E21, {0x9B, 0x7A, 0x1C, 0x2D, 0x3E, 0x4F, 0x5A, 0x64}};
// This must stay the text form of kClass: SetUp registers the factory under kClass, and scripts
// create the object by this text.
const char kClassText[] = "{6F3C2A10-8D4B-4E21-9B7A-1C2D3E4F5A64}";
// Objects whose type information has no GUID: one with every member, one
// with Count alone.
const GUID kWholeClass = {0x6F3C2A10, 0x8D4B, 0x4E21, {0x9B, 0x7A, 0x1C, 0x2D, 0x3E, 0x4F, 0x5A, 0x65}};
const GUID kCountClass = {0x6F3C2A10, 0x8D4B, 0x4E21, {0x9B, 0x7A, 0x1C, 0x2D, 0x3E, 0x4F, 0x5A, 0x66}};

// Dispatch ids of the object's members, BOUNDS = 1 up to ITEM = 12, used by kMembers and by
// Invoke's switch. PING is the only member of the event interface, numbered there on its own, so
// it shares 1 with BOUNDS.
enum Member {
  BOUNDS = 1, OPTIONAL_PARAMETER, TWICE, MONEY, DAY_TWO, KIND, LEVEL, FIRE, COUNT, SAME, SELF, ITEM,
  PING = 1
};

// Each Live member adds one while its object exists; the last test expects 0 once scripts let go
// of everything.
LONG live;  // objects of this file alive: the test object, its points, enumerators

struct Parameter {
  VARTYPE type;
  USHORT flags;
};

struct Description {
  const wchar_t *name;
  MEMBERID id;
  INVOKEKIND kind;
  VARTYPE result;
  std::initializer_list<Parameter> parameters;
};

// The position in this table becomes the function index in describe. Level appears twice with one
// id, as its get and its put, and Twice's VT_PTR parameter points to VT_I4, which is how a
// by-reference parameter is declared.
const Description kMembers[] = {
  {L"Bounds", BOUNDS, INVOKE_FUNC, VT_VARIANT, {}},
  {L"Optional", OPTIONAL_PARAMETER, INVOKE_FUNC, VT_BSTR,
   {{VT_I4, PARAMFLAG_FIN}, {VT_VARIANT, PARAMFLAG_FIN | PARAMFLAG_FOPT}}},
  {L"Twice", TWICE, INVOKE_FUNC, VT_I4, {{VT_PTR, PARAMFLAG_FIN | PARAMFLAG_FOUT}}},
  {L"Money", MONEY, INVOKE_FUNC, VT_CY, {{VT_CY, PARAMFLAG_FIN}}},
  {L"DayTwo", DAY_TWO, INVOKE_FUNC, VT_DATE, {}},
  {L"Kind", KIND, INVOKE_FUNC, VT_BSTR, {{VT_VARIANT, PARAMFLAG_FIN}}},
  {L"Level", LEVEL, INVOKE_PROPERTYGET, VT_I4, {}},
  {L"Level", LEVEL, INVOKE_PROPERTYPUT, VT_VOID, {{VT_I4, PARAMFLAG_FIN}}},
  {L"Fire", FIRE, INVOKE_FUNC, VT_VOID, {{VT_BSTR, PARAMFLAG_FIN}, {VT_I4, PARAMFLAG_FIN}}},
  {L"_NewEnum", DISPID_NEWENUM, INVOKE_PROPERTYGET, VT_UNKNOWN, {}},
  {L"Count", COUNT, INVOKE_PROPERTYGET, VT_I4, {}},
  {L"Same", SAME, INVOKE_FUNC, VT_BOOL, {{VT_UNKNOWN, PARAMFLAG_FIN}}},
  // The object itself, as an indexed collection property.
  {L"Self", SELF, INVOKE_PROPERTYGET, VT_DISPATCH, {}},
  // 100 times the index.
  {L"Item", ITEM, INVOKE_FUNC, VT_I4, {{VT_I4, PARAMFLAG_FIN}}},
};

// Adds one dispatch member at index, then names it. Optional parameters are marked by
// PARAMFLAG_FOPT alone, so cParamsOpt stays 0. A function with count parameters gets count + 1
// names (Fire: Fire, a, b), while a property put gets only its own, since the put's value
// parameter takes no name. If AddFuncDesc fails, its code is returned without naming.
HRESULT describe(ICreateTypeInfo *info, const Description &member, UINT index)
{
  ELEMDESC parameters[4] = {};
  TYPEDESC pointed = {};
  pointed.vt = VT_I4;
  UINT count = 0;
  for (const Parameter &parameter : member.parameters) {
    parameters[count].tdesc.vt = parameter.type;
    if (parameter.type == VT_PTR)
      parameters[count].tdesc.lptdesc = &pointed;
    parameters[count++].paramdesc.wParamFlags = parameter.flags;
  }
  FUNCDESC function = {};
  function.memid = member.id;
  function.funckind = FUNC_DISPATCH;
  function.invkind = member.kind;
  function.callconv = CC_STDCALL;
  function.cParams = (SHORT)count;
  function.cParamsOpt = 0;
  function.lprgelemdescParam = parameters;
  function.elemdescFunc.tdesc.vt = member.result;
  HRESULT code = info->AddFuncDesc(index, &function);
  LPOLESTR names[5] = {const_cast<LPOLESTR>(member.name), const_cast<LPOLESTR>(L"a"),
                       const_cast<LPOLESTR>(L"b")};
  UINT named = member.kind == INVOKE_PROPERTYPUT ? 1 : count + 1;
  return SUCCEEDED(code) ? info->SetFuncAndParamNames(index, names, named) : code;
}

// The library: the dispatch interface, the event interface and the class.
struct Types {
  ITypeInfo *interface_info = nullptr;
  ITypeInfo *coclass = nullptr;
  ITypeInfo *whole_unnamed = nullptr; /* GUID zero */
  ITypeInfo *count_unnamed = nullptr; /* GUID zero, Count alone */

  HRESULT build()
  {
    ITypeLib *standard;
    // Each dispatch interface here derives from IDispatch as stdole2.tlb describes it; the library
    // is released once that type is taken.
    HRESULT code = LoadTypeLib(L"stdole2.tlb", &standard);
    if (FAILED(code))
      return code;
    ITypeInfo *dispatch_base;
    code = standard->GetTypeInfoOfGuid(IID_IDispatch, &dispatch_base);
    standard->Release();
    if (FAILED(code))
      return code;
    ICreateTypeLib2 *library;
    code = CreateTypeLib2(sizeof(void *) == 8 ? SYS_WIN64 : SYS_WIN32, L"test.tlb", &library);
    if (SUCCEEDED(code))
      code = library->SetGuid(kLibrary);
    // Each later step runs only if every earlier one succeeded, and build returns the first
    // failing code; events is kept only until it is added to the coclass.
    ITypeInfo *events = nullptr;
    if (SUCCEEDED(code))
      code = make(library, dispatch_base, L"ITestObject", kInterface, &interface_info, true);
    if (SUCCEEDED(code))
      code = make(library, dispatch_base, L"DTestEvents", kEvents, &events, false);
    if (SUCCEEDED(code))
      code = make(library, dispatch_base, L"IWhole", GUID_NULL, &whole_unnamed, true);
    if (SUCCEEDED(code))
      code = make(library, dispatch_base, L"ICount", GUID_NULL, &count_unnamed, false);
    ICreateTypeInfo *info = nullptr;
    HREFTYPE first, second;
    if (SUCCEEDED(code))
      code = library->CreateTypeInfo(const_cast<LPOLESTR>(L"TestObject"), TKIND_COCLASS, &info);
    if (SUCCEEDED(code)) code = info->SetGuid(kClass);
    if (SUCCEEDED(code)) code = info->AddRefTypeInfo(interface_info, &first);
    // Impl type 0, ITestObject, is the default interface; impl type 1 is flagged default source,
    // the standard way a coclass names its outgoing interface, here DTestEvents.
    if (SUCCEEDED(code)) code = info->AddImplType(0, first);
    if (SUCCEEDED(code)) code = info->SetImplTypeFlags(0, IMPLTYPEFLAG_FDEFAULT);
    if (SUCCEEDED(code)) code = info->AddRefTypeInfo(events, &second);
    if (SUCCEEDED(code)) code = info->AddImplType(1, second);
    if (SUCCEEDED(code))
      code = info->SetImplTypeFlags(1, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE);
    if (SUCCEEDED(code)) code = info->LayOut();
    if (SUCCEEDED(code)) code = info->QueryInterface(IID_ITypeInfo, (void **)&coclass);
    if (info) info->Release();
    if (events) events->Release();
    library->Release();
    dispatch_base->Release();
    return code;
  }

  // Creates one TKIND_DISPATCH type deriving from base, sets its GUID unless id is GUID_NULL, and
  // picks its members: all of kMembers when members is true (ITestObject, IWhole), Count alone
  // when members is false and the GUID is null (ICount), otherwise the Ping event (DTestEvents).
  // On success *out holds a reference of its own.
  static HRESULT make(ICreateTypeLib2 *library, ITypeInfo *base, const wchar_t *name,
                      const GUID &id, ITypeInfo **out, bool members)
  {
    ICreateTypeInfo *info;
    HRESULT code = library->CreateTypeInfo(const_cast<LPOLESTR>(name), TKIND_DISPATCH, &info);
    if (FAILED(code))
      return code;
    HREFTYPE reference;
    code = IsEqualGUID(id, GUID_NULL) ? S_OK : info->SetGuid(id);
    if (SUCCEEDED(code)) code = info->AddRefTypeInfo(base, &reference);
    if (SUCCEEDED(code)) code = info->AddImplType(0, reference);
    UINT index = 0;
    if (members) {
      for (const Description &member : kMembers)
        if (SUCCEEDED(code))
          code = describe(info, member, index++);
    } else if (SUCCEEDED(code) && IsEqualGUID(id, GUID_NULL)) {
      code = describe(info, {L"Count", COUNT, INVOKE_PROPERTYGET, VT_I4, {}}, 0);
    } else if (SUCCEEDED(code)) {
      code = describe(info, {L"Ping", PING, INVOKE_FUNC, VT_VOID,
                             {{VT_BSTR, PARAMFLAG_FIN}, {VT_I4, PARAMFLAG_FIN}}}, 0);
    }
    if (SUCCEEDED(code)) code = info->LayOut();
    if (SUCCEEDED(code)) code = info->QueryInterface(IID_ITypeInfo, (void **)out);
    info->Release();
    return code;
  }

  // Releases each reference build stored; fields a failed build left null are skipped.
  ~Types()
  {
    for (ITypeInfo *info : {interface_info, coclass, whole_unnamed, count_unnamed})
      if (info)
        info->Release();
  }
};

// Built in SetUp and deleted in TearDown; the factories and every TestObject read it, so objects
// must be gone before it is deleted.
Types *types;

// Counts the objects of this file alive.
struct Live {
  Live() { InterlockedIncrement(&live); }
  ~Live() { InterlockedDecrement(&live); }
};

// Four elements: 10, 20, 30, 40.
struct Enumeration : Counted<IEnumVARIANT> {
  Live alive;
  ULONG position = 0;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override
  {
    *out = IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IEnumVARIANT) ? this : nullptr;
    if (!*out)
      return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Next(ULONG count, VARIANT *items, ULONG *fetched) override
  {
    ULONG given = 0;
    for (; given < count && position < 4; ++given, ++position) {
      V_VT(&items[given]) = VT_I4;
      V_I4(&items[given]) = 10 * (LONG)(position + 1);
    }
    if (fetched)
      *fetched = given;
    return given == count ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Skip(ULONG count) override
  {
    position += count;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Reset() override
  {
    position = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Clone(IEnumVARIANT **) override { return E_NOTIMPL; }
};

// One connection at a time.
struct Point : Counted<IConnectionPoint> {
  Live alive;
  IConnectionPointContainer *owner;
  IID iid;
  IUnknown *sink = nullptr;
  Point(IConnectionPointContainer *container, const IID &id) : owner(container), iid(id) {}
  ~Point() override
  {
    if (sink)
      sink->Release();
  }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void **out) override
  {
    *out = IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IConnectionPoint) ? this : nullptr;
    if (!*out)
      return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID *out) override
  {
    *out = iid;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetConnectionPointContainer(IConnectionPointContainer **out) override
  {
    owner->AddRef();
    *out = owner;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Advise(IUnknown *unknown, DWORD *cookie) override
  {
    if (sink)
      return CONNECT_E_ADVISELIMIT;
    // The sink is stored as the point's iid interface, so Invoke can call events and notify sinks
    // as that interface directly; a failed query leaves sink null under COM rules, so the point
    // stays free.
    if (FAILED(unknown->QueryInterface(iid, (void **)&sink)))
      return CONNECT_E_CANNOTCONNECT;
    *cookie = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Unadvise(DWORD cookie) override
  {
    if (cookie != 1 || !sink)
      return CONNECT_E_NOCONNECTION;
    sink->Release();
    sink = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections **) override { return E_NOTIMPL; }
};

// Members are served only by Invoke's switch on the Member ids, and names come only from the type
// information GetTypeInfo hands out, since GetIDsOfNames is not implemented. It owns two
// connection points, for DTestEvents and IPropertyNotifySink, released in its destructor;
// type_info_asks counts GetTypeInfo calls.
struct TestObject : Counted<IDispatch>, IProvideClassInfo, IConnectionPointContainer {
  Live alive;
  ITypeInfo *info;
  Point *events;
  Point *notify;
  LONG level = 0;
  int type_info_asks = 0;

  explicit TestObject(ITypeInfo *type)
      : info(type), events(new Point(this, kEvents)),
        notify(new Point(this, IID_IPropertyNotifySink)) {}
  ~TestObject() override
  {
    events->Release();
    notify->Release();
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override
  {
    // Class information is offered only by objects built with ITestObject's type; objects made
    // with the unnamed types answer E_NOINTERFACE for IProvideClassInfo.
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch))
      *out = static_cast<IDispatch *>(this);
    else if (IsEqualIID(iid, IID_IProvideClassInfo) && info == types->interface_info)
      *out = static_cast<IProvideClassInfo *>(this);
    else if (IsEqualIID(iid, IID_IConnectionPointContainer))
      *out = static_cast<IConnectionPointContainer *>(this);
    else
      *out = nullptr;
    if (!*out)
      return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  // The three bases each declare AddRef and Release; these overrides send all of them to the
  // single count of Counted<IDispatch>.
  ULONG STDMETHODCALLTYPE AddRef() override { return Counted<IDispatch>::AddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return Counted<IDispatch>::Release(); }

  HRESULT STDMETHODCALLTYPE GetClassInfo(ITypeInfo **out) override
  {
    types->coclass->AddRef();
    *out = types->coclass;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints **) override
  {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID iid, IConnectionPoint **out) override
  {
    Point *point = IsEqualIID(iid, kEvents) ? events
                   : IsEqualIID(iid, IID_IPropertyNotifySink) ? notify : nullptr;
    *out = point;
    if (!point)
      return CONNECT_E_NOCONNECTION;
    point->AddRef();
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT *count) override
  {
    *count = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo **out) override
  {
    ++type_info_asks;
    info->AddRef();
    *out = info;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override
  {
    return E_NOTIMPL;
  }

  static BSTR text(const std::wstring &value) { return SysAllocString(value.c_str()); }

  // rgvarg holds the arguments last first, so argument(i) reads index count - 1 - i: for
  // Fire('one', 1), count is 2, argument(0) is rgvarg[1], 'one', and argument(1) is rgvarg[0], 1.
  // Ids outside the switch get DISP_E_MEMBERNOTFOUND.
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS *parameters,
                                   VARIANT *result, EXCEPINFO *, UINT *) override
  {
    VARIANT *arguments = parameters->rgvarg;
    UINT count = parameters->cArgs;
    auto argument = [&](UINT i) { return &arguments[count - 1 - i]; };
    switch (id) {
    case BOUNDS: {
      // Three elements with lower bound 1 holding 10, 20, 30; the script sees length 3 and
      // "10,20,30".
      SAFEARRAYBOUND bound = {3, 1};
      SAFEARRAY *array = SafeArrayCreate(VT_I4, 1, &bound);
      for (LONG i = 1; i <= 3; ++i) {
        LONG value = 10 * i;
        SafeArrayPutElement(array, &i, &value);
      }
      V_VT(result) = VT_ARRAY | VT_I4;
      V_ARRAY(result) = array;
      return S_OK;
    }
    case OPTIONAL_PARAMETER: {
      // Answers the VARTYPE number of the second argument. The test expects an omitted one as 10,
      // VT_ERROR, with DISP_E_PARAMNOTFOUND, so t.Optional(1) gives "10 missing"; 'x' gives 8, and
      // in t.Optional(1, 2, 3, 4) argument(1) is the script's second argument 2, giving 3.
      VARIANT *second = argument(1);
      std::wstring shown = std::to_wstring(V_VT(second));
      if (V_VT(second) == VT_ERROR)
        shown += V_ERROR(second) == DISP_E_PARAMNOTFOUND ? L" missing" : L" error";
      V_VT(result) = VT_BSTR;
      V_BSTR(result) = text(shown);
      return S_OK;
    }
    case TWICE:
      // Accepts only a by-reference VT_I4, doubles the value it points to and returns the new
      // value; anything else gets DISP_E_TYPEMISMATCH. In the test, n stays 4 while t.Twice(n)
      // gives 8.
      if (V_VT(argument(0)) != (VT_BYREF | VT_I4))
        return DISP_E_TYPEMISMATCH;
      *V_I4REF(argument(0)) *= 2;
      V_VT(result) = VT_I4;
      V_I4(result) = *V_I4REF(argument(0));
      return S_OK;
    case MONEY: {
      if (V_VT(argument(0)) != VT_CY)
        return DISP_E_TYPEMISMATCH;
      // Adds 1.5 in currency arithmetic: 2 gives 3.5 and 0.25 gives 1.75; the result is VarCyAdd's
      // code.
      CY half;
      VarCyFromR8(1.5, &half);
      V_VT(result) = VT_CY;
      return VarCyAdd(V_CY(argument(0)), half, &V_CY(result));
    }
    case DAY_TWO:
      V_VT(result) = VT_DATE;
      // OLE date 2.0 is midnight on 1 January 1900, day 0 being 30 December 1899, which the test
      // compares with new Date(1900, 0, 1).
      V_DATE(result) = 2.0;
      return S_OK;
    case KIND: {
      VARIANT *value = argument(0);
      // Shows the argument's VARTYPE and, for an array, its first dimension's bounds and each
      // element's VARTYPE. Worked: ['a', 'b', 'c'] gives 8204, VT_ARRAY | VT_VARIANT, then 0:2:
      // and 8,8,8 for three BSTRs; no argument gives 10 and t gives 9, VT_DISPATCH. Each element
      // copy is cleared once its type is read.
      std::wstring shown = std::to_wstring(V_VT(value));
      if (V_VT(value) & VT_ARRAY) {
        SAFEARRAY *array = V_ARRAY(value);
        LONG lower = 0, upper = 0;
        SafeArrayGetLBound(array, 1, &lower);
        SafeArrayGetUBound(array, 1, &upper);
        shown += L":" + std::to_wstring(lower) + L":" + std::to_wstring(upper) + L":";
        for (LONG i = lower; i <= upper; ++i) {
          VARIANT element;
          VariantInit(&element);
          SafeArrayGetElement(array, &i, &element);
          shown += (i > lower ? L"," : L"") + std::to_wstring(V_VT(&element));
          VariantClear(&element);
        }
      }
      V_VT(result) = VT_BSTR;
      V_BSTR(result) = text(shown);
      return S_OK;
    }
    case LEVEL:
      // A put comes with one named argument, DISPID_PROPERTYPUT. With a notify sink connected, any
      // answer but S_OK from OnRequestEdit drops the change while still returning S_OK; the sink
      // is read again afterwards, so OnChanged goes to whatever sink is connected then. In the
      // veto test allow = false leaves Level at 3 and logs only "may Level".
      if (parameters->cNamedArgs == 1 && parameters->rgdispidNamedArgs[0] == DISPID_PROPERTYPUT) {
        IPropertyNotifySink *sink = (IPropertyNotifySink *)notify->sink;
        if (sink && sink->OnRequestEdit(LEVEL) != S_OK)
          return S_OK;
        level = V_I4(argument(0));
        if ((sink = (IPropertyNotifySink *)notify->sink))
          sink->OnChanged(LEVEL);
        return S_OK;
      }
      V_VT(result) = VT_I4;
      V_I4(result) = level;
      return S_OK;
    case FIRE: {
      if (!events->sink)
        return S_OK;
      // With no event sink Fire does nothing and succeeds. The event's arguments are laid out last
      // first like rgvarg, number at 0 and text at 1; the text is the caller's string, not a copy,
      // and is not freed here. The result is the sink's own code.
      VARIANT raised[2];
      V_VT(&raised[0]) = VT_I4;
      V_I4(&raised[0]) = V_I4(argument(1));
      V_VT(&raised[1]) = VT_BSTR;
      V_BSTR(&raised[1]) = V_BSTR(argument(0));
      DISPPARAMS event = {raised, nullptr, 2, 0};
      return ((IDispatch *)events->sink)->Invoke(PING, IID_NULL, 0, DISPATCH_METHOD, &event,
                                                 nullptr, nullptr, nullptr);
    }
    case DISPID_NEWENUM:
      V_VT(result) = VT_UNKNOWN;
      V_UNKNOWN(result) = new Enumeration();
      return S_OK;
    case COUNT:
      V_VT(result) = VT_I4;
      V_I4(result) = 4;
      return S_OK;
    case SAME: {
      // Compares the argument's IUnknown pointer with this object's identity pointer, releasing
      // the reference the query added. A number is not VT_UNKNOWN and the enumeration is a
      // different object, so both give false.
      IUnknown *self = nullptr;
      QueryInterface(IID_IUnknown, (void **)&self);
      V_VT(result) = VT_BOOL;
      V_BOOL(result) = V_VT(argument(0)) == VT_UNKNOWN && V_UNKNOWN(argument(0)) == self
                         ? VARIANT_TRUE : VARIANT_FALSE;
      self->Release();
      return S_OK;
    }
    case SELF:
      V_VT(result) = VT_DISPATCH;
      return QueryInterface(IID_IDispatch, (void **)&V_DISPATCH(result));
    case ITEM:
      V_VT(result) = VT_I4;
      // Worked: t[2] gives 200, and the test expects t.Item(1.9) to give 100.
      V_I4(result) = 100 * V_I4(argument(0));
      return S_OK;
    default: return DISP_E_MEMBERNOTFOUND;
    }
  }
};

// The object most recently made by any factory, kept without a reference so tests can read its
// fields; it changes whenever a script creates another.
TestObject *last_made;

// Lives inside the fixture, so AddRef and Release count nothing. type names the Types field whose
// type information each new TestObject gets, read in CreateInstance, so types must be built by
// then; aggregation is refused.
struct Factory : IClassFactory {
  ITypeInfo *Types::*type;
  explicit Factory(ITypeInfo *Types::*which) : type(which) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override
  {
    *out = IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory) ? this : nullptr;
    return *out ? S_OK : E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown *outer, REFIID iid, void **out) override
  {
    if (outer)
      return CLASS_E_NOAGGREGATION;
    TestObject *object = new TestObject(types->*type);
    last_made = object;
    HRESULT code = object->QueryInterface(iid, out);
    object->Release();
    return code;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

class AutomationObjectTest : public ::testing::Test {
 protected:
  // Order: COM, the types, class objects for kClass, kWholeClass and kCountClass paired by index
  // with factories_, the script host, and last the script global t made from kClass, which also
  // becomes last_made.
  void SetUp() override
  {
    CoInitialize(nullptr);
    types = new Types();
    ASSERT_EQ(types->build(), S_OK);
    const GUID *classes[] = {&kClass, &kWholeClass, &kCountClass};
    for (int i = 0; i < 3; ++i)
      ASSERT_EQ(CoRegisterClassObject(*classes[i], &factories_[i], CLSCTX_INPROC_SERVER,
                                      REGCLS_MULTIPLEUSE, &cookies_[i]),
                S_OK);
    automation_test_start();
    ASSERT_EQ(automation_test_run(std::string("(t = new ActiveXObject('") + kClassText +
                                  "')) !== null"),
              "true");
  }
  void TearDown() override
  {
    // The reverse of SetUp: the script host stops first, because the objects scripts hold read
    // types in QueryInterface and GetClassInfo and must be gone before it is deleted.
    automation_test_stop();
    for (DWORD cookie : cookies_)
      CoRevokeClassObject(cookie);
    delete types;
    types = nullptr;
    CoUninitialize();
  }

  Factory factories_[3] = {Factory(&Types::interface_info), Factory(&Types::whole_unnamed),
                           Factory(&Types::count_unnamed)};
  DWORD cookies_[3] = {};
};

TEST_F(AutomationObjectTest, ParametersAndResultsConvert)
{
  const char *const cases[][2] = {
    {"t.Bounds().length + ':' + t.Bounds().join()", "3:10,20,30"},
    {"t.Optional(1)", "10 missing"},
    {"t.Optional(1, 'x')", "8"},
    {"t.Optional(1, 2, 3, 4)", "3"},
    {"(n = 4, t.Twice(n)) + ',' + n", "8,4"},
    {"t.Twice('21')", "42"},
    {"t.Money(2) + ',' + t.Money(0.25)", "3.5,1.75"},
    // values that do not convert to the declared type go by the generic
    // conversion, and the object refuses them
    {"[t.Money('x'), t.Twice({}), t.Twice(), t.Kind(true)].join()", "undefined,undefined,undefined,0"},
    {"t.DayTwo() == new Date(1900, 0, 1).getTime()", "true"},
    {"t.Kind(['a', 'b', 'c'])", "8204:0:2:8,8,8"},
    {"t.Kind([1, 2.5, [3]])", "8204:0:2:3,5,8204"},
    {"t.Kind()", "10"},
    {"t.Kind(t)", "9"},
    {"t.Same(t) + ',' + t.Same(12345) + ',' + t.Same(t._NewEnum)", "true,false,false"},
    {"t.Level = '7', t.Level", "7"},
    // indexing, and an indexed collection property read with one index
    {"t[2] + ',' + t.Item(1.9) + ',' + t.Self(3) + ',' + t.Self('x') + ',' + t.Self.Count",
     "200,100,300,[object ActiveXObject],4"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(automation_test_run(c[0]), c[1]) << c[0];
}

// The member cache is built once per type: calls ask for no type
// information again.
TEST_F(AutomationObjectTest, CallsWalkNoTypeInformation)
{
  // Both counts are read through last_made: asked comes from t, made in SetUp, while the final
  // check reads u, since creating u moves last_made. Each shows a single GetTypeInfo call, so the
  // loop's Money calls and Level puts added none.
  int asked = last_made->type_info_asks;
  EXPECT_EQ(automation_test_run("for (i = 0; i < 5; i++) t.Money(i), t.Level = i; t.Level + t.Count"),
            "8");
  EXPECT_EQ(automation_test_run(std::string("u = new ActiveXObject('") + kClassText + "'); u.Count"),
            "4");
  EXPECT_EQ(last_made->type_info_asks, 1);
  EXPECT_EQ(asked, 1);
}

// Types without a GUID are no key: each object keeps its own members.
TEST_F(AutomationObjectTest, TypesWithoutGuidKeepTheirOwnMembers)
{
  for (ITypeInfo *info : {types->whole_unnamed, types->count_unnamed}) {
    TYPEATTR *attributes;
    ASSERT_EQ(info->GetTypeAttr(&attributes), S_OK);
    EXPECT_TRUE(IsEqualGUID(attributes->guid, GUID_NULL));
    info->ReleaseTypeAttr(attributes);
  }
  // If members were kept by GUID, whichever object came second would get the first's members;
  // whole must have Bounds and count must not.
  EXPECT_EQ(automation_test_run("whole = new ActiveXObject('{6F3C2A10-8D4B-4E21-9B7A-1C2D3E4F5A65}'); "
                                "count = new ActiveXObject('{6F3C2A10-8D4B-4E21-9B7A-1C2D3E4F5A66}'); "
                                "[whole.Bounds().length, whole.Count, count.Count, "
                                "count.Bounds === undefined].join()"),
            "3,4,4,true");
}

TEST_F(AutomationObjectTest, EnumeratorWalksAReturnedEnumeration)
{
  EXPECT_EQ(automation_test_run("seen = []; for (e = new Enumerator(t); !e.atEnd(); e.moveNext()) "
                                "seen[seen.length] = e.item(); seen.join()"),
            "10,20,30,40");
}

TEST_F(AutomationObjectTest, EventsReachHandlersBoundByName)
{
  // The handler is assigned to t.Ping as if the event were a property of that name; when called,
  // its this is null, and reading t.Ping back later gives undefined.
  EXPECT_EQ(automation_test_run("heard = ''; t.Ping = function(text, number) { "
                                "heard += text + number + (this === null) + ';'; }; 1"),
            "1");
  automation_test_collect();
  EXPECT_EQ(automation_test_run("t.Fire('one', 1), t.Fire('two', 2), heard"),
            "one1true;two2true;");
  EXPECT_EQ(automation_test_run("typeof t.Ping"), "undefined");
  // a new handler replaces the old one
  EXPECT_EQ(automation_test_run("t.Ping = function(text) { heard = text; }, t.Fire('x', 0), heard"),
            "x");
}

TEST_F(AutomationObjectTest, PropertyNotificationMayVetoAChange)
{
  // Worked: allow = 1 lets Level become 3 and logs both calls; allow = false vetoes 4, logging
  // only the request, so four entries then five after the next put.
  EXPECT_EQ(automation_test_run("log = []; t.EnablePropertyNotify = true; "
                                "t.OnPropertyChanged = function(name) { log[log.length] = 'did ' + name; }; "
                                "t.OnPropertyWillChange = function(name) { log[log.length] = 'may ' + name; "
                                "return allow; }; allow = 1; t.Level = 3; allow = false; t.Level = 4; "
                                "log.join() + '|' + t.Level + '|' + t.EnablePropertyNotify"),
            "may Level,did Level,may Level|3|true");
  automation_test_collect();
  EXPECT_EQ(automation_test_run("allow = true, t.Level = 5, log.length + ',' + t.Level"), "5,5");
  EXPECT_EQ(automation_test_run("t.EnablePropertyNotify = false, t.Level = 6, "
                                "log.length + ',' + t.Level + ',' + t.EnablePropertyNotify"),
            "5,6,false");
}

// Once the script object is gone every reference is given back, and an
// event that a source still delivers to the old sink is ignored.
TEST_F(AutomationObjectTest, ReferencesAreGivenBackAndLateEventsIgnored)
{
  EXPECT_EQ(automation_test_run("heard = 0; t.Ping = function() { heard++; }; "
                                "e = new Enumerator(t); e.item(); t.Fire('a', 1), heard"),
            "1");
  // The test takes its own reference to the sink the script connected, so it can still call it
  // after the script side has let go.
  IDispatch *sink = (IDispatch *)last_made->events->sink;
  ASSERT_NE(sink, nullptr);
  sink->AddRef();
  EXPECT_EQ(automation_test_run("t = null; e = null; 1"), "1");
  automation_test_collect();
  // 0 means the test object, its two points and the enumerator have all ended.
  EXPECT_EQ(live, 0);
  // The late event is laid out last first like Fire's; the test owns the string and frees it after
  // the call.
  VARIANT raised[2];
  V_VT(&raised[0]) = VT_I4;
  V_I4(&raised[0]) = 1;
  V_VT(&raised[1]) = VT_BSTR;
  V_BSTR(&raised[1]) = SysAllocString(L"late");
  DISPPARAMS event = {raised, nullptr, 2, 0};
  EXPECT_EQ(sink->Invoke(PING, IID_NULL, 0, DISPATCH_METHOD, &event, nullptr, nullptr, nullptr),
            S_OK);
  SysFreeString(V_BSTR(&raised[1]));
  sink->Release();
  EXPECT_EQ(automation_test_run("heard"), "1");
}

}  // namespace
