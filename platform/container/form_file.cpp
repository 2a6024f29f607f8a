// Reading and writing form files (JSON through nlohmann_json).
#include "platform/container/form_file.h"

#include <array>
#include <cmath>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>

#include "platform/fileio/atomic_file.h"
#include "platform/fileio/file_name.h"
#include "platform/font/font.h"
#include "platform/ole/bstr.h"
#include "platform/ole/com_error.h"

namespace container {
namespace {

using Json = nlohmann::ordered_json;
using ole::Variant;

// Converts between a FormRecord and the text of a form file, with one table of value types serving
// both directions. Writing runs from form_to_text through bag_to_json and value_to_json, and the
// finished text then goes to the atomic writer; reading checks the nesting and the header, then
// rebuilds each control's bag through the mirror functions. A Where goes down with the calls, so a
// failure deep inside a font still throws a ComError that names the file, the control and the key.
// Records are built in locals and returned at the end, so a failed read hands back nothing
// partial.
constexpr std::string_view Format = "scrivora-form";
// Compared for equality on reading, so raising it makes files with the earlier number unreadable
// unless form_from_text is taught to accept both.
constexpr int Version = 1;
constexpr std::string_view FontType = "font";
// Deeper nesting than a form ever has is refused before parsing.
constexpr int MaxNesting = 32;

// Where in the file a value is, for error messages.
struct Where {
  // A view, so the text passed as origin must outlive the Where. The temporary path.string() in
  // read_form_file lives until form_from_text has returned.
  std::string_view origin;
  std::string control;  // empty at form level
  std::string key;      // empty outside a property

