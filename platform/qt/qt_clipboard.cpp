// The system clipboard through QClipboard.
#include "platform/qt/qt_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QStringList>
#include <QUrl>
#include <array>

namespace qtui {
namespace {

// The RTF types programs offer, the first preferred when reading.
constexpr std::array<const char*, 3> RtfTypes{"text/rtf", "application/rtf", "text/richtext"};

QString to_qstring(std::u16string_view text) {
  return QString::fromUtf16(text.data(), qsizetype(text.size()));
}

std::u16string to_u16(const QString& text) {
  return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size()));
}

}  // namespace

std::unique_ptr<QMimeData> mime_of(const ui::ClipboardContent& content) {
  auto mime = std::make_unique<QMimeData>();
  if (content.rtf) {
    const QByteArray bytes(content.rtf->data(), qsizetype(content.rtf->size()));
    // text/richtext is a different format of its own; only the two RTF names are offered.
    mime->setData(QStringLiteral("text/rtf"), bytes);
    mime->setData(QStringLiteral("application/rtf"), bytes);
  }
  if (content.text) {
    QString text = to_qstring(*content.text);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    mime->setText(text);
  }
  if (content.files) {
    QList<QUrl> urls;
    for (const std::u16string& f : *content.files) urls << QUrl::fromLocalFile(to_qstring(f));
    mime->setUrls(urls);
  }
  return mime;
}

ui::ClipboardContent content_of(const QMimeData* mime) {
  ui::ClipboardContent content;
  if (!mime) return content;
  for (const char* type : RtfTypes) {
    // text/richtext is RTF only when it says so; some programs put another format there.
    const QByteArray bytes = mime->data(QString::fromLatin1(type));
    if (bytes.startsWith("{\\rtf")) {
      content.rtf = bytes.toStdString();
      break;
    }
  }
  if (mime->hasText()) content.text = to_u16(mime->text());
  if (mime->hasUrls()) {
    std::vector<std::u16string> files;
    for (const QUrl& url : mime->urls())
      if (url.isLocalFile()) files.push_back(to_u16(url.toLocalFile()));
    if (!files.empty()) content.files = std::move(files);
  }
  return content;
}

void QtClipboard::set_content(ui::ClipboardContent content) {
  QClipboard* board = QGuiApplication::clipboard();
  if (!board) return;
  if (content.empty()) {
    board->clear();
    return;
  }
  board->setMimeData(mime_of(content).release());  // the clipboard takes ownership
}

ui::ClipboardContent QtClipboard::content() const {
  const QClipboard* board = QGuiApplication::clipboard();
  return board ? content_of(board->mimeData()) : ui::ClipboardContent{};
}

}  // namespace qtui
