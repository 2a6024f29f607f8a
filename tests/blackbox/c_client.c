/* A host written in C, as a client of another language would be: every interface it hands
 * the control (an event sink and a property bag) is a plain structure with a vtable filled
 * by hand, and every type comes from the public layout, not from our headers. It registers
 * kelvane.ocx into its own registry, creates the control by ProgID, receives Change through
 * a connection point and saves and loads the control through its property bag.
 * Exits 0 when every check holds; prints the first failure otherwise. */
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <uchar.h>

/* Fixed-width types are used because long has 64 bits on 64-bit Linux, while these types have 32
   bits in the binary interface. */
typedef int32_t HRESULT;
typedef uint32_t ULONG;
typedef int32_t DISPID;
/* Two bytes per character, which matches the u"" literals; wchar_t has four bytes on Linux. */
typedef char16_t OLECHAR;
typedef OLECHAR* BSTR;
typedef struct {
  uint32_t d1;
  uint16_t d2, d3;
  uint8_t d4[8];
} GUID;

/* The tag and the three reserved fields take 8 bytes and the union 16, which gives the 24. An
   array of arguments is stepped by this size, so a wrong size would misplace every element after
   the first. */
typedef struct {
  uint16_t vt, r1, r2, r3;
  union {
    int32_t lVal;
    int16_t boolVal;
    BSTR bstrVal;
    void* punkVal;
    /* Not read here; two pointers bring the union to its full 16 bytes. */
    void* pair[2];
  } u;
} VARIANT; /* 24 bytes on a 64-bit platform */

/* Arguments stand last first in rgvarg. The calls below pass one argument or none, so the order
   does not show. */
typedef struct {
  VARIANT* rgvarg;
  DISPID* rgdispidNamedArgs;
  uint32_t cArgs, cNamedArgs;
} DISPPARAMS;

enum { VT_EMPTY = 0, VT_BSTR = 8 };
enum { DISPATCH_METHOD = 1, DISPATCH_PROPERTYGET = 2, DISPATCH_PROPERTYPUT = 4 };
enum { CLSCTX_INPROC_SERVER = 1 };
#define S_OK ((HRESULT)0)
/* The cast turns the unsigned constant into the negative value that a 32-bit signed HRESULT holds,
   so that comparisons work. */
#define E_NOINTERFACE ((HRESULT)0x80004002)
#define E_INVALIDARG ((HRESULT)0x80070057)
#define E_NOTIMPL ((HRESULT)0x80004001)
#define DISPID_PROPERTYPUT (-3)
#define DISPID_CHANGE 1