  // Builds, for example, "form file 'a.json', control 'Scrivora1', key 'Font.Size': Single needs a
  // number", leaving out the empty parts. Callers rely on it not returning: they use the checked
  // value straight afterwards, and some functions end in this call without a return.
  [[noreturn]] void fail(std::string_view problem) const {
    std::string text = "form file '" + std::string(origin) + "'";
    if (!control.empty()) text += ", control '" + control + "'";
    if (!key.empty()) text += ", key '" + key + "'";
    text += ": ";
    text += problem;
    throw ole::ComError(FormFileError, ole::from_utf8(text));
  }
};

std::string utf8(std::u16string_view s) {
  return ole::to_utf8(s);
}

// ---- Typed values: one row per stored type ----

struct ValueType {
  // Saving picks its row by this tag and loading by the name, so both must be unique in the table.
  // A name already written to files has to stay as it is for them to load.
  ole::VARTYPE vt;
  std::string_view name;
  Json (*save)(const Variant&);
  Variant (*load)(const Json&, const Where&);
};

// The parser keeps non-negative whole numbers as unsigned and negative ones as signed, hence two
// branches. For SHORT, 40000 fails in the first because it exceeds 32767, and -40000 in the second
// because it is below -32768. 3.0 counts as a floating-point number and is refused.
template <class T>
T integer_in_range(const Json& value, const Where& where, std::string_view type) {
  if (!value.is_number_integer()) where.fail(std::string(type) + " needs a whole number");
  if (value.is_number_unsigned()) {
    const auto v = value.get<std::uint64_t>();
    // Compared as 64-bit unsigned before the cast; casting first could turn a huge number into a
    // small or negative one that passes.
    if (v > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
      where.fail(std::string(type) + " value out of range");
    return static_cast<T>(v);
  }
  const auto v = value.get<std::int64_t>();
  if (v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max())
    where.fail(std::string(type) + " value out of range");
  return static_cast<T>(v);
}

// Whole numbers are accepted too, so 5 in the file loads as 5.0 for a Single, Double or Currency.
double finite_number(const Json& value, const Where& where, std::string_view type) {
  if (!value.is_number()) where.fail(std::string(type) + " needs a number");
  const double v = value.get<double>();
  if (!std::isfinite(v)) where.fail(std::string(type) + " needs a finite number");
  return v;
}

// Each save function reads one member of the variant's union without looking at the tag, so it may
// be called only after value_to_json has matched vt to the row. A new stored type needs a row here
// and a larger array size.
const std::array<ValueType, 7> ValueTypes{{
    {ole::VT_BOOL, "Boolean", [](const Variant& v) { return Json(v.raw().boolVal != 0); },
     [](const Json& j, const Where& w) {
       if (!j.is_boolean()) w.fail("Boolean needs true or false");
       return Variant::from_bool(j.get<bool>());
     }},
    {ole::VT_I2, "Integer", [](const Variant& v) { return Json(v.raw().iVal); },
     [](const Json& j, const Where& w) {
       return Variant::from_i2(integer_in_range<ole::SHORT>(j, w, "Integer"));
     }},
    {ole::VT_I4, "Long", [](const Variant& v) { return Json(v.raw().lVal); },
     [](const Json& j, const Where& w) {
       return Variant::from_i4(integer_in_range<ole::LONG>(j, w, "Long"));
     }},
    {ole::VT_R4, "Single",
     [](const Variant& v) { return Json(static_cast<double>(v.raw().fltVal)); },
     [](const Json& j, const Where& w) {
       const double d = finite_number(j, w, "Single");
       // Tested while still a double, because converting a value beyond float's range, such as
       // 1e39, is undefined.
       if (std::fabs(d) > std::numeric_limits<float>::max()) w.fail("Single value out of range");
       return Variant::from_r4(static_cast<float>(d));
     }},
    {ole::VT_CY, "Currency",
     [](const Variant& v) { return Json(static_cast<double>(v.raw().cyVal.int64) / 10000.0); },
     [](const Json& j, const Where& w) {
       // Currency is held as a whole count of ten-thousandths, so 12.34 becomes 123400. Rounding
       // absorbs the binary error of the product and any further decimals: 1.23456 gives 12345.6,
       // stored as 12346, which is 1.2346.
       const double scaled = std::nearbyint(finite_number(j, w, "Currency") * 10000.0);
       // The bound lies a little under the 64-bit maximum of about 9.22e18, so the cast below
       // cannot overflow.
       if (std::fabs(scaled) >= 9.2e18) w.fail("Currency value out of range");
       return Variant::from_cy(ole::CY{static_cast<std::int64_t>(scaled)});
     }},
    {ole::VT_R8, "Double", [](const Variant& v) { return Json(v.raw().dblVal); },
     [](const Json& j, const Where& w) { return Variant::from_r8(finite_number(j, w, "Double")); }},
    {ole::VT_BSTR, "String",
     [](const Variant& v) { return Json(utf8(ole::bstr_view(v.raw().bstrVal))); },
     [](const Json& j, const Where& w) {
       if (!j.is_string()) w.fail("String needs a text");
       return Variant::from_string(ole::from_utf8(j.get<std::string>()));
     }},
}};

// Declared ahead because the calls form a circle: a bag holds values, a value may be a font, and a
// font is stored as a bag.
Json bag_to_json(const PropertyBag& bag, Where where);
ole::ComPtr<PropertyBag> bag_from_json(const Json& properties, Where where, bool nested);

// A font object is stored through its own persistence, as a nested bag.
Json object_to_json(ole::IUnknown* object, const Where& where) {
  if (!object) where.fail("an empty object reference cannot be stored");
  ole::ComPtr<ole::IFontDisp> font;
  // The font pointer serves only to test the kind of object. Loading creates a font for this type,
  // so any other object that can persist itself would come back as something else.
  if (ole::FAILED(object->QueryInterface(ole::IID_IFontDisp, font.put_void())) || !font)
    where.fail("only font objects can be stored");
  ole::ComPtr<ole::IPersistPropertyBag> persist;
  if (ole::FAILED(object->QueryInterface(ole::IID_IPersistPropertyBag, persist.put_void())) ||
      !persist)
    where.fail("the font object cannot save itself");
  auto nested = PropertyBag::create();
  // The two ones are the clear-dirty and save-all-properties flags: the font is asked to write its
  // default values as well, so the file does not lean on what the defaults are.
  const ole::HRESULT h = persist->Save(nested.get(), 1, 1);
  if (ole::FAILED(h)) where.fail("the font object failed to save itself");
  return Json{{"type", FontType}, {"properties", bag_to_json(*nested, where)}};
}

Variant object_from_json(const Json& entry, const Where& where) {
  auto properties = entry.find("properties");
  if (properties == entry.end() || !properties->is_object())
    where.fail("a font needs an object \"properties\"");
  auto nested = bag_from_json(*properties, where, true);
  // Starts from a default font and lets it load the nested bag through the same interface that
  // saved it.
  const ole::ComPtr<ole::IFontDisp> font = font::make_font(font::FontDesc{});
  ole::ComPtr<ole::IPersistPropertyBag> persist;
  if (ole::FAILED(font->QueryInterface(ole::IID_IPersistPropertyBag, persist.put_void())) ||
      !persist)
    where.fail("the font object cannot load itself");
  if (ole::FAILED(persist->Load(nested.get(), nullptr)))
    where.fail("the font's properties are invalid");
  return Variant::from_dispatch(font.get());
}

// Objects are handled first because they need recursion and error reporting, which the table's
// save functions lack. Other tags must equal a row's exactly, so VT_EMPTY, VT_DATE, arrays and
// VT_BYREF values end in the failure at the bottom.
Json value_to_json(const Variant& value, const Where& where) {
  const ole::VARTYPE vt = value.vt();
  if (vt == ole::VT_DISPATCH) return object_to_json(value.raw().pdispVal, where);
  if (vt == ole::VT_UNKNOWN) return object_to_json(value.raw().punkVal, where);
  for (const ValueType& type : ValueTypes)
    if (type.vt == vt) return Json{{"type", type.name}, {"value", type.save(value)}};
  where.fail("a value of variant type " + std::to_string(vt) + " cannot be stored");
}

// Type names match exactly, so "boolean" is unknown while "Boolean" loads.
Variant value_from_json(const Json& entry, const Where& where, bool nested) {
  if (!entry.is_object()) where.fail("a value needs an object with \"type\" and \"value\"");
  auto type = entry.find("type");
  if (type == entry.end() || !type->is_string()) where.fail("a value needs a text \"type\"");
  const std::string name = type->get<std::string>();
  if (name == FontType) {
    // Limits the recursion: a control's bag may hold a font, whose own bag may hold plain values
    // only.
    if (nested) where.fail("a font cannot hold another object");
    return object_from_json(entry, where);
  }
  for (const ValueType& row : ValueTypes) {
    if (row.name != name) continue;
    auto value = entry.find("value");
    if (value == entry.end()) where.fail("a value needs a \"value\"");
    return row.load(*value, where);
  }
  where.fail("unknown value type \"" + name + "\"");
}

Json bag_to_json(const PropertyBag& bag, Where where) {
  Json properties = Json::object();
  // Kept apart because where.key is overwritten for each entry. Inside "Font" the keys become
  // "Font.Name", then "Font.Size"; extending where.key itself would give "Font.Name.Size". The
  // Where is a copy, so the caller's key stays as it was.
  const std::string outer_key = where.key;
  for (const PropertyBag::Entry& entry : bag.entries()) {
    const std::string key = utf8(entry.key);
    where.key = outer_key.empty() ? key : outer_key + "." + key;
    properties[key] = value_to_json(entry.value, where);
  }
  return properties;
}

ole::ComPtr<PropertyBag> bag_from_json(const Json& properties, Where where, bool nested) {
  if (!properties.is_object()) where.fail("\"properties\" must be an object");
  const std::string outer_key = where.key;
  auto bag = PropertyBag::create();
  for (const auto& [key, entry] : properties.items()) {
    where.key = outer_key.empty() ? key : outer_key + "." + key;
    bag->set(ole::from_utf8(key), value_from_json(entry, where, nested));
  }
  return bag;
}

// Refuses nesting deeper than any form file has, so parsing and freeing stay shallow.
void check_nesting(std::string_view text, const Where& where) {
  int depth = 0;
  // Brackets inside a text value are not nesting, so the scan has to know when it is within
  // quotes.
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '{' || c == '[') {
      // Depth 32 passes and 33 fails. A property inside a font reaches 7: root, controls, control,
      // properties, font, its properties, value.
      if (++depth > MaxNesting) where.fail("nested too deeply");
    } else if (c == '}' || c == ']') {
      // Stray closing brackets can take the count below zero, but the parser then stops at the
      // first unmatched one. Balance and matching kinds are left to it.
      --depth;
    }
  }
}

// The result refers into the parsed document, so it is valid only while that document lives.
const Json& member(const Json& object, std::string_view name, const Where& where) {
  auto it = object.find(name);
  if (it == object.end()) where.fail("missing \"" + std::string(name) + "\"");
  return *it;
}

std::u16string text_member(const Json& object, std::string_view name, const Where& where) {
  const Json& value = member(object, name, where);
  if (!value.is_string()) where.fail("\"" + std::string(name) + "\" must be a text");
  return ole::from_utf8(value.get<std::string>());
}

// Zero is allowed, negative sizes are not. The upper bound is tested before narrowing to float.
float twips_member(const Json& object, std::string_view name, const Where& where) {
  const double v = finite_number(member(object, name, where), where, std::string(name));
  if (v < 0 || v > std::numeric_limits<float>::max())
    where.fail("\"" + std::string(name) + "\" out of range");
  return static_cast<float>(v);
}

}  // namespace

