// Form files: the container's storage of a form and of each placed control's property
// bag, as JSON. Values are typed ("Boolean", "Integer", "Long", "Single", "Double",
// "Currency" (a number with up to four decimals), "String"); a font object is stored through its
// own IPersistPropertyBag as a nested bag under the type "font" and recreated with font::make_font
// on reading.
//
//   { "format": "scrivora-form", "version": 1, "name": "Form1",
//     "controls": [ { "name": "Scrivora1", "progid": "kelvane.Scrivora",
//                     "width": 4815, "height": 3645,
//                     "properties": { "ArrangeWords": { "type": "Boolean", "value": false },
//                                     "Font": { "type": "font", "properties": { ... } } } } ] }
//
// Reading a damaged or hand-edited file throws ole::ComError(FormFileError) whose
// description names the file, the control and the key; writing replaces the file
// atomically, so a failure leaves the old one.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/container/property_bag.h"
#include "platform/container/site.h"
#include "platform/ole/com_ptr.h"

namespace container {

// The control error "invalid file format".
inline constexpr ole::HRESULT FormFileError = ole::ctl_error(321);

struct ControlRecord {
  std::u16string name;
  std::u16string prog_id;
  Extent extent;
  ole::ComPtr<PropertyBag> bag;
};

struct FormRecord {
  std::u16string name;
  std::vector<ControlRecord> controls;
};

// The JSON text of a form; `origin` names it in errors (a path, or "<memory>").
std::string form_to_text(const FormRecord& form, std::string_view origin);
FormRecord form_from_text(std::string_view text, std::string_view origin);

void write_form_file(const std::filesystem::path& path, const FormRecord& form);
FormRecord read_form_file(const std::filesystem::path& path);

}  // namespace container
