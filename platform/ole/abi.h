// The automation ABI: scalar types, GUIDs, HRESULT codes, BSTR, VARIANT and the
// core interfaces, laid out exactly as the public documentation of the component
// object model describes them, on this platform's C++ ABI (LP64, single-inheritance
// vtables whose first slot is QueryInterface).
//
// Widths are the documented ones, not this platform's: LONG, ULONG, HRESULT and BOOL
// are 32-bit; OLECHAR is a 16-bit UTF-16 code unit. A client written from the public
// documentation in C, C++ or Python ctypes works against these definitions.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
// On Windows the documented functions below (SysAllocString, VariantChangeType,
// CoCreateInstance, LoadTypeLib ...) are the system's own, from oleaut32 and ole32: these
// declarations bind to them by name (the 64-bit calling convention is the one of every C
// function), and this runtime leaves out its definitions. Exports go by a module definition
// file, and the runtime is linked into each program.
#define SCRIVORA_OWN_RUNTIME 0
// On this branch the macro gives C linkage and nothing more, since the module definition file
// lists what is exported.
#define SCRIVORA_EXPORT extern "C"
#define SCRIVORA_OLE_API
#else
#define SCRIVORA_OWN_RUNTIME 1
// C linkage keeps the documented names free of C++ mangling, so a client can look them up by plain
// name. Default visibility keeps them exported even when the library is built with hidden
// visibility.
#define SCRIVORA_EXPORT extern "C" __attribute__((visibility("default")))
// C++ classes and functions of the automation runtime (libscrivora-ole.so) used outside it.
#define SCRIVORA_OLE_API __attribute__((visibility("default")))
#endif

