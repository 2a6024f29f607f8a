// Reading properties, their types and categories out of the type information, and the
// editors of the browser's value column.
#include "apps/scrivpad/property_browser.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <array>
#include <map>

#include "apps/scrivpad/type_info_names.h"
#include "platform/ole/bstr.h"
#include "platform/ole/com_error.h"
#include "platform/ole/typelib_abi.h"
#include "platform/ole/variant.h"

namespace scrivpad {
namespace {

// Names of the standard property categories, for controls that leave naming them to the
// browser.
constexpr std::array<std::pair<ole::PROPCAT, const char*>, 11> StandardCategories{{
    {-1, "Nil"},
    {-2, "Misc"},
    {-3, "Font"},
    {-4, "Position"},
    {-5, "Appearance"},
    {-6, "Behavior"},
    {-7, "Data"},
    {-8, "List"},
    {-9, "Text"},
    {-10, "Scale"},
    {-11, "DDE"},
}};

// Falls back in steps: a property with no mapping, or an object without category support, counts
// as -2 (Misc). The object's own name for the category wins over the standard table, and a
// category that neither can name is shown as "Misc". `categories` may be null.
QString category_name(ole::ICategorizeProperties* categories, ole::DISPID id) {
  ole::PROPCAT cat = -2;
  if (!categories || ole::FAILED(categories->MapPropertyToCategory(id, &cat))) cat = -2;
  ole::BSTR name = nullptr;
  if (categories && ole::SUCCEEDED(categories->GetCategoryName(cat, 0x0409, &name)) && name) {
    // The returned string belongs to the caller, so it is attached to an owner that frees it on
    // return.
    const auto owned = ole::Bstr::attach(name);
    return to_qstring(owned.get());
  }
  for (const auto& [value, text] : StandardCategories)
    if (value == cat) return QString::fromLatin1(text);
  return QStringLiteral("Misc");
}

// What a property's type says about how to edit it.
PropertyBrowser::Kind kind_of(ole::ITypeInfo* info, const ole::TYPEDESC& type,
                              std::vector<PropertyBrowser::Member>& members) {
  using Kind = PropertyBrowser::Kind;
  const ole::TYPEDESC* t = &type;
  // A getter in a dual view hands its value back through a pointer, so one pointer level is
  // removed first: a BSTR* return value arrives as VT_PTR to VT_BSTR and becomes Text.
  if (t->vt == ole::VT_PTR && t->lptdesc) t = t->lptdesc;
  if (t->vt == ole::VT_BOOL) return Kind::Boolean;
  if (t->vt == ole::VT_BSTR) return Kind::Text;
  // Every object-valued property is treated as a font, which makes its row read-only.
  if (t->vt == ole::VT_DISPATCH || t->vt == ole::VT_UNKNOWN) return Kind::Font;
  if (t->vt != ole::VT_USERDEFINED) return Kind::Number;
  ole::ComPtr<ole::ITypeInfo> ref;
  // `hreftype` has meaning only relative to `info`, the type information it was read from.
  if (ole::FAILED(info->GetRefTypeInfo(t->hreftype, ref.put()))) return Kind::Number;
  ole::BSTR name = nullptr;
  ref->GetDocumentation(ole::MEMBERID_NIL, &name, nullptr, nullptr, nullptr);
  const auto type_name = ole::Bstr::attach(name);
  ole::TYPEATTR* attr = nullptr;
  if (ole::FAILED(ref->GetTypeAttr(&attr))) return Kind::Number;
  // The fields are copied out because `attr` is invalid once it is released.
  const ole::TYPEKIND kind = attr->typekind;
  const ole::WORD vars = attr->cVars;
  ref->ReleaseTypeAttr(attr);
  // OLE_COLOR is recognised by its type name alone; its underlying type would make it a plain
  // number.
  if (type_name.view() == u"OLE_COLOR") return Kind::Colour;
  if (kind == ole::TKIND_ENUM) {
    for (ole::UINT i = 0; i < vars; ++i) {
      ole::VARDESC* var = nullptr;
      if (ole::FAILED(ref->GetVarDesc(i, &var))) continue;
      const auto names = member_names(ref.get(), var->memid);
      ole::LONG value = 0;
      // The conversion error is caught inside the loop so that the VARDESC is still released. The
      // member stays in the list with the value 0.
      try {
        if (var->lpvarValue) value = ole::Variant(*var->lpvarValue).to_i4();
      } catch (const ole::ComError&) {
      }
      members.push_back({names.empty() ? QString::number(value) : names.front(), value});
      ref->ReleaseVarDesc(var);
    }
    return Kind::Enumeration;
  }
  if (kind == ole::TKIND_DISPATCH || kind == ole::TKIND_INTERFACE) return Kind::Font;
  return Kind::Number;
}

// The cast to unsigned keeps system colours, which are negative as a LONG, at eight digits:
// -2147483643 gives "&H80000005&", and 255 gives "&H000000FF&".
QString colour_text(ole::LONG value) {
  return QStringLiteral("&H%1&").arg(quint32(value), 8, 16, QLatin1Char('0')).toUpper();
}

}  // namespace

// Walks the functions of the type information and keeps the getters that need no arguments. A null
// object, or one without type information, gives an empty list.
std::vector<PropertyBrowser::Property> PropertyBrowser::read_properties(ole::IDispatch* object) {
  std::vector<Property> out;
  ole::ComPtr<ole::ITypeInfo> info;
  if (!object || ole::FAILED(object->GetTypeInfo(0, 0x0409, info.put())) || !info) return out;
  // Category support is optional; category_name accepts the null pointer that results without it.
  auto categories = ole::ComPtr<ole::IDispatch>(object).query<ole::ICategorizeProperties>(
      ole::IID_ICategorizeProperties);
  ole::TYPEATTR* attr = nullptr;
  if (ole::FAILED(info->GetTypeAttr(&attr))) return out;
  const ole::WORD funcs = attr->cFuncs;
  info->ReleaseTypeAttr(attr);
  constexpr ole::WORD Hidden =
      ole::FUNCFLAG_FNONBROWSABLE | ole::FUNCFLAG_FHIDDEN | ole::FUNCFLAG_FRESTRICTED;
  for (ole::UINT i = 0; i < funcs; ++i) {
    ole::FUNCDESC* desc = nullptr;
    if (ole::FAILED(info->GetFuncDesc(i, &desc))) continue;
    // A property's getter and setter are separate functions with the same id, so taking getters
    // only gives one row for the pair. Properties without a setter are listed too.
    const bool getter = desc->invkind == ole::INVOKE_PROPERTYGET && !(desc->wFuncFlags & Hidden);
    // A dispatch view has no parameters; a dual view has the retval parameter only.
    const bool retval_only =
        desc->cParams == 1 &&
        (desc->lprgelemdescParam[0].paramdesc.wParamFlags & ole::PARAMFLAG_FRETVAL);
    // Getters that take an index or other argument are left out, because show_value invokes each
    // property with no arguments.
    if (getter && (desc->cParams == 0 || retval_only)) {
      Property p;
      p.id = desc->memid;
      const auto names = member_names(info.get(), desc->memid);
      p.name = names.empty() ? QString::number(desc->memid) : names.front();
      p.help = help_string(info.get(), desc->memid);
      p.category = category_name(categories.get(), desc->memid);
      // With a retval parameter the function itself returns a status code, so the property's type
      // is that of the parameter.
      const ole::TYPEDESC& type =
          retval_only ? desc->lprgelemdescParam[0].tdesc : desc->elemdescFunc.tdesc;
      p.kind = kind_of(info.get(), type, p.members);
      out.push_back(std::move(p));
    }
    info->ReleaseFuncDesc(desc);
  }
  return out;
}

PropertyBrowser::PropertyBrowser(QWidget* parent) : QTreeWidget(parent) {
  setColumnCount(2);
  setHeaderLabels({QStringLiteral("Property"), QStringLiteral("Value")});
  setRootIsDecorated(true);
  setAlternatingRowColors(true);
  header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  header()->setStretchLastSection(true);
}

// Works in two passes, first the tree items and `rows_`, then the editors, and finally reads the
// values through refresh().
void PropertyBrowser::attach(Automation control) {
  control_ = std::move(control);
  clear();
  rows_.clear();
  properties_ = read_properties(control_.object());
  std::map<QString, QTreeWidgetItem*> groups;
  rows_.reserve(properties_.size());
  for (const Property& p : properties_) {
    // A category seen for the first time yields a null entry, which is filled here. Groups
    // therefore appear in the order of their first property, not alphabetically.
    QTreeWidgetItem*& group = groups[p.category];
    if (!group) {
      group = new QTreeWidgetItem(this, {p.category});
      QFont bold = group->font(0);
      bold.setBold(true);
      group->setFont(0, bold);
      group->setFirstColumnSpanned(true);
    }
    rows_.push_back(Row{p, new QTreeWidgetItem(group, {p.name}), nullptr, nullptr});
  }
  // The connections below keep a reference to their row, so `rows_` must be complete before this
  // loop and must not grow or be reordered while the editors are connected.
  for (Row& row : rows_) {
    row.item->setToolTip(0, row.property.help);
    row.item->setToolTip(1, row.property.help);
    const Kind kind = row.property.kind;
    if (kind == Kind::Boolean || kind == Kind::Enumeration) {
      row.combo = new QComboBox;
      if (kind == Kind::Boolean) {
        // True carries -1, the value of a VARIANT_BOOL true, so that findData in show_value
        // matches what the control returns.
        row.combo->addItem(QStringLiteral("True"), -1);
        row.combo->addItem(QStringLiteral("False"), 0);
      } else {
        for (const Member& m : row.property.members)
          row.combo->addItem(QStringLiteral("%1 - %2").arg(m.value).arg(m.name), m.value);
      }
      row.combo->setToolTip(row.property.help);
      setItemWidget(row.item, 1, row.combo);
      // `activated` fires only for a choice by the user, so selecting an entry from show_value
      // writes nothing back.
      connect(row.combo, &QComboBox::activated, this, [this, &row] { apply(row); });
    } else {
      row.line = new QLineEdit;
      row.line->setFrame(false);
      row.line->setToolTip(row.property.help);
      row.line->setReadOnly(kind == Kind::Font);
      setItemWidget(row.item, 1, row.line);
      // Applies once when editing ends, by Enter or loss of focus, not at each keystroke.
      connect(row.line, &QLineEdit::editingFinished, this, [this, &row] { apply(row); });
    }
  }
  expandAll();
  refresh();
}

// A failed read blanks a line editor but leaves a drop-down as it was; a value that cannot be
// converted leaves the old display.
void PropertyBrowser::show_value(Row& row) {
  ole::Variant value;
  try {
    value = control_.invoke(row.property.id, ole::DISPATCH_PROPERTYGET, {});
  } catch (const ole::ComError&) {
    if (row.line) row.line->setText(QString());
    return;
  }
  try {
    if (row.combo) {
      // A value without an entry gives index -1, which leaves the drop-down with nothing selected.
      const int index = row.combo->findData(int(value.to_i4()));
      row.combo->setCurrentIndex(index);
    } else if (row.property.kind == Kind::Colour) {
      row.line->setText(colour_text(value.to_i4()));
    } else if (row.property.kind == Kind::Font) {
      const auto font = value.to_dispatch();
      Automation f{font};
      const std::u16string name = f ? f.get(u"Name").to_string() : std::u16string();
      const double size = f ? f.get(u"Size").to_r8() : 0;
      row.line->setText(QStringLiteral("%1, %2 pt")
                            .arg(QString::fromUtf16(name.data(), qsizetype(name.size())))
                            .arg(size));
    } else {
      const std::u16string text = value.to_string();
      const QString shown = QString::fromUtf16(text.data(), qsizetype(text.size()));
      // Equal text is not set again, since that would move the cursor and drop the selection.
      if (row.line->text() != shown) {
        row.line->setText(shown);
        row.line->setCursorPosition(0);  // long texts show from their start
      }
    }
  } catch (const ole::ComError&) {
  }
}

void PropertyBrowser::refresh() {
  // While this is set, apply() returns at once, so signals raised while values are being shown
  // cannot write to the control.
  refreshing_ = true;
  for (Row& row : rows_) show_value(row);
  refreshing_ = false;
}

// Turns the editor's content into a variant, puts it, and then reads all rows again. The row thus
// shows what the control really holds, and properties changed as a side effect are updated too.
void PropertyBrowser::apply(Row& row) {
  if (refreshing_) return;
  ole::Variant value;
  if (row.combo) {
    const int v = row.combo->currentData().toInt();
    value = row.property.kind == Kind::Boolean ? ole::Variant::from_bool(v != 0)
                                               : ole::Variant::from_i4(v);
  } else if (row.property.kind == Kind::Font) {
    return;
  } else if (row.property.kind == Kind::Colour) {
    QString text = row.line->text().trimmed();
    // The digits are read as hexadecimal with or without the markers: "&HFF&" and "ff" both give
    // 255, and "10" gives 16. More than 32 bits is refused like any other invalid text.
    text.remove(QStringLiteral("&H"), Qt::CaseInsensitive).remove(u'&');
    bool ok = false;
    const quint32 colour = text.toUInt(&ok, 16);
    if (!ok) {
      if (on_error) on_error(QStringLiteral("%1: not a colour").arg(row.property.name));
      // Puts the control's current colour back in place of the rejected text.
      refresh();
      return;
    }
    value = ole::Variant::from_i4(ole::LONG(colour));
  } else {
    const QString text = row.line->text();
    // Number rows come here as well and are sent as strings, leaving the conversion to the
    // receiver of the put.
    value = ole::Variant::from_string(
        std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size())));
  }
  try {
    control_.invoke(row.property.id, ole::DISPATCH_PROPERTYPUT, {value});
  } catch (const ole::ComError& e) {
    if (on_error) {
      const auto& d = e.description();
      on_error(QStringLiteral("%1: %2").arg(row.property.name,
                                            QString::fromUtf16(d.data(), qsizetype(d.size()))));
    }
  }
  // Runs after a refused put too, which returns the row to the control's value.
  refresh();
}

}  // namespace scrivpad
