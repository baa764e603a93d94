// IDispatch of the control: one table names every member of the dual
// interface with its dispatch id; calls by id are turned into vtable calls
// by thunks generated from each member's own signature.
#include "player/flash_control.h"

#include <cwchar>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

using Invoker = HRESULT (*)(CFlashControl*, DISPPARAMS*, VARIANT*, UINT*);

// Carries a parameter pack as a type, so a member's parameter list can be passed as a value and
// counted.
template <typename... A>
struct Signature {
    static constexpr size_t size = sizeof...(A);
};

// Pulls the parameter list out of a pointer to a stdcall member that returns HRESULT. A member of
// any other shape has no specialization, so naming it in the table fails to compile.
template <typename T>
struct MemberTraits;
template <typename C, typename... A>
struct MemberTraits<HRESULT (STDMETHODCALLTYPE C::*)(A...)> {
    using Args = Signature<A...>;
};

// Input parameter kinds and the variant type each is converted to.
template <typename T>
struct InKind;
// Each specialization names the variant type an incoming argument is coerced to and reads the
// value from the converted variant. int also goes through VT_I4, so a number outside the long
// range fails in the coercion and never reaches the narrowing.
template <>
struct InKind<long> {
    static constexpr VARTYPE vt = VT_I4;
    static long From(const VARIANT& v) { return v.lVal; }
};
template <>
struct InKind<int> {
    static constexpr VARTYPE vt = VT_I4;
    static int From(const VARIANT& v) { return int(v.lVal); }
};
template <>
struct InKind<VARIANT_BOOL> {
    static constexpr VARTYPE vt = VT_BOOL;
    static VARIANT_BOOL From(const VARIANT& v) { return v.boolVal; }
};
template <>
struct InKind<double> {
    static constexpr VARTYPE vt = VT_R8;
    static double From(const VARIANT& v) { return v.dblVal; }
};
// The string stays owned by the holder's converted variant, which is cleared when the holder is
// destroyed. A member that keeps the string must copy it.
template <>
struct InKind<BSTR> {
    static constexpr VARTYPE vt = VT_BSTR;
    static BSTR From(const VARIANT& v) { return v.bstrVal; }
};

// Result parameter kinds (the last pointer parameter of a member).
template <typename T>
struct OutKind : std::false_type {};
// A parameter counts as a result only if its type is one of these pointer types. Any other type
// counts as an input and then needs an InKind specialization.
template <>
struct OutKind<long*> : std::true_type {
    using Value = long;
    static void To(Value v, VARIANT* r) {
        r->vt = VT_I4;
        r->lVal = v;
    }
    static void Discard(Value) {}
};
template <>
struct OutKind<int*> : std::true_type {
    using Value = int;
    static void To(Value v, VARIANT* r) {
        r->vt = VT_I4;
        r->lVal = v;
    }
    static void Discard(Value) {}
};
template <>
struct OutKind<VARIANT_BOOL*> : std::true_type {
    using Value = VARIANT_BOOL;
    static void To(Value v, VARIANT* r) {
        r->vt = VT_BOOL;
        r->boolVal = v;
    }
    static void Discard(Value) {}
};
template <>
struct OutKind<double*> : std::true_type {
    using Value = double;
    static void To(Value v, VARIANT* r) {
        r->vt = VT_R8;
        r->dblVal = v;
    }
    static void Discard(Value) {}
};
template <>
struct OutKind<BSTR*> : std::true_type {
    using Value = BSTR;
    static void To(Value v, VARIANT* r) {
        r->vt = VT_BSTR;
        r->bstrVal = v;
    }
    // This is the one kind that owns memory: a string the member returned that nobody asked for is
    // freed here.
    static void Discard(Value v) { SysFreeString(v); }
};

// Storage is chosen by kind: an input holder converts one argument, and a result holder gives the
// member a pointer to write through.
template <typename T, bool Out = OutKind<T>::value>
struct Holder;

template <typename T>
struct Holder<T, false> {
    // Keeps the coerced copy alive for the whole call, because a BSTR value points into it.
    VARIANT converted;
    T value{};
    Holder() { VariantInit(&converted); }
    ~Holder() { VariantClear(&converted); }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;
    HRESULT Load(DISPPARAMS* params, UINT index, UINT inCount) {
        // With two inputs, index 0 reads rgvarg[1] and index 1 reads rgvarg[0].
        VARIANT* source = &params->rgvarg[inCount - 1 - index];  // arguments come last first
        HRESULT hr = VariantChangeType(&converted, source, 0, InKind<T>::vt);
        // Any coercion failure, overflow included, is reported as a type mismatch.
        if (FAILED(hr)) return DISP_E_TYPEMISMATCH;
        value = InKind<T>::From(converted);
        return S_OK;
    }
    T Get() { return value; }
    void Store(VARIANT*) {}
};