namespace ole {

using HRESULT = std::int32_t;
using SCODE = std::int32_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using DWORD = std::uint32_t;
using UINT = std::uint32_t;
using INT = std::int32_t;
using WORD = std::uint16_t;
using SHORT = std::int16_t;
using USHORT = std::uint16_t;
using BYTE = std::uint8_t;
using LCID = std::uint32_t;
using DISPID = std::int32_t;
using MEMBERID = DISPID;
using BOOL = std::int32_t;
using VARIANT_BOOL = std::int16_t;
using VARTYPE = std::uint16_t;
using DATE = double;
using OLECHAR = char16_t;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;
using BSTR = OLECHAR*;
using OLE_COLOR = std::uint32_t;
using HWND = std::uint32_t;  // window handles are 32-bit values in this system
using HDC = std::uint32_t;   // device context handles likewise

// True is -1, the 16-bit pattern 0xFFFF, so a bitwise NOT turns it into VARIANT_FALSE. Storing 1
// instead gives a value that is nonzero but does not compare equal to VARIANT_TRUE.
inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;
inline constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
inline constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;
inline constexpr LCID LCID_ENGLISH_US = 1033;

// ---- HRESULT codes -------------------------------------------------------------------

inline constexpr HRESULT hr(std::uint32_t v) {
  // The cast is explicit because the failure codes do not fit a signed 32-bit value: 0x80004005
  // becomes -2147467259. The negative sign is what FAILED tests.
  return static_cast<HRESULT>(v);
}
// Success is the sign bit being clear, not equality with S_OK, so S_FALSE also passes. Code that
// needs to tell the two apart must compare the value itself.
inline constexpr bool SUCCEEDED(HRESULT h) {
  return h >= 0;
}
inline constexpr bool FAILED(HRESULT h) {
  return h < 0;
}

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = hr(0x80004001);
inline constexpr HRESULT E_NOINTERFACE = hr(0x80004002);
inline constexpr HRESULT E_POINTER = hr(0x80004003);
inline constexpr HRESULT E_ABORT = hr(0x80004004);
inline constexpr HRESULT E_FAIL = hr(0x80004005);
inline constexpr HRESULT E_UNEXPECTED = hr(0x8000FFFF);
// The 0x8007 codes carry a Win32 error number in the low word: 5 here, and 0x57 = 87 in
// E_INVALIDARG.
inline constexpr HRESULT E_ACCESSDENIED = hr(0x80070005);
inline constexpr HRESULT E_HANDLE = hr(0x80070006);
inline constexpr HRESULT E_OUTOFMEMORY = hr(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = hr(0x80070057);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = hr(0x80040110);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = hr(0x80040111);
inline constexpr HRESULT REGDB_E_READREGDB = hr(0x80040150);
inline constexpr HRESULT REGDB_E_WRITEREGDB = hr(0x80040151);
inline constexpr HRESULT REGDB_E_KEYMISSING = hr(0x80040152);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = hr(0x80040154);
inline constexpr HRESULT CO_E_CLASSSTRING = hr(0x800401F3);
inline constexpr HRESULT CO_E_DLLNOTFOUND = hr(0x800401F8);
inline constexpr HRESULT CO_E_ERRORINDLL = hr(0x800401F9);
inline constexpr HRESULT DISP_E_UNKNOWNINTERFACE = hr(0x80020001);
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = hr(0x80020003);
inline constexpr HRESULT DISP_E_PARAMNOTFOUND = hr(0x80020004);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = hr(0x80020005);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = hr(0x80020006);
inline constexpr HRESULT DISP_E_NONAMEDARGS = hr(0x80020007);
inline constexpr HRESULT DISP_E_BADVARTYPE = hr(0x80020008);
// Says that the real error is in the EXCEPINFO given to Invoke. A caller that passes on this code
// alone loses the member's own number and text.
inline constexpr HRESULT DISP_E_EXCEPTION = hr(0x80020009);
inline constexpr HRESULT DISP_E_OVERFLOW = hr(0x8002000A);
inline constexpr HRESULT DISP_E_BADINDEX = hr(0x8002000B);
inline constexpr HRESULT DISP_E_UNKNOWNLCID = hr(0x8002000C);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = hr(0x8002000E);
inline constexpr HRESULT DISP_E_PARAMNOTOPTIONAL = hr(0x8002000F);
inline constexpr HRESULT DISP_E_BADCALLEE = hr(0x80020010);
inline constexpr HRESULT DISP_E_DIVBYZERO = hr(0x80020012);
inline constexpr HRESULT TYPE_E_LIBNOTREGISTERED = hr(0x8002801D);
inline constexpr HRESULT TYPE_E_ELEMENTNOTFOUND = hr(0x8002802B);
inline constexpr HRESULT TYPE_E_INVALIDSTATE = hr(0x80028029);
inline constexpr HRESULT TYPE_E_CANTLOADLIBRARY = hr(0x80029C4A);
inline constexpr HRESULT CONNECT_E_NOCONNECTION = hr(0x80040200);
inline constexpr HRESULT CONNECT_E_ADVISELIMIT = hr(0x80040201);
inline constexpr HRESULT CONNECT_E_CANNOTCONNECT = hr(0x80040202);
inline constexpr HRESULT CONNECT_E_OVERRIDDEN = hr(0x80040203);
// Has the same value as CONNECT_E_NOCONNECTION, and SELFREG_E_CLASS the same as
// CONNECT_E_ADVISELIMIT. The meaning depends on which call returned the code, and one switch
// cannot have case labels for both names of a pair.
inline constexpr HRESULT SELFREG_E_TYPELIB = hr(0x80040200);
inline constexpr HRESULT SELFREG_E_CLASS = hr(0x80040201);

// Control errors: severity 1, facility 10 (FACILITY_CONTROL), code = the error number.
inline constexpr std::int32_t FACILITY_CONTROL = 10;
// The parts are joined as unsigned values and turned signed at the end. For 380 (0x17C):
// 0x80000000 | 0x000A0000 | 0x017C = 0x800A017C. The 16-bit parameter keeps a number from spilling
// into the facility bits, and masking the result with 0xFFFF gives the number back.
inline constexpr HRESULT ctl_error(std::uint16_t number) {
  return hr(0x80000000u | (static_cast<std::uint32_t>(FACILITY_CONTROL) << 16) | number);
}
inline constexpr HRESULT CTL_E_ILLEGALFUNCTIONCALL = ctl_error(5);
inline constexpr HRESULT CTL_E_OVERFLOW = ctl_error(6);
inline constexpr HRESULT CTL_E_OUTOFMEMORY = ctl_error(7);
inline constexpr HRESULT CTL_E_TYPEMISMATCH = ctl_error(13);
inline constexpr HRESULT CTL_E_BADFILENAMEORNUMBER = ctl_error(52);
inline constexpr HRESULT CTL_E_FILENOTFOUND = ctl_error(53);
inline constexpr HRESULT CTL_E_BADFILEMODE = ctl_error(54);
inline constexpr HRESULT CTL_E_DEVICEIOERROR = ctl_error(57);
inline constexpr HRESULT CTL_E_DISKFULL = ctl_error(61);
inline constexpr HRESULT CTL_E_BADFILENAME = ctl_error(64);
inline constexpr HRESULT CTL_E_PERMISSIONDENIED = ctl_error(70);
inline constexpr HRESULT CTL_E_PATHFILEACCESSERROR = ctl_error(75);
inline constexpr HRESULT CTL_E_PATHNOTFOUND = ctl_error(76);
inline constexpr HRESULT CTL_E_INVALIDUSEOFNULL = ctl_error(94);
inline constexpr HRESULT CTL_E_INVALIDPROPERTYVALUE = ctl_error(380);
inline constexpr HRESULT CTL_E_INVALIDPROPERTYARRAYINDEX = ctl_error(381);
inline constexpr HRESULT CTL_E_SETNOTSUPPORTED = ctl_error(383);
inline constexpr HRESULT CTL_E_SETNOTPERMITTED = ctl_error(387);
inline constexpr HRESULT CTL_E_GETNOTSUPPORTED = ctl_error(394);

// ---- GUID -----------------------------------------------------------------------------

struct GUID {
  // The first three fields are integers in the machine's byte order, while Data4 is a plain byte
  // sequence. On a little-endian machine the bytes in memory therefore differ from the printed
  // order of a GUID for the first three fields.
  std::uint32_t Data1;
  std::uint16_t Data2;
  std::uint16_t Data3;
  std::uint8_t Data4[8];
  // Compares field by field so that it works in constant expressions, where memcmp on the
  // structure would not. As a friend it is found by argument lookup from outside the namespace.
  friend constexpr bool operator==(const GUID& a, const GUID& b) {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
    for (int i = 0; i < 8; ++i)
      if (a.Data4[i] != b.Data4[i]) return false;
    return true;
  }
};
static_assert(sizeof(GUID) == 16);
using IID = GUID;
using CLSID = GUID;
using REFIID = const IID&;
using REFCLSID = const CLSID&;
// Value initialization makes all 16 bytes zero. Late-bound calls pass it for the riid parameter of
// GetIDsOfNames and Invoke, which is reserved and names no interface.
inline constexpr GUID GUID_NULL{};

// ---- Automation values ------------------------------------------------------------------

struct CY {
  // An amount of 1.25 is stored as 12500. Adding two amounts is plain integer addition, but a
  // product of two raw values carries the factor 10,000 twice and must be divided by it once.
  std::int64_t int64;  // fixed point: value times 10,000
};
static_assert(sizeof(CY) == 8);

// The fixed 16-bit underlying type matches the vt field. The enumeration is unscoped, so its names
// convert to VARTYPE without a cast and can be combined with the flag bits.
enum VARENUM : VARTYPE {
  // Zero on purpose of the format: a value-initialized VARIANT is a valid empty value.
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R4 = 4,
  VT_R8 = 5,
  VT_CY = 6,
  VT_DATE = 7,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_VARIANT = 12,
  VT_UNKNOWN = 13,
  VT_DECIMAL = 14,
  VT_I1 = 16,
  VT_UI1 = 17,
  VT_UI2 = 18,
  VT_UI4 = 19,
  VT_I8 = 20,
  VT_UI8 = 21,
  VT_INT = 22,
  VT_UINT = 23,
  VT_VOID = 24,
  VT_HRESULT = 25,
  VT_PTR = 26,
  VT_SAFEARRAY = 27,
  VT_CARRAY = 28,
  VT_USERDEFINED = 29,
  VT_LPSTR = 30,
  VT_LPWSTR = 31,
  // VT_ARRAY and VT_BYREF are flags added to a base type: VT_BYREF | VT_I4 is 0x4003, a pointer to
  // a 32-bit integer. Masking with VT_TYPEMASK gives 3 again, so a switch on the base type must
  // strip the flags first.
  VT_ARRAY = 0x2000,
  VT_BYREF = 0x4000,
  VT_TYPEMASK = 0x0FFF,
};

struct IUnknown;
struct IDispatch;

// The value is the 96-bit integer Hi32:Lo64 divided by ten to the power of scale, with the sign
// kept apart: 12.5 is Lo64 = 125 and scale = 1. The VARIANT below reaches a DECIMAL by pointer,
// through pdecVal.
struct DECIMAL {
  USHORT wReserved;
  BYTE scale;
  BYTE sign;
  ULONG Hi32;
  std::uint64_t Lo64;
};
static_assert(sizeof(DECIMAL) == 16);

// A tagged value: vt says which union member is valid, and reading another one reinterprets its
// bytes. The structure has no destructor, so a plain copy shares the string or interface pointer
// without owning it. Ownership is handled by VariantCopy and VariantClear, or by a wrapper class.
struct VARIANT {
  VARTYPE vt;
  WORD wReserved1;
  WORD wReserved2;
  WORD wReserved3;
  union {
    // The union members share one address, so a pointer to llVal is also a pointer to lVal,
    // bstrVal or pdispVal. By-reference arguments are built on this.
    std::int64_t llVal;
    LONG lVal;
    BYTE bVal;
    SHORT iVal;
    float fltVal;
    double dblVal;
    VARIANT_BOOL boolVal;
    SCODE scode;
    CY cyVal;
    DATE date;
    BSTR bstrVal;
    IUnknown* punkVal;
    IDispatch* pdispVal;
    BYTE* pbVal;
    SHORT* piVal;
    LONG* plVal;
    std::int64_t* pllVal;
    float* pfltVal;
    double* pdblVal;
    VARIANT_BOOL* pboolVal;
    SCODE* pscode;
    CY* pcyVal;
    DATE* pdate;
    BSTR* pbstrVal;
    IUnknown** ppunkVal;
    IDispatch** ppdispVal;
    VARIANT* pvarVal;
    DECIMAL* pdecVal;
    void* byref;
    char cVal;
    USHORT uiVal;
    ULONG ulVal;
    std::uint64_t ullVal;
    INT intVal;
    UINT uintVal;
    // Two pointers make this the widest member, 16 bytes. Together with the 8 bytes of header it
    // gives VARIANT its size of 24 on a 64-bit platform.
    struct {
      void* pvRecord;
      void* pRecInfo;
    } brecord;
  };
};
// The size matters beyond this structure: arguments travel as an array of VARIANT, so a client
// with a different size would find the second argument at the wrong address.
static_assert(sizeof(VARIANT) == 24);
static_assert(offsetof(VARIANT, lVal) == 8);
using VARIANTARG = VARIANT;

// ---- Dispatch --------------------------------------------------------------------------

struct DISPPARAMS {
  // For a call f(a, b, c) the array holds c, b, a, so rgvarg[0] is the last argument in
  // declaration order.
  VARIANTARG* rgvarg;  // arguments in reverse order
  // The identifiers pair with the first cNamedArgs entries of rgvarg. In a property put the one
  // entry is DISPID_PROPERTYPUT, which marks rgvarg[0] as the new value. Named arguments are
  // counted in cArgs as well.
  DISPID* rgdispidNamedArgs;
  UINT cArgs;
  UINT cNamedArgs;
};

// Filled by the member called and read by the caller, who then owns the three strings and must
// free them. Start from a zeroed structure, so that fields the member leaves alone read as null or
// zero.
struct EXCEPINFO {
  WORD wCode;
  WORD wReserved;
  BSTR bstrSource;
  BSTR bstrDescription;
  BSTR bstrHelpFile;
  DWORD dwHelpContext;
  void* pvReserved;
  // When not null, the source has put off filling in the details, and this function must be called
  // before the strings or scode are read.
  HRESULT (*pfnDeferredFillIn)(EXCEPINFO*);
  SCODE scode;
};
// The 64 bytes include padding: 4 after wReserved, 4 after dwHelpContext and 4 after scode. A
// client that packs the structure would read the strings from the wrong offsets.
static_assert(sizeof(DISPPARAMS) == 24 && sizeof(EXCEPINFO) == 64);
static_assert(offsetof(EXCEPINFO, bstrDescription) == 16 && offsetof(EXCEPINFO, scode) == 56);

// These are bits, not a list of choices. A caller that cannot tell a method from a property read
// may pass DISPATCH_METHOD | DISPATCH_PROPERTYGET, which is 0x3.
inline constexpr WORD DISPATCH_METHOD = 0x1;
inline constexpr WORD DISPATCH_PROPERTYGET = 0x2;
inline constexpr WORD DISPATCH_PROPERTYPUT = 0x4;
inline constexpr WORD DISPATCH_PROPERTYPUTREF = 0x8;

// Stands for a name that was not resolved, and is a suitable starting value for an output
// identifier.
inline constexpr DISPID DISPID_UNKNOWN = -1;
inline constexpr DISPID DISPID_VALUE = 0;
// Labels the new value among the named arguments of a put. It is not the identifier of the member
// being set, which goes to Invoke separately.
inline constexpr DISPID DISPID_PROPERTYPUT = -3;
inline constexpr DISPID DISPID_NEWENUM = -4;
inline constexpr DISPID DISPID_CLICK = -600;
inline constexpr DISPID DISPID_DBLCLICK = -601;
inline constexpr DISPID DISPID_KEYDOWN = -602;
inline constexpr DISPID DISPID_KEYPRESS = -603;
inline constexpr DISPID DISPID_KEYUP = -604;
inline constexpr DISPID DISPID_MOUSEDOWN = -605;
inline constexpr DISPID DISPID_MOUSEMOVE = -606;
inline constexpr DISPID DISPID_MOUSEUP = -607;
// The same number as DISPID_VALUE, so the name is the default member of a font object. These
// numbers have meaning on a font object alone, where they do not clash with another object's
// members.
inline constexpr DISPID DISPID_FONT_NAME = 0;
inline constexpr DISPID DISPID_FONT_SIZE = 2;
inline constexpr DISPID DISPID_FONT_BOLD = 3;
inline constexpr DISPID DISPID_FONT_ITALIC = 4;
inline constexpr DISPID DISPID_FONT_UNDER = 5;
inline constexpr DISPID DISPID_FONT_STRIKE = 6;
inline constexpr DISPID DISPID_FONT_WEIGHT = 7;
inline constexpr DISPID DISPID_FONT_CHARSET = 8;

// ---- Core interfaces --------------------------------------------------------------------
// Pure virtual members only, in documented slot order; no virtual destructor (it would
// add vtable slots). Objects are destroyed by their own Release.

struct ITypeInfo;
struct ITypeLib;

// These three slots begin the vtable of each interface below. Inserting, reordering or overloading
// members shifts later slots and breaks binary clients without a compile error. A pointer returned
// by QueryInterface carries a reference that the caller must release.
struct IUnknown {
  virtual HRESULT QueryInterface(REFIID riid, void** ppv) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
};

struct IClassFactory : IUnknown {
  // A non-null outer asks for aggregation; a class that does not support it answers
  // CLASS_E_NOAGGREGATION.
  virtual HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) = 0;
  virtual HRESULT LockServer(BOOL lock) = 0;
};

struct IDispatch : IUnknown {
  virtual HRESULT GetTypeInfoCount(UINT* pctinfo) = 0;
  virtual HRESULT GetTypeInfo(UINT itinfo, LCID lcid, ITypeInfo** pptinfo) = 0;
  // The first name is the member and the following ones are names of its parameters, so count is 1
  // when just the member is wanted.
  virtual HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid,
                                DISPID* dispids) = 0;
  // Callers pass a null result for a property put. The index stored through arg_err counts in
  // rgvarg, so it follows the reversed order: 0 means the last declared argument.
  virtual HRESULT Invoke(DISPID member, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                         VARIANT* result, EXCEPINFO* excepinfo, UINT* arg_err) = 0;
};

