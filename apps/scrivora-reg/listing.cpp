// Object-browser text of a type library model.
#include "apps/scrivora-reg/listing.h"

#include <cstdio>
#include <map>
#include <sstream>

#include "platform/ole/bstr.h"
#include "platform/ole/guid.h"

namespace scrivora_reg {

namespace {

using namespace ole;

// Turns a type library model into indented plain text. list_library writes the library header,
// then walks the types in model order; it prints coclasses and enumerations itself and passes
// interfaces to list_interface. Everything is appended to one stream, and the model is only read.
// flag_list and help_line return an empty string when there is nothing to show, so callers append
// them without a test. type_name and category_name search the two constant tables and have a
// fallback, so a value missing from them still prints.
struct VtName {
  VARTYPE vt;
  const char* name;
};
constexpr VtName vt_names[] = {
    {VT_I2, "Integer"},   {VT_I4, "Long"},         {VT_R4, "Single"},       {VT_R8, "Double"},
    {VT_CY, "Currency"},  {VT_DATE, "Date"},       {VT_BSTR, "String"},     {VT_DISPATCH, "Object"},
    {VT_BOOL, "Boolean"}, {VT_VARIANT, "Variant"}, {VT_UNKNOWN, "Unknown"}, {VT_UI1, "Byte"},
    {VT_UI4, "ULong"},
};

struct CategoryName {
  PROPCAT id;
  const char* name;
};
constexpr CategoryName category_names[] = {
    {PROPCAT_Misc, "Misc"},         {PROPCAT_Font, "Font"},
    {PROPCAT_Position, "Position"}, {PROPCAT_Appearance, "Appearance"},
    {PROPCAT_Behavior, "Behavior"}, {PROPCAT_Data, "Data"},
    {PROPCAT_List, "List"},         {PROPCAT_Text, "Text"},
    {PROPCAT_Scale, "Scale"},       {PROPCAT_DDE, "DDE"},
};

// Ids above 0xFFFF print as eight hex digits, the rest in decimal: 70000 gives 0x00011170 and 5
// gives 5. The comparison is signed, so a negative id takes the decimal form, -518 as -518.
std::string hex(DISPID id) {
  char buf[16];
  std::snprintf(buf, sizeof buf, id > 0xFFFF ? "0x%08X" : "%d", static_cast<unsigned>(id));
  return buf;
}

// The index is unchecked, so count must not exceed f.params.size(). A count of zero gives "()".
std::string params_of(const FuncModel& f, std::size_t count) {
  std::string out = "(";
  for (std::size_t i = 0; i < count; ++i) {
    const ParamModel& p = f.params[i];
    if (i) out += ", ";
    if (p.optional) out += "Optional ";
    out += p.by_ref ? "ByRef " : "ByVal ";
    out += to_utf8(p.name) + " As " + type_name(p.type);
  }
  return out + ")";
}

std::string help_line(const std::u16string& help) {
  return help.empty() ? std::string() : "      \"" + to_utf8(help) + "\"\n";
}

// Names follow the order of the list passed in, and bits without an entry are dropped. Dual plus
// hidden gives " [dual, hidden]", with a leading space so that it can directly follow a GUID.
std::string flag_list(WORD flags, std::initializer_list<std::pair<WORD, const char*>> names) {
  std::string out;
  for (const auto& [bit, name] : names)
    if (flags & bit) out += (out.empty() ? "" : ", ") + std::string(name);
  return out.empty() ? out : " [" + out + "]";
}

void list_interface(std::ostringstream& out, const TypeModel& t) {
  const bool dual = t.flags & TYPEFLAG_FDUAL;
  out << (dual ? "interface " : "dispinterface ") << to_utf8(t.name) << ' '
      << guid_to_string(t.guid)
      << flag_list(t.flags, {{TYPEFLAG_FDUAL, "dual"},
                             {TYPEFLAG_FHIDDEN, "hidden"},
                             {TYPEFLAG_FNONEXTENSIBLE, "nonextensible"},
                             {TYPEFLAG_FOLEAUTOMATION, "oleautomation"}})
      << '\n';
  if (!t.help.empty()) out << "  \"" << to_utf8(t.help) << "\"\n";

  // Properties: one entry per DISPID, with the accessors it has, grouped by category, the
  // browsable categories first (Misc -2 down to the last), then the non-browsable ones.
  std::map<long, std::string, std::greater<>> groups;
  // Accessors of one property are separate entries in t.funcs that share a DISPID. The first one
  // met produces the output and marks the id here, which makes the loop skip the others.
  std::map<DISPID, bool> listed;
  for (const FuncModel& f : t.funcs) {
    if (f.kind == INVOKE_FUNC || listed[f.id]) continue;
    listed[f.id] = true;
    std::string access;
    const FuncModel* get = nullptr;
    // Scans the whole list again because accessors of one id need not be adjacent. A getter
    // followed by a put gives "Get/Let".
    for (const FuncModel& g : t.funcs)
      if (g.id == f.id) {
        access += access.empty() ? "" : "/";
        access += g.kind == INVOKE_PROPERTYGET   ? "Get"
                  : g.kind == INVOKE_PROPERTYPUT ? "Let"
                                                 : "Set";
        if (g.kind == INVOKE_PROPERTYGET) get = &g;
      }
    const FuncModel& shown = get ? *get : f;
    std::string line = "    Property " + to_utf8(f.name);
    if (!shown.params.empty() && get) line += params_of(shown, shown.params.size());
    // Without a getter the type is that of the last parameter of the first accessor, the value
    // being assigned, so that accessor must have at least one parameter.
    line += " As " + type_name(get ? get->result : f.params.back().type) + "  [" + access +
            "]  id " + hex(f.id) + "\n" + help_line(f.help);
    // The map sorts keys from high to low, so -2 comes before -3, and category 0 is moved to -1000
    // to land behind them. category_name has no entry for -1000 and so heads that group
    // "(non-browsable)".
    groups[f.category == 0 ? -1000L : long{f.category}] += line;
  }
  if (!groups.empty()) {
    out << "  Properties:\n";
    for (const auto& [category, lines] : groups)
      out << "   " << category_name(static_cast<PROPCAT>(category)) << '\n' << lines;
  }
  bool any_method = false;
  for (const FuncModel& f : t.funcs) {
    if (f.kind != INVOKE_FUNC) continue;
    // The heading waits for the first method, so an interface without methods gets no empty
    // section.
    if (!any_method) out << (dual ? "  Methods:\n" : "  Events:\n");
    any_method = true;
    const bool returns = f.result.vt != VT_EMPTY && f.result.vt != VT_VOID;
    out << "    " << (dual ? (returns ? "Function " : "Sub ") : "Event ") << to_utf8(f.name)
        << params_of(f, f.params.size()) << (returns ? " As " + type_name(f.result) : "") << "  id "
        << hex(f.id) << '\n'
        << help_line(f.help);
  }
}

}  // namespace

// A declared name wins over the VARTYPE, so an enumeration appears under its own name. An unnamed
// type outside the table prints its number, such as "vt20".
std::string type_name(const ole::TypeRef& t) {
  if (!t.name.empty()) return to_utf8(t.name);
  for (const VtName& v : vt_names)
    if (v.vt == t.vt) return v.name;
  return "vt" + std::to_string(t.vt);
}

std::string category_name(ole::PROPCAT c) {
  for (const CategoryName& n : category_names)
    if (n.id == c) return n.name;
  return "(non-browsable)";
}

std::string list_library(const LibraryModel& lib) {
  std::ostringstream out;
  out << "Library " << to_utf8(lib.name) << ' ' << guid_to_string(lib.guid) << " version "
      << lib.major << '.' << lib.minor << ", LCID " << lib.lcid << '\n';
  if (!lib.help.empty()) out << "  \"" << to_utf8(lib.help) << "\"\n";
  for (const TypeModel& t : lib.types) {
    out << '\n';
    switch (t.kind) {
      case TKIND_COCLASS:
        out << "coclass " << to_utf8(t.name) << ' ' << guid_to_string(t.guid)
            << flag_list(t.flags,
                         {{TYPEFLAG_FCONTROL, "control"}, {TYPEFLAG_FCANCREATE, "cancreate"}})
            << '\n';
        for (const ImplModel& i : t.impls)
          out << "  " << ((i.flags & IMPLTYPEFLAG_FSOURCE) ? "[default, source] " : "[default] ")
              << to_utf8(i.name) << '\n';
        break;
      case TKIND_ENUM:
        out << "enum " << to_utf8(t.name) << ' ' << guid_to_string(t.guid) << '\n';
        for (const ConstModel& c : t.consts)
          out << "    " << to_utf8(c.name) << " = " << c.value << '\n';
        break;
      case TKIND_DISPATCH:
      case TKIND_INTERFACE:
        list_interface(out, t);
        break;
      // Kinds without a layout of their own still leave a line with their name.
      default:
        out << to_utf8(t.name) << '\n';
    }
  }
  return out.str();
}

}  // namespace scrivora_reg
