// One line per event, numbered, newest at the bottom.
#include "apps/scrivpad/event_log.h"

#include <QScrollBar>

#include "apps/scrivpad/type_info_names.h"
#include "platform/ole/com_error.h"
#include "platform/ole/variant.h"

namespace scrivpad {
namespace {

// Shows control events as numbered text lines. attach loads event and parameter names from the
// control's type information into names_, and record then uses them to filter moves and to build
// each line through describe. An event without a known name is still logged, under its number.
// Beyond MaxLines the view drops its oldest lines while the numbering goes on.
constexpr int MaxLines = 2000;

bool is_move(const QString& name) {
  return name == u"MouseMove" || name == u"OLEDragOver";
}

// VariantCopyInd follows a by-reference argument, so the log shows the value behind it. A value
// that can't be copied or converted becomes "?" and the rest of the line survives.
QString value_text(const ole::VARIANT& arg) {
  try {
    ole::Variant copy;
    ole::check(ole::VariantCopyInd(copy.get(), &arg));
    if (copy.vt() == ole::VT_DISPATCH || copy.vt() == ole::VT_UNKNOWN)
      return QStringLiteral("<object>");
    if (copy.vt() == ole::VT_BOOL)
      return copy.to_bool() ? QStringLiteral("True") : QStringLiteral("False");
    const std::u16string text = copy.to_string();
    return QString::fromUtf16(text.data(), qsizetype(text.size()));
  } catch (const ole::ComError&) {
    return QStringLiteral("?");
  }
}

}  // namespace

EventLog::EventLog(QWidget* parent) : QPlainTextEdit(parent) {
  setReadOnly(true);
  setMaximumBlockCount(MaxLines);
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setFont(QFont(QStringLiteral("Liberation Mono"), 9));
}

void EventLog::attach(ole::IUnknown* control) {
  // Cleared first, so a failure below leaves no names of an earlier control behind.
  names_.clear();
  auto info = event_type_info(control);
  if (!info) return;
  ole::TYPEATTR* attr = nullptr;
  if (ole::FAILED(info->GetTypeAttr(&attr))) return;
  // Copied out because attr is invalid after ReleaseTypeAttr.
  const ole::WORD funcs = attr->cFuncs;
  info->ReleaseTypeAttr(attr);
  for (ole::UINT i = 0; i < funcs; ++i) {
    ole::FUNCDESC* desc = nullptr;
    if (ole::FAILED(info->GetFuncDesc(i, &desc))) continue;
    names_[desc->memid] = member_names(info.get(), desc->memid);
    info->ReleaseFuncDesc(desc);
  }
}

QString EventLog::describe(ole::DISPID id, std::span<const ole::VARIANT> args) const {
  auto it = names_.find(id);
  QString line = it != names_.end() && !it->second.empty() ? it->second.front()
                                                           : QStringLiteral("Event%1").arg(id);
  line += u'(';
  for (size_t i = 0; i < args.size(); ++i) {
    if (i) line += QStringLiteral(", ");
    // Entry 0 is the event name, so argument i pairs with entry i + 1; args must be in the order
    // of the names. An argument beyond the known names is printed without one.
    if (it != names_.end() && i + 1 < it->second.size()) line += it->second[i + 1] + u'=';
    line += value_text(args[i]);
  }
  return line + u')';
}

void EventLog::record(ole::DISPID id, std::span<const ole::VARIANT> args) {
  auto it = names_.find(id);
  if (!show_moves_ && it != names_.end() && !it->second.empty() && is_move(it->second.front()))
    return;
  // count_ rises only for lines that are written, so skipped moves leave no gaps. The description
  // is substituted last, so a "%1" inside an argument stays as it is.
  appendPlainText(QStringLiteral("%1  %2").arg(++count_, 5).arg(describe(id, args)));
  verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

}  // namespace scrivpad