struct IConnectionPointContainer;
struct IConnectionPoint;

// The sink pointer in an entry handed out by IEnumConnections::Next carries a reference, which the
// receiver must release.
struct CONNECTDATA {
  IUnknown* pUnk;
  DWORD dwCookie;
};
static_assert(sizeof(CONNECTDATA) == 16);

struct IEnumConnections : IUnknown {
  // May deliver fewer entries than asked for and then answers S_FALSE, which SUCCEEDED accepts.
  // Use the fetched count to know how many entries are valid.
  virtual HRESULT Next(ULONG count, CONNECTDATA* out, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumConnections** out) = 0;
};

struct IConnectionPoint : IUnknown {
  virtual HRESULT GetConnectionInterface(IID* iid) = 0;
  virtual HRESULT GetConnectionPointContainer(IConnectionPointContainer** out) = 0;
  // The cookie identifies this connection and is what Unadvise takes later. A caller that loses it
  // cannot end the connection, and the source goes on holding its sink.
  virtual HRESULT Advise(IUnknown* sink, DWORD* cookie) = 0;
  virtual HRESULT Unadvise(DWORD cookie) = 0;
  virtual HRESULT EnumConnections(IEnumConnections** out) = 0;
};

struct IEnumConnectionPoints : IUnknown {
  virtual HRESULT Next(ULONG count, IConnectionPoint** out, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumConnectionPoints** out) = 0;
};

