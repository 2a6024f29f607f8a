// The first program a user would pick instead, under the timing of editor_timing.h: a
// QTextEdit showing the document's text, and with keywords a QSyntaxHighlighter of one
// rule a keyword (a whole-word regular expression without case), each occurrence in bold
// and in the keyword colour, as such a highlighter is usually written.
//
//   QT_QPA_PLATFORM=offscreen qtextedit_peer FILE.txt [--words FILE] [--font F,PT] [--samples N]
#include <QApplication>
#include <QFile>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTextEdit>
#include <memory>
#include <vector>

#include "bench/editor/editor_timing.h"

namespace {

class KeywordHighlighter final : public QSyntaxHighlighter {
 public:
  KeywordHighlighter(const std::vector<QString>& words, QTextDocument* document)
      : QSyntaxHighlighter(document) {
    format_.setFontWeight(QFont::Bold);
    format_.setForeground(QColor(0x00, 0x00, 0x7F));
    for (const QString& word : words) {
      rules_.emplace_back(QStringLiteral("\\b") + QRegularExpression::escape(word) +
                              QStringLiteral("\\b"),
                          QRegularExpression::CaseInsensitiveOption);
      rules_.back().optimize();
    }
  }

 protected:
  void highlightBlock(const QString& text) override {
    for (const QRegularExpression& rule : rules_)
      for (auto it = rule.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        setFormat(int(m.capturedStart()), int(m.capturedLength()), format_);
      }
  }

 private:
  std::vector<QRegularExpression> rules_;
  QTextCharFormat format_;
};

class TextEditPeer final : public editorbench::Editor {
 public:
  void create(const editorbench::Options& options) override {
    edit_ = std::make_unique<QTextEdit>();
    edit_->setFont(options.font);
    edit_->document()->setDefaultFont(options.font);
    edit_->setAcceptRichText(false);
    if (!options.words.empty())
      highlighter_ = new KeywordHighlighter(options.words, edit_->document());
  }
  void open(const QString& path) override {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return;
    edit_->setPlainText(QString::fromUtf8(f.readAll()));
  }
  QWidget* widget() override { return edit_.get(); }
  QWidget* keys() override { return edit_.get(); }
  QWidget* viewport() override { return edit_->viewport(); }
  long long characters() override { return edit_->document()->characterCount() - 1; }
  void put_caret(double fraction) override {
    QTextCursor c(edit_->document());
    c.setPosition(int(double(characters()) * fraction));
    edit_->setTextCursor(c);
  }
  long long caret() override { return edit_->textCursor().position(); }
  void read_status() override {
    const QTextCursor c = edit_->textCursor();
    volatile int line = c.blockNumber();
    volatile int column = c.positionInBlock();
    (void)line;
    (void)column;
  }

 private:
  std::unique_ptr<QTextEdit> edit_;
  KeywordHighlighter* highlighter_ = nullptr;  // owned by the document
};

}  // namespace

int main(int argc, char** argv) {
  editorbench::Application app(argc, argv);
  TextEditPeer peer;
  return editorbench::run("qtextedit", peer, argc, argv);
}
