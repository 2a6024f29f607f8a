// Markdown tables of a type library model, in the library's own order.
#include "apps/scrivora-reg/reference.h"

#include <cstdio>
#include <map>
#include <sstream>

#include "apps/scrivora-reg/listing.h"
#include "platform/ole/bstr.h"
#include "platform/ole/guid.h"

namespace scrivora_reg {

namespace {

using namespace ole;

std::string u8(const std::u16string& s) {
  return to_utf8(s);
}

// Text for a table cell: a '|' would end it.
std::string cell(const std::string& s) {
  std::string out;
  for (char c : s) out += c == '|' ? std::string("\\|") : std::string(1, c);
  return out.empty() ? "—" : out;
}

std::string dispid(DISPID id) {
  char buf[16];
  std::snprintf(buf, sizeof buf, id > 0xFFFF ? "0x%08X" : "%d", static_cast<unsigned>(id));
  return buf;
}

std::string params(const std::vector<ParamModel>& list, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    const ParamModel& p = list[i];
    if (i) out += ", ";
    out += std::string(p.optional ? "Optional " : "") + (p.by_ref ? "ByRef " : "ByVal ") +
           "`" + u8(p.name) + "` " + type_name(p.type);
  }
  return out;
}

bool returns(const FuncModel& f) {
  return f.result.vt != VT_EMPTY && f.result.vt != VT_VOID;
}

void interface_section(std::ostringstream& out, const TypeModel& t) {
  const bool dual = t.flags & TYPEFLAG_FDUAL;
  out << "## `" << u8(t.name) << "`\n\n"
      << (dual ? "Dual interface" : "Dispatch interface") << " " << guid_to_string(t.guid) << ".";
  if (!t.help.empty()) out << " " << u8(t.help);
  out << "\n\n";

  // Properties: one row per DISPID with the accessors it has, in declaration order.
  std::map<DISPID, bool> seen;
  std::ostringstream props;
  for (const FuncModel& f : t.funcs) {
    if (f.kind == INVOKE_FUNC || seen[f.id]) continue;
    seen[f.id] = true;
    std::string access;
    const FuncModel* get = nullptr;
    const FuncModel* put = nullptr;
    for (const FuncModel& g : t.funcs) {
      if (g.id != f.id || g.kind == INVOKE_FUNC) continue;
      access += access.empty() ? "" : "/";
      access += g.kind == INVOKE_PROPERTYGET ? "Get" : g.kind == INVOKE_PROPERTYPUT ? "Let" : "Set";
      (g.kind == INVOKE_PROPERTYGET ? get : put) = &g;
    }
    const std::string type = type_name(get ? get->result : put->params.back().type);
    const std::string index = get ? params(get->params, get->params.size())
                                  : params(put->params, put->params.size() - 1);
    props << "| `" << u8(f.name) << "` | " << cell(type) << " | " << access << " | "
          << dispid(f.id) << " | " << category_name(f.category) << " | " << cell(index) << " | "
          << cell(u8(f.help)) << " |\n";
  }
  if (!props.str().empty())
    out << "### Properties\n\n| Property | Type | Access | DISPID | Category | Parameters | Help string |\n"
        << "|---|---|---|---|---|---|---|\n"
        << props.str() << "\n";

  std::ostringstream funcs;
  bool all_by_ref = true;
  for (const FuncModel& f : t.funcs) {
    if (f.kind != INVOKE_FUNC) continue;
    for (const ParamModel& p : f.params) all_by_ref = all_by_ref && p.by_ref;
    funcs << "| `" << u8(f.name) << "` | " << dispid(f.id) << " | "
          << cell(params(f.params, f.params.size()));
    if (dual) funcs << " | " << (returns(f) ? type_name(f.result) : "—");
    funcs << " | " << cell(u8(f.help)) << " |\n";
  }
  if (!funcs.str().empty()) {
    if (dual)
      out << "### Methods\n\n| Method | DISPID | Parameters | Returns | Help string |\n"
          << "|---|---|---|---|---|\n";
    else
      out << "### Events\n\n"
          << (all_by_ref ? "Every parameter is passed by reference; a handler's change reaches "
                           "the control.\n\n"
                         : "")
          << "| Event | DISPID | Parameters | Help string |\n|---|---|---|---|\n";
    out << funcs.str() << "\n";
  }
}

}  // namespace

std::string reference_markdown(const LibraryModel& lib) {
  std::ostringstream out;
  out << "# Reference of the type library `" << u8(lib.name) << "`\n\n"
      << "Generated from the type library of kelvane.ocx by `kelvane_reference` at build time; "
         "do not edit (a test fails when this copy is stale).\n\n"
      << "Library " << guid_to_string(lib.guid) << ", version " << lib.major << "." << lib.minor
      << ", locale " << lib.lcid << (lib.help.empty() ? "" : ": \"" + u8(lib.help) + "\"")
      << ".\n\n";
  for (const TypeModel& t : lib.types)
    if (t.kind == TKIND_COCLASS) {
      out << "## Class `" << u8(t.name) << "`\n\nCLSID " << guid_to_string(t.guid) << ", ProgID `"
          << u8(lib.name) << "." << u8(t.name) << "`"
          << ((t.flags & TYPEFLAG_FCONTROL) ? ", a control" : "") << ". Implements:\n\n";
      for (const ImplModel& i : t.impls)
        out << "- `" << u8(i.name) << "`"
            << ((i.flags & IMPLTYPEFLAG_FSOURCE) ? " (default source: its events)" : " (default)")
            << "\n";
      out << "\n";
    }
  for (const TypeModel& t : lib.types)
    if (t.kind == TKIND_DISPATCH || t.kind == TKIND_INTERFACE) interface_section(out, t);
  out << "## Enumerations\n\n";
  for (const TypeModel& t : lib.types)
    if (t.kind == TKIND_ENUM) {
      out << "### `" << u8(t.name) << "`\n\n| Name | Value |\n|---|---|\n";
      for (const ConstModel& c : t.consts) out << "| `" << u8(c.name) << "` | " << c.value << " |\n";
      out << "\n";
    }
  std::string text = out.str();
  while (text.size() > 1 && text[text.size() - 1] == '\n' && text[text.size() - 2] == '\n')
    text.pop_back();
  return text;
}

}  // namespace scrivora_reg
