// The widget: a container form with one placed control, the box view over what the
// control's window shows, and an event binding whose events become signals.
#include "platform/qt/scrivora_widget.h"

#include <QResizeEvent>
#include <QVBoxLayout>
#include <vector>

#include "platform/container/form.h"
#include "platform/ole/bstr.h"
#include "platform/ole/com_error.h"
#include "platform/ole/event_binding.h"
#include "platform/qt/box_view.h"
#include "platform/qt/qt_backend.h"
#include "platform/qt/screen_measurer.h"
#include "platform/ui/backend.h"
#include "platform/ui/window_content.h"

namespace scrivora {

namespace {

constexpr std::u16string_view ControlName = u"Scrivora1";
constexpr std::u16string_view ProgId = u"kelvane.Scrivora";

// Pixels become twips at the measurer's own scale, so the size given to the control agrees with
// what the view lays out: 200 by 100 pixels gives 3000 by 1500 twips.
container::Extent extent_of(const QSize& size) {
  const double twips = qtui::ScreenMeasurer::TwipsPerPixel;
  return {float(size.width() * twips), float(size.height() * twips)};
}

// The control's dialogs as real windows, once per process, unless the host chose.
void install_qt_backend() {
  // A function-local static is built on the first call and lives until the process exits, so the
  // backend does not depend on the widget that happened to install it.
  static qtui::QtBackend backend;
  if (ui::headless_active()) backend.install();
}

// VariantCopyInd follows a by-reference argument to its value, so the switch sees VT_I2 rather
// than VT_I2 with VT_BYREF. A failed copy gives an invalid QVariant.
QVariant to_qvariant(const ole::VARIANT& arg) {
  ole::Variant v;
  if (ole::FAILED(ole::VariantCopyInd(v.get(), &arg))) return {};
  switch (v.vt()) {
    case ole::VT_I2:
    case ole::VT_I4:
      return v.to_i4();
    case ole::VT_R4:
    case ole::VT_R8:
      return v.to_r8();
    case ole::VT_BOOL:
      return v.to_bool() != 0;
    case ole::VT_BSTR: {
      const std::u16string s = v.to_string();
      return QString::fromUtf16(s.data(), qsizetype(s.size()));
    }
    default:
      return {};  // objects (drag-and-drop data) stay with the control
  }
}

// The result's type follows the QVariant, not the argument it will be assigned to. Types without a
// case go through toInt(), which gives 0 when there is no conversion.
ole::Variant from_qvariant(const QVariant& q) {
  switch (q.typeId()) {
    case QMetaType::Bool:
      return ole::Variant::from_bool(q.toBool());
    case QMetaType::Double:
    case QMetaType::Float:
      return ole::Variant::from_r8(q.toDouble());
    case QMetaType::QString: {
      const QString s = q.toString();
      return ole::Variant::from_string(
          std::u16string_view(reinterpret_cast<const char16_t*>(s.utf16()), std::size_t(s.size())));
    }
    default:
      return ole::Variant::from_i4(q.toInt());
  }
}

}  // namespace

// Members are destroyed in reverse order, so the event binding goes before the form that holds the
// control. The view is also a Qt child of the widget, hence the plain pointer.
struct ScrivoraWidget::Parts {
  container::Form form{u"ScrivoraWidget"};
  container::PlacedControl* placed = nullptr;
  ole::EventBinding events;
  qtui::BoxView* view = nullptr;
};

ScrivoraWidget::ScrivoraWidget(QWidget* parent)
    : QWidget(parent), parts_(std::make_unique<Parts>()) {
  install_qt_backend();
  parts_->placed = &parts_->form.place(ControlName, ProgId, extent_of(size()));
  // The control's window (IOleWindow) shows its box; the view draws what it shows.
  ole::HWND window = 0;
  if (auto w = parts_->placed->object.query<ole::IOleWindow>(ole::IID_IOleWindow))
    w->GetWindow(&window);
  // A throw here skips ~ScrivoraWidget, but parts_ is already built, so its own destructor
  // releases the form.
  if (!ui::window_content(window).box)
    throw ole::ComError(ole::E_NOINTERFACE, u"The control gives the view no access to its box");
  parts_->events = ole::EventBinding(parts_->placed->object.get());
  parts_->events.on_any([this](ole::DISPID, std::u16string_view name,
                               std::span<ole::VARIANT> args) { relay(name, args); });
  parts_->view = new qtui::BoxView(window, this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(parts_->view);
  setFocusProxy(parts_->view);
}

ScrivoraWidget::~ScrivoraWidget() {
  // The view goes before the control it draws, and no event reaches a half-gone widget.
  parts_->events.disconnect();
  // Left to Qt, the child view would be deleted by the QWidget base destructor, after parts_ and
  // the control were gone.
  delete parts_->view;
  parts_->view = nullptr;
}

ole::ComPtr<ole::IDispatch> ScrivoraWidget::dispatch() const {
  return parts_->placed->dispatch();
}

ole::Automation ScrivoraWidget::control() const {
  return ole::Automation(dispatch());
}

ole::ComPtr<ole::IUnknown> ScrivoraWidget::object() const {
  return parts_->placed->object;
}

void ScrivoraWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  parts_->form.resize(ControlName, extent_of(event->size()));
}

// The general signal goes first, and the specific ones start from the values its handlers left.
// Each value that ends up different is written back to its argument.
void ScrivoraWidget::relay(std::u16string_view name, std::span<ole::VARIANT> args) {
  QVariantList values;
  for (const ole::VARIANT& a : args) values.push_back(to_qvariant(a));
  // Kept for comparison, so that an argument no handler changed is not rewritten. If KeyPress
  // arrives with 97 and a handler sets 0, the two lists differ at index 0 and 0 goes back.
  const QVariantList before = values;
  const QString qname = QString::fromUtf16(name.data(), qsizetype(name.size()));
  emit controlEvent(qname, values);
  if (name == u"Change") emit change();
  if (name == u"SelChange") emit selChange();
  if (name == u"KeyPress" && !values.isEmpty()) {
    int key_ascii = values[0].toInt();
    emit keyPress(key_ascii);
    values[0] = key_ascii;
  }
  if (name == u"Validate" && !values.isEmpty()) {
    bool cancel = values[0].toBool();
    emit validate(cancel);
    values[0] = cancel;
  }
  // Both bounds are needed because a handler gets the list itself and may lengthen or shorten it.
  for (qsizetype i = 0; i < values.size() && i < qsizetype(args.size()); ++i)
    if (values[i] != before[i] && (args[i].vt & ole::VT_BYREF))
      ole::assign_by_ref(args[i], from_qvariant(values[i]));
}

}  // namespace scrivora