std::string form_to_text(const FormRecord& form, std::string_view origin) {
  Json controls = Json::array();
  for (const ControlRecord& control : form.controls) {
    const Where where{origin, utf8(control.name), {}};
    // A control without a bag is written with empty properties, so it reads back with an empty
    // bag, not a null one.
    Json properties = control.bag ? bag_to_json(*control.bag, where) : Json::object();
    controls.push_back(Json{{"name", where.control},
                            {"progid", utf8(control.prog_id)},
                            {"width", control.extent.width},
                            {"height", control.extent.height},
                            {"properties", std::move(properties)}});
  }
  const Json root{{"format", Format},
                  {"version", Version},
                  {"name", utf8(form.name)},
                  {"controls", std::move(controls)}};
  return root.dump(2) + "\n";
}

FormRecord form_from_text(std::string_view text, std::string_view origin) {
  Where where{origin, {}, {}};
  check_nesting(text, where);
  Json root;
  // parse_error derives from Json::exception, so its handler must stand first or the byte position
  // would be lost.
  try {
    root = Json::parse(text);
  } catch (const Json::parse_error& e) {
    where.fail("not valid JSON at byte " + std::to_string(e.byte));
  } catch (const Json::exception&) {
    // The parser refuses a number too large for any of its types as out of range.
    where.fail("not valid JSON (a number out of range)");
  }
  if (!root.is_object()) where.fail("the form must be a JSON object");
  const Json& format = member(root, "format", where);
  // The kind is tested before get, which would otherwise throw the library's own type error
  // outside the try block above instead of a ComError.
  if (!format.is_string() || format.get<std::string>() != Format)
    where.fail("not a form file (\"format\" is not \"scrivora-form\")");
  const Json& version = member(root, "version", where);
  if (!version.is_number_integer() || version.get<std::int64_t>() != Version)
    where.fail("unsupported version");

  FormRecord form{text_member(root, "name", where), {}};
  const Json& controls = member(root, "controls", where);
  if (!controls.is_array()) where.fail("\"controls\" must be a list");
  for (std::size_t i = 0; i < controls.size(); ++i) {
    const Json& entry = controls[i];
    // Until the name is read, errors identify the control by its position counted from 1, so the
    // second entry is "#2".
    std::string number = "#";
    number += std::to_string(i + 1);
    Where at{origin, std::move(number), {}};
    if (!entry.is_object()) at.fail("a control must be an object");
    ControlRecord control;
    control.name = text_member(entry, "name", at);
    // From here on, errors for this entry give its name instead of its position.
    at.control = utf8(control.name);
    control.prog_id = text_member(entry, "progid", at);
    control.extent = {twips_member(entry, "width", at), twips_member(entry, "height", at)};
    control.bag = bag_from_json(member(entry, "properties", at), at, false);
    form.controls.push_back(std::move(control));
  }
  return form;
}

