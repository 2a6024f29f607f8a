// Form: the control container. It places controls on a form (created by ProgID through
// the class loader, or handed in), gives each a Site, delivers the container events
// (Initialize, Resize, ReadProperties, WriteProperties) through the site protocol and
// IPersistPropertyBag, and saves and loads the whole form as a form file.
//
// A new control: SetSite, InitNew, Initialize at its designed extent; `resize` afterwards
// delivers Resize when the extent changes. A loaded control: SetSite with the saved
// extent, Initialize, then ReadProperties from its saved bag.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/container/property_bag.h"
#include "platform/container/site.h"
#include "platform/container/site_protocol.h"
#include "platform/ole/com_ptr.h"

namespace container {

// The extent a newly placed control starts with, twips (the control's designed size).
inline constexpr Extent NewControlExtent{4815, 3645};

struct PlacedControl {
  std::u16string name;
  std::u16string prog_id;
  ole::ComPtr<ole::IUnknown> object;
  ole::ComPtr<Site> site;

  // The control's automation interface (null if it has none).
  ole::ComPtr<ole::IDispatch> dispatch() const {
    return object.query<ole::IDispatch>(ole::IID_IDispatch);
  }
};

class Form {
 public:
  // Creates a control object from its ProgID; throws ole::ComError when it cannot.
  using Factory = std::function<ole::ComPtr<ole::IUnknown>(std::u16string_view prog_id)>;

  // The class loader: CLSIDFromProgID, then CoCreateInstance for an in-process server.
  static ole::ComPtr<ole::IUnknown> create_by_prog_id(std::u16string_view prog_id);

  explicit Form(std::u16string name = u"Form1", Factory factory = &Form::create_by_prog_id);
  ~Form();
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  const std::u16string& name() const { return name_; }
  const std::vector<std::unique_ptr<PlacedControl>>& controls() const { return controls_; }
  PlacedControl* find(std::u16string_view name) const;

  // Places a new instance (a name already in use is refused).
  PlacedControl& place(std::u16string_view name, std::u16string_view prog_id,
                       Extent extent = NewControlExtent);
  PlacedControl& place(std::u16string_view name, ole::IUnknown* control,
                       std::u16string_view prog_id, Extent extent = NewControlExtent);

  // Sets a control's extent; Resize when it changed.
  void resize(std::u16string_view name, Extent extent);

  // WriteProperties of every control into a fresh bag, then the form file (atomically).
  void save(const std::filesystem::path& path) const;
  // Replaces the form's controls by those of the file. On any failure (a damaged file,
  // a control that cannot be created or refuses its properties) the form is unchanged.
  void load(const std::filesystem::path& path);

  // A control's current properties, as WriteProperties gives them.
  ole::ComPtr<PropertyBag> write_properties(const PlacedControl& control) const;

 private:
  std::unique_ptr<PlacedControl> attach(std::u16string_view name, ole::ComPtr<ole::IUnknown> object,
                                        std::u16string_view prog_id, Extent extent) const;

  std::u16string name_;
  Factory factory_;
  std::vector<std::unique_ptr<PlacedControl>> controls_;
};

}  // namespace container
