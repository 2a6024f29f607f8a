// The control container: placing controls, delivering the container events, and saving
// and loading the form.
#include "platform/container/form.h"

#include <algorithm>
#include <utility>

#include "platform/container/form_file.h"
#include "platform/ole/bstr.h"
#include "platform/ole/class_loader.h"
#include "platform/ole/com_error.h"

namespace container {
namespace {

// Hosts controls on a form: creates or takes them, gives them a site, delivers their life-cycle
// calls, and saves or loads them with their properties. Both place and load go through attach,
// which sets the site before any other call, and a control joins controls_ only after its start-up
// calls have succeeded. Failing HRESULTs pass through deliver and fail, which turn them into a
// ComError naming the control and the step.
[[noreturn]] void fail(ole::HRESULT code, std::u16string_view control, std::u16string_view what) {
  std::u16string text = u"control '";
  text += control;
  text += u"': ";
  text += what;
  throw ole::ComError(code, std::move(text));
}

// Queried afresh for each use. The reference lasts as long as the returned pointer, which in the
// chained calls is to the end of the statement.
ole::ComPtr<IScrivoraControl> protocol(const PlacedControl& control) {
  auto p = control.object.query<IScrivoraControl>(IID_IScrivoraControl);
  if (!p) fail(ole::E_NOINTERFACE, control.name, u"does not take a container site");
  return p;
}

ole::ComPtr<ole::IPersistPropertyBag> persistence(const PlacedControl& control) {
  auto p = control.object.query<ole::IPersistPropertyBag>(ole::IID_IPersistPropertyBag);
  if (!p) fail(ole::E_NOINTERFACE, control.name, u"cannot persist its properties");
  return p;
}

// Carries a failing HRESULT on, naming the control and the event.
void deliver(ole::HRESULT h, const PlacedControl& control, std::u16string_view event) {
  if (ole::SUCCEEDED(h)) return;
  std::u16string what(event);
  what += u" failed";
  fail(h, control.name, what);
}

}  // namespace

ole::ComPtr<ole::IUnknown> Form::create_by_prog_id(std::u16string_view prog_id) {
  // The copy supplies the terminating null that the view does not promise and CLSIDFromProgID
  // needs.
  const std::u16string id(prog_id);
  ole::CLSID clsid{};
  ole::check(ole::CLSIDFromProgID(id.c_str(), &clsid));
  ole::ComPtr<ole::IUnknown> object;
  ole::check(ole::CoCreateInstance(clsid, nullptr, ole::CLSCTX_INPROC_SERVER, ole::IID_IUnknown,
                                   object.put_void()));
  return object;
}

Form::Form(std::u16string name, Factory factory)
    : name_(std::move(name)), factory_(std::move(factory)) {}

// A control can outlive the form through references held elsewhere, so its site is taken away
// here. The query is made directly because protocol would throw, which a destructor must not do.
Form::~Form() {
  for (const auto& control : controls_)
    if (auto p = control->object.query<IScrivoraControl>(IID_IScrivoraControl)) p->SetSite(nullptr);
}

PlacedControl* Form::find(std::u16string_view name) const {
  auto it = std::find_if(controls_.begin(), controls_.end(),
                         [&](const auto& c) { return c->name == name; });
  return it == controls_.end() ? nullptr : it->get();
}

// Makes the record and its site but leaves controls_ alone; the caller adds the control once its
// remaining start-up steps have succeeded.
std::unique_ptr<PlacedControl> Form::attach(std::u16string_view name,
                                            ole::ComPtr<ole::IUnknown> object,
                                            std::u16string_view prog_id, Extent extent) const {
  if (!object) fail(ole::E_POINTER, name, u"no object");
  auto control = std::make_unique<PlacedControl>(PlacedControl{
      std::u16string(name), std::u16string(prog_id), std::move(object), Site::create(extent)});
  deliver(protocol(*control)->SetSite(control->site.get()), *control, u"SetSite");
  return control;
}

PlacedControl& Form::place(std::u16string_view name, std::u16string_view prog_id, Extent extent) {
  // Checked before the factory runs, so a duplicate name creates no object. The other overload
  // repeats the test for callers that bring their own object.
  if (find(name)) fail(ole::E_INVALIDARG, name, u"the name is already in use");
  return place(name, factory_(prog_id).get(), prog_id, extent);
}

PlacedControl& Form::place(std::u16string_view name, ole::IUnknown* object,
                           std::u16string_view prog_id, Extent extent) {
  if (find(name)) fail(ole::E_INVALIDARG, name, u"the name is already in use");
  auto control = attach(name, ole::ComPtr<ole::IUnknown>(object), prog_id, extent);
  // A new instance gets no initialisation of its properties beyond the standard InitNew.
  const ole::HRESULT init = persistence(*control)->InitNew();
  // E_NOTIMPL is accepted as a control with nothing to initialise; other failures stop the
  // placing.
  if (init != ole::E_NOTIMPL) deliver(init, *control, u"InitNew");
  deliver(protocol(*control)->OnInitialize(), *control, u"Initialize");
  // Added last, so a failure above leaves the form's list unchanged. Until then find does not see
  // the control, even during its Initialize.
  controls_.push_back(std::move(control));
  // The vector holds pointers, so this reference stays valid when later placings make it grow.
  return *controls_.back();
}

void Form::resize(std::u16string_view name, Extent extent) {
  PlacedControl* control = find(name);
  if (!control) fail(ole::E_INVALIDARG, name, u"no such control");
  // An unchanged extent raises no Resize.
  if (control->site->extent() == extent) return;
  // The site is updated first, so a control that asks it for the extent during OnResize gets the
  // new one.
  control->site->set_extent(extent);
  deliver(protocol(*control)->OnResize(), *control, u"Resize");
}

ole::ComPtr<PropertyBag> Form::write_properties(const PlacedControl& control) const {
  auto bag = PropertyBag::create();
  // The two flags ask the control to clear its dirty state and to save all properties, including
  // those at their defaults.
  deliver(persistence(control)->Save(bag.get(), 1, 1), control, u"WriteProperties");
  return bag;
}

void Form::save(const std::filesystem::path& path) const {
  FormRecord form{name_, {}};
  for (const auto& control : controls_)
    form.controls.push_back(
        {control->name, control->prog_id, control->site->extent(), write_properties(*control)});
  // The file is written after all bags are filled, so a control that fails to save stops the call
  // before the file is touched.
  write_form_file(path, form);
}

void Form::load(const std::filesystem::path& path) {
  FormRecord form = read_form_file(path);
  // The new controls are built beside the old ones, and the form is switched over only when the
  // whole file has loaded.
  std::vector<std::unique_ptr<PlacedControl>> loaded;
  try {
    for (ControlRecord& record : form.controls) {
      if (std::any_of(loaded.begin(), loaded.end(),
                      [&](const auto& c) { return c->name == record.name; }))
        fail(FormFileError, record.name, u"appears twice in the form file");
      auto control = attach(record.name, factory_(record.prog_id), record.prog_id, record.extent);
      // Initialize comes before ReadProperties, so values from the file land on top of whatever it
      // set. InitNew is not called here: under the persistence contract, Load takes its place.
      deliver(protocol(*control)->OnInitialize(), *control, u"Initialize");
      deliver(persistence(*control)->Load(record.bag.get(), nullptr), *control, u"ReadProperties");
      loaded.push_back(std::move(control));
    }
  } catch (const ole::ComError& e) {
    // The controls made so far go; the form keeps what it had.
    for (const auto& control : loaded) protocol(*control)->SetSite(nullptr);
    // Code and source pass through unchanged; the description gains the path in front of the
    // control's name.
    throw ole::ComError(e.code(),
                        ole::from_utf8("form file '" + path.string() + "': ") + e.description(),
                        e.source());
  }
  // The old controls lose their sites before the assignment below drops the form's references to
  // them.
  for (const auto& control : controls_)
    if (auto p = control->object.query<IScrivoraControl>(IID_IScrivoraControl)) p->SetSite(nullptr);
  controls_ = std::move(loaded);
  name_ = std::move(form.name);
}

}  // namespace container