namespace {

// A form file's name must reach the file system whole (platform/fileio/file_name.h).
void check_form_file_name(const std::filesystem::path& path) {
  if (fileio::path_is_whole(path)) return;
  throw ole::ComError(
      ole::CTL_E_BADFILENAME,
      ole::from_utf8("form file '" + fileio::shown_path(path) + "': bad file name"));
}

}  // namespace

void write_form_file(const std::filesystem::path& path, const FormRecord& form) {
  check_form_file_name(path);
  // The whole text is built before the disk is touched, so a value that cannot be stored leaves an
  // existing file as it was.
  const std::string text = form_to_text(form, path.string());
  try {
    fileio::write_atomically(path, text);
  } catch (const std::system_error& e) {
    throw ole::ComError(
        ole::CTL_E_DEVICEIOERROR,
        ole::from_utf8("form file '" + path.string() + "': cannot be written: " + e.what()));
  }
}

FormRecord read_form_file(const std::filesystem::path& path) {
  check_form_file_name(path);
  // Binary mode keeps line ends untranslated, so the byte position in a parse error matches the
  // file.
  std::ifstream in(path, std::ios::binary);
  if (!in)
    throw ole::ComError(ole::CTL_E_FILENOTFOUND,
                        ole::from_utf8("form file '" + path.string() + "': cannot be opened"));
  std::ostringstream text;
  // An empty file adds nothing here, and the empty text is then refused by the parser as not valid
  // JSON.
  text << in.rdbuf();
  return form_from_text(text.str(), path.string());
}

}  // namespace container