struct IConnectionPointContainer : IUnknown {
  virtual HRESULT EnumConnectionPoints(IEnumConnectionPoints** out) = 0;
  virtual HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** out) = 0;
};

struct IProvideClassInfo : IUnknown {
  virtual HRESULT GetClassInfo(ITypeInfo** out) = 0;
};

// The window of an object that has one (a control's box window, of the ui layer).
struct IOleWindow : IUnknown {
  // Writes 32 bits, as HWND is defined above. A caller that passes a pointer-sized variable gets
  // just half of it filled.
  virtual HRESULT GetWindow(HWND* out) = 0;
  virtual HRESULT ContextSensitiveHelp(BOOL enter_mode) = 0;
};

struct IErrorLog : IUnknown {
  virtual HRESULT AddError(LPCOLESTR prop_name, EXCEPINFO* info) = 0;
};

struct IPropertyBag : IUnknown {
  // On entry the type in var states what the caller wants, so it must be initialized before the
  // call; VT_EMPTY accepts the value as stored. error_log may be null.
  virtual HRESULT Read(LPCOLESTR prop_name, VARIANT* var, IErrorLog* error_log) = 0;
  virtual HRESULT Write(LPCOLESTR prop_name, VARIANT* var) = 0;
};

struct IPersist : IUnknown {
  virtual HRESULT GetClassID(CLSID* clsid) = 0;
};