static const GUID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
static const GUID IID_IDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
static const GUID IID_IConnectionPointContainer = {
    0xB196B284, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
static const GUID IID_IPersistPropertyBag = {
    0x37D84F60, 0x42CB, 0x11CE, {0x81, 0x35, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51}};
static const GUID IID_IPropertyBag = {
    0x55272A00, 0x42CB, 0x11CE, {0x81, 0x35, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51}};
/* The control's event interface, as its type library gives it. */
static const GUID DIID_Events = {
    0x4C015FBE, 0x9A9F, 0x4F4F, {0x9E, 0x42, 0x0F, 0x7A, 0xBC, 0x50, 0x98, 0x72}};
static const GUID GUID_NULL_ = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

/* The runtime's exports. */
HRESULT CLSIDFromProgID(const OLECHAR* progid, GUID* clsid);
/* Where the C++ declarations take a GUID by reference, C passes a pointer; the two are the same at
   the binary level. */
HRESULT CoCreateInstance(const GUID* clsid, void* outer, uint32_t ctx, const GUID* iid, void** out);
BSTR SysAllocString(const OLECHAR* s);
void SysFreeString(BSTR s);
HRESULT VariantClear(VARIANT* v);
HRESULT VariantCopy(VARIANT* to, const VARIANT* from);
HRESULT VariantChangeType(VARIANT* to, const VARIANT* from, uint16_t flags, uint16_t vt);

/* Vtables of the interfaces the host calls on the control, slot by slot. */
typedef struct Unknown {
  const struct UnknownVtbl* v;
} Unknown;
/* The order of the slots is the contract: a call goes to a position, not to a name. Every method
   takes the object itself as its first argument. */
struct UnknownVtbl {
  HRESULT (*QueryInterface)(void*, const GUID*, void**);
  ULONG (*AddRef)(void*);
  ULONG (*Release)(void*);
};
/* With the IUnknown table as first member, its three slots come first, as if they were written out
   here, and GetTypeInfoCount is the fourth slot. */
typedef struct {
  struct UnknownVtbl u;
  HRESULT (*GetTypeInfoCount)(void*, uint32_t*);
  HRESULT (*GetTypeInfo)(void*, uint32_t, uint32_t, void**);
  HRESULT (*GetIDsOfNames)(void*, const GUID*, OLECHAR**, uint32_t, uint32_t, DISPID*);
  HRESULT (*Invoke)(void*, DISPID, const GUID*, uint32_t, uint16_t, DISPPARAMS*, VARIANT*, void*,
                    uint32_t*);
} DispatchVtbl;
typedef struct {
  struct UnknownVtbl u;
  HRESULT (*EnumConnectionPoints)(void*, void**);
  HRESULT (*FindConnectionPoint)(void*, const GUID*, void**);
} ConnectionPointContainerVtbl;
/* Slots that this client does not call must still be listed, or those after them would move:
   Advise has to be the sixth entry. */
typedef struct {
  struct UnknownVtbl u;
  HRESULT (*GetConnectionInterface)(void*, GUID*);
  HRESULT (*GetConnectionPointContainer)(void*, void**);
  HRESULT (*Advise)(void*, void*, uint32_t*);
  HRESULT (*Unadvise)(void*, uint32_t);
  HRESULT (*EnumConnections)(void*, void**);
} ConnectionPointVtbl;
typedef struct {
  struct UnknownVtbl u;
  HRESULT (*GetClassID)(void*, GUID*);
  HRESULT (*InitNew)(void*);
  HRESULT (*Load)(void*, void*, void*);
  HRESULT (*Save)(void*, void*, int32_t, int32_t);
} PersistPropertyBagVtbl;
typedef struct {
  struct UnknownVtbl u;
  HRESULT (*Read)(void*, const OLECHAR*, VARIANT*, void*);
  HRESULT (*Write)(void*, const OLECHAR*, VARIANT*);
} PropertyBagVtbl;

/* Reads the vtable pointer at the start of the object and views it as the table named. The obj
   argument is evaluated twice, so pass a plain variable. At least one argument must follow the
   slot, which is why Release has a macro of its own. */
#define CALL(obj, Vtbl, slot, ...) (((const Vtbl*)((Unknown*)(obj))->v)->slot((obj), __VA_ARGS__))
#define RELEASE(obj) (((Unknown*)(obj))->v->Release(obj))

/* CHECK adds to this and carries on, so one run can report several failures; main turns the total
   into the exit code. */
static int failures;
#define CHECK(cond)                                                 \
  do {                                                              \
    if (!(cond)) {                                                  \
      fprintf(stderr, "c_client.c:%d: failed: %s\n", __LINE__, #cond); \
      ++failures;                                                   \
    }                                                               \
  } while (0)

/* Comparing bytes is valid because the structure has no padding: 4 + 2 + 2 + 8 bytes make 16. */
static int same_guid(const GUID* a, const GUID* b) { return memcmp(a, b, sizeof *a) == 0; }

/* Counts 16-bit units up to the terminator. strlen would stop early, because the second byte of an
   ASCII character is already zero. */
static size_t u16len(const OLECHAR* s) {
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

/* ---- the event sink: an IDispatch that counts Change ---- */
typedef struct {
  /* Must stay the first field: a caller takes the address of the object as the address of its
     vtable pointer. */
  const DispatchVtbl* v;
  ULONG refs;
  int changes;
} Sink;

/* Answers to the event interface as well as to IDispatch, with the same pointer, because both use
   the same table. Success hands out a reference, so the count goes up here and the caller must
   release it. */
static HRESULT sink_qi(void* self, const GUID* iid, void** out) {
  if (same_guid(iid, &IID_IUnknown) || same_guid(iid, &IID_IDispatch) ||
      same_guid(iid, &DIID_Events)) {
    *out = self;
    ((Sink*)self)->refs++;
    return S_OK;
  }
  *out = NULL;
  return E_NOINTERFACE;
}
static ULONG sink_addref(void* self) { return ++((Sink*)self)->refs; }
/* Nothing is freed at zero, because the sink lives on the stack of main. The count is there so
   that main can check that all references came back. */
static ULONG sink_release(void* self) { return --((Sink*)self)->refs; }
/* Zero says that there is no type information, which agrees with the refusal in sink_typeinfo. */
static HRESULT sink_count(void* self, uint32_t* n) {
  (void)self;
  *n = 0;
  return S_OK;
}
static HRESULT sink_typeinfo(void* self, uint32_t i, uint32_t lcid, void** out) {
  (void)self, (void)i, (void)lcid;
  *out = NULL;
  return E_NOTIMPL;
}
static HRESULT sink_ids(void* self, const GUID* iid, OLECHAR** names, uint32_t n, uint32_t lcid,
                        DISPID* ids) {
  (void)self, (void)iid, (void)names, (void)n, (void)lcid, (void)ids;
  return E_NOTIMPL;
}
static HRESULT sink_invoke(void* self, DISPID id, const GUID* iid, uint32_t lcid, uint16_t flags,
                           DISPPARAMS* params, VARIANT* result, void* info, uint32_t* arg_err) {
  (void)iid, (void)lcid, (void)flags, (void)params, (void)result, (void)info, (void)arg_err;
  /* Other events are accepted too, but they do not count. */
  if (id == DISPID_CHANGE) ((Sink*)self)->changes++;
  return S_OK;
}
static const DispatchVtbl sink_vtbl = {{sink_qi, sink_addref, sink_release},
                                       sink_count,
                                       sink_typeinfo,
                                       sink_ids,
                                       sink_invoke};

/* ---- the property bag: names and values in a small table ---- */
enum { BagSize = 32 };
/* Entries 0 to count - 1 are in use, and names[i] belongs to values[i]. The bag owns both, the
   name as a heap copy and the value as its own VARIANT; main frees them at the end. */
typedef struct {
  const PropertyBagVtbl* v;
  ULONG refs;
  int count;
  OLECHAR* names[BagSize];
  VARIANT values[BagSize];
} Bag;

static HRESULT bag_qi(void* self, const GUID* iid, void** out) {
  if (same_guid(iid, &IID_IUnknown) || same_guid(iid, &IID_IPropertyBag)) {
    *out = self;
    ((Bag*)self)->refs++;
    return S_OK;
  }
  *out = NULL;
  return E_NOINTERFACE;
}
static ULONG bag_addref(void* self) { return ++((Bag*)self)->refs; }
static ULONG bag_release(void* self) { return --((Bag*)self)->refs; }
/* Returns the index or -1. The match is exact, including case. Lengths are compared first, so
   memcmp never reads past the end of the shorter name. */
static int bag_find(Bag* bag, const OLECHAR* name) {
  for (int i = 0; i < bag->count; ++i) {
    size_t n = u16len(name);
    if (u16len(bag->names[i]) == n && memcmp(bag->names[i], name, n * sizeof *name) == 0) return i;
  }
  return -1;
}
static HRESULT bag_read(void* self, const OLECHAR* name, VARIANT* value, void* log) {
  (void)log;
  Bag* bag = self;
  int i = bag_find(bag, name);
  /* This is the usual answer of a property bag for a name it does not hold, and it lets the reader
     fall back on a default. */
  if (i < 0) return E_INVALIDARG;
  /* The tag on entry is the type that the caller wants. VT_EMPTY takes the value as it was stored;
     with another tag, such as VT_BSTR, the value is converted to that type. */
  if (value->vt == VT_EMPTY) return VariantCopy(value, &bag->values[i]);
  return VariantChangeType(value, &bag->values[i], 0, value->vt);
}
static HRESULT bag_write(void* self, const OLECHAR* name, VARIANT* value) {
  Bag* bag = self;
  int i = bag_find(bag, name);
  if (i < 0) {
    /* Tested before count grows, so the index stays below 32. A full bag still accepts a new value
       for a name it already has. */
    if (bag->count == BagSize) return E_INVALIDARG;
    i = bag->count++;
    size_t n = u16len(name);
    /* The extra zeroed unit is the terminator; memcpy copies only the n characters before it. */
    bag->names[i] = calloc(n + 1, sizeof *name);
    memcpy(bag->names[i], name, n * sizeof *name);
    /* A zeroed value is VT_EMPTY, so the VariantClear below works on a valid VARIANT for a new
       entry as well as for an old one. */
    memset(&bag->values[i], 0, sizeof bag->values[i]);
  }
  VariantClear(&bag->values[i]);
  /* The bag keeps a copy of its own, since the caller remains the owner of value and may clear it
     after the call. */
  return VariantCopy(&bag->values[i], value);
}
static const PropertyBagVtbl bag_vtbl = {{bag_qi, bag_addref, bag_release}, bag_read, bag_write};

/* ---- driving the control by name ---- */
static DISPID id_of(void* control, const OLECHAR* name) {
  OLECHAR* names[1] = {(OLECHAR*)name};
  /* Stays -1, the id for an unknown name, when the lookup fails without writing it. */
  DISPID id = -1;
  CHECK(CALL(control, DispatchVtbl, GetIDsOfNames, &GUID_NULL_, names, 1, 0x409, &id) == S_OK);
  return id;
}
/* Sets Text through the late-bound interface, which also makes the control raise Change to a
   connected sink. */
static void put_text(void* control, const OLECHAR* text) {
  VARIANT arg;
  memset(&arg, 0, sizeof arg);
  arg.vt = VT_BSTR;
  /* A BSTR carries its length in front of the characters, so a literal cannot be passed directly. */
  arg.u.bstrVal = SysAllocString(text);
  DISPID named = DISPID_PROPERTYPUT;
  DISPPARAMS params = {&arg, &named, 1, 1};
  CHECK(CALL(control, DispatchVtbl, Invoke, id_of(control, u"Text"), &GUID_NULL_, 0x409,
             DISPATCH_PROPERTYPUT, &params, NULL, NULL, NULL) == S_OK);
  /* Frees the string: an argument still belongs to the caller after Invoke. */
  VariantClear(&arg);
}
/* Returns 1 or 0 and leaves the reporting to the caller's CHECK. The type is tested before the
   pointer is used, since the union holds a string only under VT_BSTR. */
static int text_is(void* control, const OLECHAR* expected) {
  VARIANT result;
  memset(&result, 0, sizeof result);
  DISPPARAMS none = {NULL, NULL, 0, 0};
  HRESULT h = CALL(control, DispatchVtbl, Invoke, id_of(control, u"Text"), &GUID_NULL_, 0x409,
                   DISPATCH_PROPERTYGET, &none, &result, NULL, NULL);
  int same = h == S_OK && result.vt == VT_BSTR &&
             u16len(result.u.bstrVal) == u16len(expected) &&
             memcmp(result.u.bstrVal, expected, u16len(expected) * sizeof *expected) == 0;
  /* Comes after the comparison, because it frees the string that was compared. */
  VariantClear(&result);
  return same;
}
/* Gives the caller one reference, to be dropped with RELEASE. On failure control normally stays
   NULL and the failed check has been counted. */
static void* create(void) {
  GUID clsid;
  void* control = NULL;
  CHECK(CLSIDFromProgID(u"kelvane.Scrivora", &clsid) == S_OK);
  CHECK(CoCreateInstance(&clsid, NULL, CLSCTX_INPROC_SERVER, &IID_IDispatch, &control) == S_OK);
  return control;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: c_client KELVANE_OCX\n");
    return 2;
  }
  /* This handle is not closed, so the library stays loaded until the process ends. */
  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    fprintf(stderr, "%s\n", dlerror());
    return 1;
  }
  HRESULT (*register_server)(void) = (HRESULT(*)(void))dlsym(library, "DllRegisterServer");
  /* A missing export fails the check without a call through NULL. Registration must come before
     create, which looks the control up by ProgID. */
  CHECK(register_server && register_server() == S_OK);

  void* control = create();
  if (!control) return 1;

  /* Events: the sink is called for Change while connected, and not after. */
  Sink sink = {&sink_vtbl, 1, 0};
  void* container = NULL;
  void* point = NULL;
  uint32_t cookie = 0;
  CHECK(CALL(control, struct UnknownVtbl, QueryInterface, &IID_IConnectionPointContainer,
             &container) == S_OK);
  CHECK(CALL(container, ConnectionPointContainerVtbl, FindConnectionPoint, &DIID_Events, &point) ==
        S_OK);
  CHECK(CALL(point, ConnectionPointVtbl, Advise, &sink, &cookie) == S_OK);
  put_text(control, u"typed in C");
  /* At least one, since the test does not fix how often a single assignment raises Change. */
  CHECK(sink.changes >= 1);
  CHECK(CALL(point, ConnectionPointVtbl, Unadvise, cookie) == S_OK);
  /* The count is remembered before the second change of text, so a late event would make the two
     differ. */
  const int seen = sink.changes;
  put_text(control, u"after Unadvise");
  CHECK(sink.changes == seen);
  /* Back to the one reference that main holds: what Advise took on the sink has been given back. */
  CHECK(sink.refs == 1);
  RELEASE(point);
  RELEASE(container);

  /* Persistence: what one control saves into the bag, a second one loads. */
  put_text(control, u"kept in the bag");
  Bag bag = {&bag_vtbl, 1, 0, {0}, {{0}}};
  void* persist = NULL;
  CHECK(CALL(control, struct UnknownVtbl, QueryInterface, &IID_IPersistPropertyBag, &persist) ==
        S_OK);
  /* The two nonzero flags ask the control to clear its dirty state and to save all properties,
     even those at their defaults. */
  CHECK(CALL(persist, PersistPropertyBagVtbl, Save, &bag, -1, -1) == S_OK);
  CHECK(bag_find(&bag, u"Text") >= 0);
  /* Both references belong to the first control, so it is gone before the second one is created
     and the text can only come from the bag. */
  RELEASE(persist);
  RELEASE(control);

  void* second = create();
  CHECK(CALL(second, struct UnknownVtbl, QueryInterface, &IID_IPersistPropertyBag, &persist) ==
        S_OK);
  /* No error log is passed; the interface allows NULL for it. */
  CHECK(CALL(persist, PersistPropertyBagVtbl, Load, &bag, NULL) == S_OK);
  CHECK(text_is(second, u"kept in the bag"));
  RELEASE(persist);
  RELEASE(second);
  /* Neither Save nor Load left a reference to the bag behind, so its content may be freed below. */
  CHECK(bag.refs == 1);

  for (int i = 0; i < bag.count; ++i) {
    free(bag.names[i]);
    VariantClear(&bag.values[i]);
  }
  if (failures == 0) printf("c_client: all checks passed\n");
  return failures == 0 ? 0 : 1;
}
