// A design-time property browser built from the control's type information: every
// browsable property, grouped by the category the control reports for it
// (ICategorizeProperties), its help string as the tool tip, enumerations and Booleans as
// drop-downs with their member names, and each edit applied through IDispatch.
#pragma once

#include <QTreeWidget>
#include <functional>
#include <vector>

#include "apps/scrivpad/automation.h"

class QComboBox;
class QLineEdit;

namespace scrivpad {

class PropertyBrowser final : public QTreeWidget {
 public:
  enum class Kind { Text, Number, Boolean, Enumeration, Colour, Font };
  struct Member {
    QString name;
    ole::LONG value;
  };
  struct Property {
    ole::DISPID id = 0;
    QString name;
    QString help;
    QString category;
    Kind kind = Kind::Text;
    std::vector<Member> members;  // of an enumeration
  };

  explicit PropertyBrowser(QWidget* parent = nullptr);

  // Rebuilds the rows from `control`'s type information and reads every value.
  void attach(Automation control);
  // Reads every value again (after the host or the user changed the control).
  void refresh();
  const std::vector<Property>& properties() const { return properties_; }

  // Told when the control refuses an edit.
  std::function<void(const QString& message)> on_error;

  // The browsable properties of an object, in declaration order.
  static std::vector<Property> read_properties(ole::IDispatch* object);

 private:
  struct Row {
    Property property;
    QTreeWidgetItem* item = nullptr;
    QComboBox* combo = nullptr;
    QLineEdit* line = nullptr;
  };
  void apply(Row& row);
  void show_value(Row& row);

  Automation control_;
  std::vector<Property> properties_;
  std::vector<Row> rows_;
  bool refreshing_ = false;
};

}  // namespace scrivpad