// GetClassID from IPersist takes the slot before InitNew. A new object receives either InitNew,
// for default values, or Load, for saved ones.
struct IPersistPropertyBag : IPersist {
  virtual HRESULT InitNew() = 0;
  virtual HRESULT Load(IPropertyBag* bag, IErrorLog* error_log) = 0;
  virtual HRESULT Save(IPropertyBag* bag, BOOL clear_dirty, BOOL save_all) = 0;
};

struct IPropertyNotifySink : IUnknown {
  // Sent after the property has changed, whereas OnRequestEdit is sent before a change and lets
  // the sink refuse it with S_FALSE.
  virtual HRESULT OnChanged(DISPID dispid) = 0;
  virtual HRESULT OnRequestEdit(DISPID dispid) = 0;
};

using PROPCAT = INT;
// The predefined categories are negative, which leaves positive numbers for categories an object
// defines and names through GetCategoryName.
inline constexpr PROPCAT PROPCAT_Nil = -1;
inline constexpr PROPCAT PROPCAT_Misc = -2;
inline constexpr PROPCAT PROPCAT_Font = -3;
inline constexpr PROPCAT PROPCAT_Position = -4;
inline constexpr PROPCAT PROPCAT_Appearance = -5;
inline constexpr PROPCAT PROPCAT_Behavior = -6;
inline constexpr PROPCAT PROPCAT_Data = -7;
inline constexpr PROPCAT PROPCAT_List = -8;
inline constexpr PROPCAT PROPCAT_Text = -9;
inline constexpr PROPCAT PROPCAT_Scale = -10;
inline constexpr PROPCAT PROPCAT_DDE = -11;