template <typename T>
struct Holder<T, true> {
    typename OutKind<T>::Value value{};
    // A result takes no argument, so loading does nothing and cannot fail.
    HRESULT Load(DISPPARAMS*, UINT, UINT) { return S_OK; }
    T Get() { return &value; }
    void Store(VARIANT* result) {
        // The put path, and callers that want no result, pass null here.
        if (result)
            OutKind<T>::To(value, result);
        else
            OutKind<T>::Discard(value);
    }
};

// For member F, checks the argument count, converts each input in order, and calls F with the
// converted values plus pointers to result storage. On success it writes the result into the
// caller's variant.
template <auto F, typename... A, size_t... I>
HRESULT CallMember(CFlashControl* self, DISPPARAMS* params, [[maybe_unused]] VARIANT* result, UINT* argError,
                   Signature<A...>,
                   std::index_sequence<I...>) {
    // Counts inputs only. For TGetProperty(BSTR, int, BSTR*) this gives 2, so the caller must pass
    // exactly two arguments; no argument is optional.
    constexpr UINT inCount = (0u + ... + (OutKind<A>::value ? 0u : 1u));
    if (params->cArgs != inCount) return DISP_E_BADPARAMCOUNT;
    std::tuple<Holder<A>...> holders;
    HRESULT hr = S_OK;
    // Once hr has failed, later holders are skipped. The failing argument is reported at its
    // reversed rgvarg position, the same position Load reads from.
    [[maybe_unused]] auto load = [&](auto& holder, UINT index) {
        if (FAILED(hr)) return;
        hr = holder.Load(params, index, inCount);
        if (FAILED(hr) && argError) *argError = inCount - 1 - index;
    };
    (load(std::get<I>(holders), UINT(I)), ...);
    if (FAILED(hr)) return hr;
    hr = (self->*F)(std::get<I>(holders).Get()...);
    // A failed call stores nothing, so result stays as Invoke initialized it.
    if (SUCCEEDED(hr)) (std::get<I>(holders).Store(result), ...);
    return hr;
}

// Variant types of a member's parameters and result, for its type info.
template <typename T>
VARTYPE TypeOf() {
    if constexpr (OutKind<T>::value) {
        VARIANT probe;
        VariantInit(&probe);
        OutKind<T>::To(typename OutKind<T>::Value{}, &probe);
        return probe.vt;
    } else {
        return InKind<T>::vt;
    }
}

template <typename... A>
void DescribeSignature(Signature<A...>, std::vector<VARTYPE>& in, VARTYPE& out) {
    out = VT_VOID;
    [[maybe_unused]] auto add = [&](bool isOut, VARTYPE vt) {
        if (isOut)
            out = vt;
        else
            in.push_back(vt);
    };
    (add(OutKind<A>::value, TypeOf<A>()), ...);
}

template <auto F>
void Describe(std::vector<VARTYPE>& in, VARTYPE& out) {
    DescribeSignature(typename MemberTraits<decltype(F)>::Args{}, in, out);
}

// One instance is generated per member, with the Invoker shape that the table stores. The index
// sequence numbers the parameters so each one finds its holder.
template <auto F>
HRESULT Thunk(CFlashControl* self, DISPPARAMS* params, VARIANT* result, UINT* argError) {
    using Args = typename MemberTraits<decltype(F)>::Args;
    return CallMember<F>(self, params, result, argError, Args{}, std::make_index_sequence<Args::size>{});
}

// Dispatch ids are this control's own; callers look them up by name.
struct Member {
    const wchar_t* name;
    DISPID id;
    Invoker get;  // property read, or the method itself
    Invoker put;  // property write; null for read-only properties and methods
    bool method;
    void (*describe)(std::vector<VARTYPE>& in, VARTYPE& out);  // of get
};

// The quoted name is what GetIDsOfNames compares, and the pasted get_ and put_ names must exist on
// the control.
#define VOSCA_PROPERTY(Name, id)                                                                      \
    {                                                                                                 \
        L## #Name, id, &Thunk<&CFlashControl::get_##Name>, &Thunk<&CFlashControl::put_##Name>, false, \
            &Describe<&CFlashControl::get_##Name>                                                     \
    }
