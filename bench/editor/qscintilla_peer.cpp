// The second program a user would pick instead, under the timing of editor_timing.h: a
// QScintilla editor showing the document's text with word wrap, and with keywords its C++
// lexer given them as its keyword list, keywords in bold and in the keyword colour.
//
//   QT_QPA_PLATFORM=offscreen qscintilla_peer FILE.txt [--words FILE] [--font F,PT] [--samples N]
#include <Qsci/qscilexercpp.h>
#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QFile>
#include <memory>

#include "bench/editor/editor_timing.h"

namespace {

class KeywordLexer final : public QsciLexerCPP {
 public:
  explicit KeywordLexer(const std::vector<QString>& words) {
    for (const QString& word : words) {
      if (!keywords_.isEmpty()) keywords_ += ' ';
      keywords_ += word.toUtf8();
    }
  }
  // The first set is the language's keywords; the others (types, documentation words,
  // global classes) stay empty.
  const char* keywords(int set) const override { return set == 1 ? keywords_.constData() : ""; }

 private:
  QByteArray keywords_;
};

class ScintillaPeer final : public editorbench::Editor {
 public:
  void create(const editorbench::Options& options) override {
    edit_ = std::make_unique<QsciScintilla>();
    edit_->setUtf8(true);
    edit_->setWrapMode(QsciScintilla::WrapWord);
    edit_->setFont(options.font);
    if (options.words.empty()) return;
    lexer_ = std::make_unique<KeywordLexer>(options.words);
    lexer_->setDefaultFont(options.font);
    lexer_->setFont(options.font, -1);
    QFont bold = options.font;
    bold.setBold(true);
    lexer_->setFont(bold, QsciLexerCPP::Keyword);
    lexer_->setColor(QColor(0x00, 0x00, 0x7F), QsciLexerCPP::Keyword);
    edit_->setLexer(lexer_.get());
  }
  void open(const QString& path) override {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return;
    edit_->setText(QString::fromUtf8(f.readAll()));
  }
  QWidget* widget() override { return edit_.get(); }
  QWidget* keys() override { return edit_.get(); }
  QWidget* viewport() override { return edit_->viewport(); }
  // Characters as the others count them (the editor's positions are bytes of UTF-8).
  long long characters() override { return edit_->text().size(); }
  long long caret() override {
    const long pos = edit_->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
    return edit_->SendScintilla(QsciScintillaBase::SCI_COUNTCHARACTERS, 0L, pos);
  }
  void put_caret(double fraction) override {
    const long length = edit_->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    long pos = long(double(length) * fraction);
    pos = edit_->SendScintilla(QsciScintillaBase::SCI_POSITIONBEFORE, pos + 1);  // not inside a character
    edit_->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, pos);
  }
  void read_status() override {
    int line = 0, index = 0;
    edit_->getCursorPosition(&line, &index);
    volatile int sink = line + index;
    (void)sink;
  }

 private:
  std::unique_ptr<KeywordLexer> lexer_;  // outlives the editor that uses it
  std::unique_ptr<QsciScintilla> edit_;
};

}  // namespace

int main(int argc, char** argv) {
  editorbench::Application app(argc, argv);
  ScintillaPeer peer;
  return editorbench::run("qscintilla", peer, argc, argv);
}