struct ICategorizeProperties : IUnknown {
  virtual HRESULT MapPropertyToCategory(DISPID dispid, PROPCAT* category) = 0;
  virtual HRESULT GetCategoryName(PROPCAT category, LCID lcid, BSTR* name) = 0;
};

using HFONT = std::uintptr_t;
// Left incomplete: a pointer to it is enough to declare QueryTextMetrics, which must stay in IFont
// to keep the slots after it in place.
struct TEXTMETRICOLE;  // not used by this system

struct IFont : IUnknown {
  virtual HRESULT get_Name(BSTR* name) = 0;
  virtual HRESULT put_Name(BSTR name) = 0;
  // The size is in points as a fixed-point CY, so 8.25 points arrives as 82500.
  virtual HRESULT get_Size(CY* size) = 0;
  virtual HRESULT put_Size(CY size) = 0;
  virtual HRESULT get_Bold(BOOL* bold) = 0;
  virtual HRESULT put_Bold(BOOL bold) = 0;
  virtual HRESULT get_Italic(BOOL* italic) = 0;
  virtual HRESULT put_Italic(BOOL italic) = 0;
  virtual HRESULT get_Underline(BOOL* underline) = 0;
  virtual HRESULT put_Underline(BOOL underline) = 0;
  virtual HRESULT get_Strikethrough(BOOL* strikethrough) = 0;
  virtual HRESULT put_Strikethrough(BOOL strikethrough) = 0;
  virtual HRESULT get_Weight(SHORT* weight) = 0;
  virtual HRESULT put_Weight(SHORT weight) = 0;
  virtual HRESULT get_Charset(SHORT* charset) = 0;
  virtual HRESULT put_Charset(SHORT charset) = 0;
  virtual HRESULT get_hFont(HFONT* hfont) = 0;
  virtual HRESULT Clone(IFont** clone) = 0;
  virtual HRESULT IsEqual(IFont* other) = 0;
  virtual HRESULT SetRatio(LONG logical, LONG himetric) = 0;
  virtual HRESULT QueryTextMetrics(TEXTMETRICOLE* metrics) = 0;
  // Pairs with ReleaseHfont, and counts uses of the font handle apart from the references on the
  // font object itself.
  virtual HRESULT AddRefHfont(HFONT hfont) = 0;
  virtual HRESULT ReleaseHfont(HFONT hfont) = 0;
  virtual HRESULT SetHdc(HDC hdc) = 0;
};