#define VOSCA_READONLY(Name, id) \
    { L## #Name, id, &Thunk<&CFlashControl::get_##Name>, nullptr, false, &Describe<&CFlashControl::get_##Name> }
#define VOSCA_METHOD(Name, id) \
    { L## #Name, id, &Thunk<&CFlashControl::Name>, nullptr, true, &Describe<&CFlashControl::Name> }

// Ids run from 1 to 51 in table order. DescribeDualMembers also derives vtable slots from this
// order, so entries must follow the interface's method order, with each get before its put.
const Member kMembers[] = {
    VOSCA_READONLY(ReadyState, 1),
    VOSCA_READONLY(TotalFrames, 2),
    VOSCA_PROPERTY(Playing, 3),
    VOSCA_PROPERTY(Quality, 4),
    VOSCA_PROPERTY(ScaleMode, 5),
    VOSCA_PROPERTY(AlignMode, 6),
    VOSCA_PROPERTY(BackgroundColor, 7),
    VOSCA_PROPERTY(Loop, 8),
    VOSCA_PROPERTY(Movie, 9),
    VOSCA_PROPERTY(FrameNum, 10),
    VOSCA_METHOD(SetZoomRect, 11),
    VOSCA_METHOD(Zoom, 12),
    VOSCA_METHOD(Pan, 13),
    VOSCA_METHOD(Play, 14),
    VOSCA_METHOD(Stop, 15),
    VOSCA_METHOD(Back, 16),
    VOSCA_METHOD(Forward, 17),
    VOSCA_METHOD(Rewind, 18),
    VOSCA_METHOD(StopPlay, 19),
    VOSCA_METHOD(GotoFrame, 20),
    VOSCA_METHOD(CurrentFrame, 21),
    VOSCA_METHOD(IsPlaying, 22),
    VOSCA_METHOD(PercentLoaded, 23),
    VOSCA_METHOD(FrameLoaded, 24),
    VOSCA_METHOD(FlashVersion, 25),
    VOSCA_PROPERTY(WMode, 26),
    VOSCA_PROPERTY(SAlign, 27),
    VOSCA_PROPERTY(Menu, 28),
    VOSCA_PROPERTY(Base, 29),
    VOSCA_PROPERTY(Scale, 30),
    VOSCA_PROPERTY(DeviceFont, 31),
    VOSCA_PROPERTY(EmbedMovie, 32),
    VOSCA_PROPERTY(BGColor, 33),
    VOSCA_PROPERTY(Quality2, 34),
    VOSCA_METHOD(LoadMovie, 35),
    VOSCA_METHOD(TGotoFrame, 36),
    VOSCA_METHOD(TGotoLabel, 37),
    VOSCA_METHOD(TCurrentFrame, 38),
    VOSCA_METHOD(TCurrentLabel, 39),
    VOSCA_METHOD(TPlay, 40),
    VOSCA_METHOD(TStopPlay, 41),
    VOSCA_METHOD(SetVariable, 42),
    VOSCA_METHOD(GetVariable, 43),
    VOSCA_METHOD(TSetProperty, 44),
    VOSCA_METHOD(TGetProperty, 45),
    VOSCA_METHOD(TCallFrame, 46),
    VOSCA_METHOD(TCallLabel, 47),
    VOSCA_METHOD(TSetPropertyNum, 48),
    VOSCA_METHOD(TGetPropertyNum, 49),
    VOSCA_PROPERTY(SWRemote, 50),
    VOSCA_PROPERTY(FlashVars, 51),
};

#undef VOSCA_PROPERTY
#undef VOSCA_READONLY
#undef VOSCA_METHOD

// Linear search over the table; an unknown id gives null.
const Member* FindMember(DISPID id) {
    for (const Member& m : kMembers)
        if (m.id == id) return &m;
    return nullptr;
}

}  // namespace

STDMETHODIMP CFlashControl::GetTypeInfoCount(UINT* count) {
    if (!count) return E_POINTER;
    *count = 1;
    return S_OK;
}

STDMETHODIMP CFlashControl::GetTypeInfo(UINT index, LCID, ITypeInfo** info) {
    if (!info) return E_POINTER;
    *info = nullptr;
    if (index != 0) return DISP_E_BADINDEX;
    // Passing null for the coclass asks for the dispatch half only.
    return BuildControlTypeInfo(nullptr, info);
}

STDMETHODIMP CFlashControl::GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
    if (iid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    if (!names || !ids) return E_POINTER;
    // With no names there is nothing to look up.
    if (count == 0) return S_OK;
    HRESULT hr = S_OK;
    ids[0] = DISPID_UNKNOWN;
    // The comparison ignores case, so playing and PLAYING both find Playing. A null first name
    // leaves DISPID_UNKNOWN.
    for (const Member& m : kMembers)
        if (names[0] && _wcsicmp(names[0], m.name) == 0) ids[0] = m.id;
    if (ids[0] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
    // Asking for any parameter name makes the whole call report DISP_E_UNKNOWNNAME, even though
    // ids[0] still holds the member's id.
    for (UINT i = 1; i < count; ++i) {  // parameters are positional only
        ids[i] = DISPID_UNKNOWN;
        hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
}

STDMETHODIMP CFlashControl::Invoke(DISPID id, REFIID iid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                   EXCEPINFO*, UINT* argError) {
    if (iid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    const Member* member = FindMember(id);
    if (!member) return DISP_E_MEMBERNOTFOUND;
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    // A null params is treated as zero arguments, so the checks below can read it.
    if (!params) params = &none;
    // The result starts as VT_EMPTY, so a failure leaves nothing for the caller to clear.
    if (result) VariantInit(result);
    // The put test comes first, so flags that combine a put with a get or a method call are
    // handled as a put.
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
        if (!member->put) return DISP_E_MEMBERNOTFOUND;
        // The value is named DISPID_PROPERTYPUT; callers that leave the name out are served too.
        bool named = params->cNamedArgs == 1 && params->rgdispidNamedArgs[0] == DISPID_PROPERTYPUT;
        if (!named && params->cNamedArgs != 0) return DISP_E_PARAMNOTOPTIONAL;
        // Named-argument ids are dropped, leaving the value as one positional argument. The put_
        // thunk then requires exactly one argument.
        DISPPARAMS value = {params->rgvarg, nullptr, params->cArgs, 0};
        return member->put(this, &value, nullptr, argError);
    }
    if (params->cNamedArgs != 0) return DISP_E_NONAMEDARGS;
    if (!(flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET))) return DISP_E_MEMBERNOTFOUND;
    // A property may be read with DISPATCH_METHOD alone, but only when no arguments are passed.
    if (!member->method && !(flags & DISPATCH_PROPERTYGET) && params->cArgs != 0) return DISP_E_MEMBERNOTFOUND;
    return member->get(this, params, result, argError);
}

HRESULT DescribeDualMembers(ICreateTypeInfo* info) {
    // IDispatch's seven slots come first in the vtable, then the members in
    // table order: a property's reading, then its writing.
    const SHORT firstSlot = 7;
    // index counts function descriptions, not table entries, because a read-write property takes
    // two. ReadyState gets slot 7, TotalFrames 8, get_Playing 9 and put_Playing 10; with 8-byte
    // pointers, put_Playing's oVft is 10 × 8 = 80.
    UINT index = 0;
    for (const Member& m : kMembers) {
        std::vector<VARTYPE> in;
        VARTYPE out = VT_VOID;
        m.describe(in, out);
        for (int pass = 0; pass < (m.put ? 2 : 1); ++pass) {
            // The write takes one input of the type the read returns; for put_Movie that is one
            // VT_BSTR.
            if (pass == 1) in.assign(1, out);
            std::vector<ELEMDESC> params;
            for (VARTYPE vt : in) {
                ELEMDESC e = {};
                e.tdesc.vt = vt;
                e.paramdesc.wParamFlags = PARAMFLAG_FIN;
                params.push_back(e);
            }
            // A result travels as the last parameter, a pointer marked as
            // the return value; every member returns an HRESULT.
            TYPEDESC result = {};
            // Only the read pass gets a result parameter; a put_ member returns just its HRESULT.
            if (pass == 0 && out != VT_VOID) {
                result.vt = out;
                ELEMDESC e = {};
                e.tdesc.vt = VT_PTR;
                // result is declared in the loop body, so this pointer stays valid through
                // AddFuncDesc.
                e.tdesc.lptdesc = &result;
                e.paramdesc.wParamFlags = PARAMFLAG_FOUT | PARAMFLAG_FRETVAL;
                params.push_back(e);
            }
            FUNCDESC fd = {};
            fd.memid = m.id;
            fd.funckind = FUNC_PUREVIRTUAL;
            // A method gets INVOKE_FUNC in its single pass.
            fd.invkind = m.method ? INVOKE_FUNC : pass == 0 ? INVOKE_PROPERTYGET : INVOKE_PROPERTYPUT;
            fd.callconv = CC_STDCALL;
            fd.oVft = SHORT((firstSlot + index) * sizeof(void*));
            fd.cParams = SHORT(params.size());
            fd.lprgelemdescParam = params.empty() ? nullptr : params.data();
            fd.elemdescFunc.tdesc.vt = VT_HRESULT;
            HRESULT hr = info->AddFuncDesc(index, &fd);
            if (SUCCEEDED(hr)) {
                // Only the function name is set and parameters stay unnamed, which matches
                // GetIDsOfNames accepting no parameter names.
                LPOLESTR names[1] = {const_cast<LPOLESTR>(m.name)};
                hr = info->SetFuncAndParamNames(index, names, 1);
            }
            // The first failure ends the description and is returned; functions already added
            // remain in info.
            if (FAILED(hr)) return hr;
            ++index;
        }
    }
    return S_OK;
}