// IFontDisp adds nothing to IDispatch; its members are reached by the font DISPIDs above.
struct IFontDisp : IDispatch {};

// ---- Interface identifiers ----------------------------------------------------------------

inline constexpr IID IID_IUnknown{0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IClassFactory{0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IPersist{0x0000010C, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IOleWindow{0x00000114, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IDispatch{0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_ITypeInfo{0x00020401, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_ITypeLib{0x00020402, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IProvideClassInfo{
    0xB196B283, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
inline constexpr IID IID_IConnectionPointContainer{
    0xB196B284, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
inline constexpr IID IID_IEnumConnectionPoints{
    0xB196B285, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
inline constexpr IID IID_IConnectionPoint{
    0xB196B286, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
inline constexpr IID IID_IEnumConnections{
    0xB196B287, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
inline constexpr IID IID_IPropertyNotifySink{
    0x9BFBBC02, 0xEFF1, 0x101A, {0x84, 0xED, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
inline constexpr IID IID_IPropertyBag{
    0x55272A00, 0x42CB, 0x11CE, {0x81, 0x35, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51}};
inline constexpr IID IID_IPersistPropertyBag{
    0x37D84F60, 0x42CB, 0x11CE, {0x81, 0x35, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51}};
inline constexpr IID IID_IErrorLog{
    0x3127CA40, 0x446E, 0x11CE, {0x81, 0x35, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51}};
inline constexpr IID IID_ICategorizeProperties{
    0x4D07FC10, 0xF931, 0x11CE, {0xB0, 0x01, 0x00, 0xAA, 0x00, 0x68, 0x84, 0xE5}};
inline constexpr IID IID_IFont{
    0xBEF6E002, 0xA874, 0x101A, {0x8B, 0xBA, 0x00, 0xAA, 0x00, 0x30, 0x0C, 0xAB}};
// Differs from IID_IFont in the last digit of Data1 alone. The two interfaces have different
// vtables, so mixing up the identifiers leads to calls through the wrong slots.
inline constexpr IID IID_IFontDisp{
    0xBEF6E003, 0xA874, 0x101A, {0x8B, 0xBA, 0x00, 0xAA, 0x00, 0x30, 0x0C, 0xAB}};

// ---- Exported runtime functions (C linkage, documented names) ------------------------------

extern "C" {
// Exported by libscrivora-ole.so with default visibility.
SCRIVORA_OLE_API BSTR SysAllocString(const OLECHAR* s);
// Takes the length in UTF-16 units, so embedded zeros are kept. The result has its length stored
// in front of the text and must be freed with SysFreeString, not with free or delete.
SCRIVORA_OLE_API BSTR SysAllocStringLen(const OLECHAR* s, UINT len);
SCRIVORA_OLE_API BSTR SysAllocStringByteLen(const char* s, UINT len);
SCRIVORA_OLE_API void SysFreeString(BSTR s);
SCRIVORA_OLE_API UINT SysStringLen(BSTR s);
// Counts bytes where SysStringLen counts UTF-16 units: 10 against 5 for "Hello". Both return 0 for
// a null string.
SCRIVORA_OLE_API UINT SysStringByteLen(BSTR s);
// Marks the value empty without releasing what it held. Use it on uninitialized memory, and
// VariantClear on a value that may own a string or an interface.
SCRIVORA_OLE_API void VariantInit(VARIANT* v);
SCRIVORA_OLE_API HRESULT VariantClear(VARIANT* v);
SCRIVORA_OLE_API HRESULT VariantCopy(VARIANT* dest, const VARIANT* src);
// Follows a VT_BYREF source and copies the value it points to, whereas VariantCopy copies the
// pointer and leaves the result dependent on the source's storage.
SCRIVORA_OLE_API HRESULT VariantCopyInd(VARIANT* dest, const VARIANT* src);
SCRIVORA_OLE_API HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, USHORT flags,
                                           VARTYPE vt);
// The locale affects conversions to and from text, such as the decimal separator and the order of
// a date.
SCRIVORA_OLE_API HRESULT VariantChangeTypeEx(VARIANT* dest, const VARIANT* src, LCID lcid,
                                             USHORT flags, VARTYPE vt);
}

}  // namespace ole
