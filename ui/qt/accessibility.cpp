#include "accessibility.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QTabBar>
#include <string_view>

#include "page_control_widget.h"
#include "ui/qt/control_view.h"
#include "ui/qt/window.h"

namespace ui::qt {

namespace {

struct Name {
  std::string_view control;
  std::string_view caption;  // empty: whatever the caption
  const char* name;
};

// By command for the buttons, by row for the fields. The window speaks Russian; the tool
// bar and these names are not retitled by a language.
constexpr Name kNames[] = {
    {"PageControl1", "", "Страницы"},
    {"tbCreate", "", "Создать запись"},
    {"tbDelete", "", "Удалить запись"},
    {"tbEdit", "", "Редактировать запись"},
    {"tbApply", "", "Применить изменения"},
    {"tbCancel", "", "Отменить изменения"},
    {"ListBox1", "", "Записи группы"},
    {"cbGroup", "", "Группа"},
    {"edNick", "", "Ник"},
    {"edName", "", "Имя"},
    {"edFamily", "", "Фамилия"},
    {"edLastname", "", "Отчество"},
    {"cbSex", "", "Пол"},
    {"edBirthday", "", "День рождения"},
    {"edICQ", "", "ICQ"},
    {"cbMail", "", "Электронная почта"},
    {"memoAdres", "", "Адрес"},
    {"edSearch", "", "Поиск"},
    {"cbTelephone", "", "Телефоны"},
    {"edPhonedesc", "", "Описание телефона"},
    {"edTelephone", "", "Новый номер телефона"},
    {"btnAddphone", "Ok", "Записать новый номер"},
    {"btnAddphone", "", "Добавить телефон"},
    {"btnDeletephone", "Отм", "Отменить новый номер"},
    {"btnDeletephone", "", "Удалить телефон"},
    {"DBGrid1", "", "Таблица"},
    {"TreeView", "", "Разделы настроек"},
    {"Button3", "", "Выбрать файл базы"},
    {"fontListBox", "", "Шрифты"},
    {"fontstyleLixtBox", "", "Начертание"},
    {"fontsizeListBox", "", "Размеры шрифта"},
    {"StringGrid1", "", "Цвета"},
    {"richAbout", "", "История версий"},
    {"Button1", "", "Перестроить списки"},
    {"Button2", "", "Новая книга newXML.xml"},
    {"Edit1", "", "Поле разработчика"},
    {"Button4", "", "Добавить пустую запись"},
    {"Button5", "", "Удалить текущую запись"},
    {"Button6", "", "Применить изменения"},
    {"Button7", "", "Отменить изменения"},
    {"Button8", "", "Редактировать запись"},
};

// The buttons of the data navigator, by the name of their command.
constexpr std::pair<std::string_view, const char*> kNavigatorButtons[] = {
    {"insert", "Вставить запись"},
    {"delete", "Удалить запись"},
    {"post", "Сохранить запись"},
    {"cancel", "Отменить правку"},
};

// Each label and the field it stands before.
constexpr std::pair<std::string_view, std::string_view> kBuddies[] = {
    {"lbHotkey", "HotKey1"},
    {"lbLang", "cbLang"},
    {"lbFilepath", "edFilepath"},
    {"lbTransparency", "TrackBar1"},
    {"lbFont", "fontEdit"},
    {"lbFontsize", "fontsizeEdit"},
    {"lbFontstyle", "fontstyleLixtBox"},
    {"lbFontsymbols", "fontsymbolsComboBox"},
    {"lbOldpass", "editOldpass"},
    {"lbNewpass", "editNewpass"},
};

QString captionOf(const ui::Control& control) {
  if (const auto* c = dynamic_cast<const ui::CaptionControl*>(&control)) return toQt(c->caption());
  return {};
}

// An item of a radio group: Qt calls a checkable button that is not auto-exclusive a check
// box; this one is announced as the radio button it is.
class RadioItemInterface final : public QAccessibleWidget {
 public:
  explicit RadioItemInterface(QRadioButton* button)
      : QAccessibleWidget(button, QAccessible::RadioButton) {}

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) {
      const QString own = widget()->accessibleName();
      return own.isEmpty() ? button()->text() : own;
    }
    return QAccessibleWidget::text(t);
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.checkable = true;
    s.checked = button()->isChecked();
    return s;
  }
  QStringList actionNames() const override {
    return {QAccessibleActionInterface::pressAction(), QAccessibleActionInterface::toggleAction()};
  }
  void doAction(const QString& action) override {
    if (action == QAccessibleActionInterface::pressAction() ||
        action == QAccessibleActionInterface::toggleAction())
      button()->click();
  }

 private:
  QRadioButton* button() const { return static_cast<QRadioButton*>(widget()); }
};

// A page control whose tab row is not shown leaves it out of its children.
class PageControlInterface final : public QAccessibleWidget {
 public:
  explicit PageControlInterface(PageControlWidget* pages)
      : QAccessibleWidget(pages, QAccessible::Client) {}

  int childCount() const override { return static_cast<int>(shownChildren().size()); }
  QAccessibleInterface* child(int i) const override {
    const QList<QAccessibleInterface*> all = shownChildren();
    return i >= 0 && i < all.size() ? all.at(i) : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    return static_cast<int>(shownChildren().indexOf(const_cast<QAccessibleInterface*>(child)));
  }

 private:
  QList<QAccessibleInterface*> shownChildren() const {
    auto* pages = static_cast<PageControlWidget*>(widget());
    // Whoever walks the pages meets every control on them, made or not yet.
    if (auto* window = dynamic_cast<Window*>(pages->window())) window->completeBuild();
    QList<QAccessibleInterface*> out;
    for (int i = 0; i < QAccessibleWidget::childCount(); ++i) {
      QAccessibleInterface* c = QAccessibleWidget::child(i);
      if (c == nullptr) continue;
      if (c->object() == pages->tabBar() && !pages->tabRowShown()) continue;
      out.push_back(c);
    }
    return out;
  }
};

// The words of the label that a combo box lacks in the design: the book page's combo boxes
// stand in rows marked by a picture, or by nothing. Assistive technology meets it as the
// combo box's label, the way it meets a label widget before a field. A child of its combo
// box, which it reaches as its parent.
class FieldLabel final : public QObject {
 public:
  FieldLabel(QComboBox* combo, QString text) : QObject(combo), m_text(std::move(text)) {}
  QComboBox* combo() const { return qobject_cast<QComboBox*>(parent()); }
  const QString& text() const { return m_text; }

 private:
  QString m_text;
};

FieldLabel* fieldLabelOf(const QComboBox& combo) {
  for (QObject* child : combo.children())
    if (auto* label = dynamic_cast<FieldLabel*>(child)) return label;
  return nullptr;
}

// The label widget whose buddy the combo box is, if any.
QLabel* buddyLabelOf(const QComboBox& combo) {
  if (QWidget* parent = combo.parentWidget())
    for (QObject* child : parent->children())
      if (auto* label = qobject_cast<QLabel*>(child); label != nullptr && label->buddy() == &combo)
        return label;
  return nullptr;
}

// What the combo box's label says now: a label widget follows the window's language.
QString labelTextOf(const QComboBox& combo) {
  if (QLabel* label = buddyLabelOf(combo)) return label->text().remove(QLatin1Char('&'));
  if (FieldLabel* label = fieldLabelOf(combo)) return label->text();
  return combo.accessibleName();
}

// The chosen item, or the text typed into an editable box.
QString valueOf(const QComboBox& combo) {
  return combo.lineEdit() != nullptr ? combo.lineEdit()->text() : combo.currentText();
}

class FieldLabelInterface final : public QAccessibleObject {
 public:
  explicit FieldLabelInterface(FieldLabel* label) : QAccessibleObject(label) {}

  QAccessible::Role role() const override { return QAccessible::StaticText; }
  QString text(QAccessible::Text t) const override {
    return t == QAccessible::Name ? label()->text() : QString();
  }
  QAccessible::State state() const override { return {}; }
  QAccessibleInterface* parent() const override {
    QComboBox* combo = label()->combo();
    return combo != nullptr ? QAccessible::queryAccessibleInterface(combo->parentWidget())
                            : nullptr;
  }
  int childCount() const override { return 0; }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(
      QAccessible::Relation match) const override {
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>> out;
    if (QComboBox* combo = label()->combo(); combo != nullptr && (match & QAccessible::Labelled))
      out.push_back({QAccessible::queryAccessibleInterface(combo), QAccessible::Labelled});
    return out;
  }

 private:
  FieldLabel* label() const { return static_cast<FieldLabel*>(object()); }
};

// A combo box as Qt presents one on this platform: its name is the chosen item or the
// typed text (the label's words while that is empty), which is also its value, and its
// label reaches it through the labelled-by relation, from a label widget or the words of
// its row. The group box it sits in is no label of it, though Qt would make it one.
class ComboBoxInterface final : public QAccessibleWidget {
 public:
  explicit ComboBoxInterface(QComboBox* combo) : QAccessibleWidget(combo, QAccessible::ComboBox) {}

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) {
      const QString value = valueOf(*combo());
      return value.isEmpty() ? labelTextOf(*combo()) : value;
    }
    if (t == QAccessible::Value) return valueOf(*combo());
    return QAccessibleWidget::text(t);
  }
  QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(
      QAccessible::Relation match) const override {
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>> out;
    for (const auto& r : QAccessibleWidget::relations(match))
      if (!(r.second & QAccessible::Label) ||
          qobject_cast<QGroupBox*>(r.first->object()) == nullptr)
        out.push_back(r);
    if (FieldLabel* label = fieldLabelOf(*combo());
        label != nullptr && (match & QAccessible::Label))
      out.push_back({QAccessible::queryAccessibleInterface(label), QAccessible::Label});
    return out;
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.expandable = true;
    s.expanded = combo()->view() != nullptr && combo()->view()->isVisible();
    s.editable = combo()->isEditable();
    return s;
  }
  // The list of items, then the typed text of an editable box.
  int childCount() const override { return static_cast<int>(parts().size()); }
  QAccessibleInterface* child(int i) const override {
    const QList<QObject*> all = parts();
    return i >= 0 && i < all.size() ? QAccessible::queryAccessibleInterface(all.at(i)) : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    return child != nullptr ? static_cast<int>(parts().indexOf(child->object())) : -1;
  }
  QStringList actionNames() const override {
    return {QAccessibleActionInterface::showMenuAction(),
            QAccessibleActionInterface::pressAction()};
  }
  void doAction(const QString& action) override {
    if (action == QAccessibleActionInterface::showMenuAction() ||
        action == QAccessibleActionInterface::pressAction())
      combo()->showPopup();
  }

 private:
  QComboBox* combo() const { return static_cast<QComboBox*>(widget()); }
  QList<QObject*> parts() const {
    QList<QObject*> out;
    if (combo()->view() != nullptr) out.push_back(combo()->view());
    if (combo()->lineEdit() != nullptr) out.push_back(combo()->lineEdit());
    return out;
  }
};

QAccessibleInterface* interfaceFactory(const QString&, QObject* object) {
  if (auto* combo = qobject_cast<QComboBox*>(object)) return new ComboBoxInterface(combo);
  if (auto* radio = qobject_cast<QRadioButton*>(object);
      radio != nullptr && !radio->autoExclusive())
    return new RadioItemInterface(radio);
  if (auto* pages = dynamic_cast<PageControlWidget*>(object))
    return new PageControlInterface(pages);
  if (auto* label = dynamic_cast<FieldLabel*>(object)) return new FieldLabelInterface(label);
  return nullptr;
}

// The line edit of an editable combo box and its list of items are named by the combo
// box's label, taken afresh on each focus (a label widget may have been retitled) and
// whenever the combo box makes a new line edit. The keeper also tells assistive technology
// when the value shown changes by the program's hand (a list rebuilt, a text written),
// which Qt reports only for some of those changes.
// The combo box deletes its line edit when it stops being editable, so the edit is held
// weakly and a focus after that names no edit. The keeper is the combo box's child and
// reaches it as its parent, which is no combo box any more while it is being destroyed.
class ComboNameKeeper final : public QObject {
 public:
  explicit ComboNameKeeper(QComboBox* combo) : QObject(combo), m_value(valueOf(*combo)) {
    combo->installEventFilter(this);
    attach(*combo);
    name(*combo, nullptr);
  }

  void valueShown() {
    QComboBox* box = combo();
    if (box == nullptr) return;
    attach(*box);
    const QString value = valueOf(*box);
    if (value == m_value) return;
    m_value = value;
    if (!QAccessible::isActive()) return;
    QAccessibleValueChangeEvent event(box, value);
    QAccessible::updateAccessibility(&event);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    QComboBox* box = combo();
    if (box == nullptr) return false;
    if (watched == box && event->type() == QEvent::ChildPolished) attach(*box);
    if (watched == box && event->type() == QEvent::FocusIn) name(*box, m_edit);
    if (watched != box && event->type() == QEvent::FocusIn)
      name(*box, static_cast<QLineEdit*>(watched));
    return false;
  }

 private:
  QComboBox* combo() const { return qobject_cast<QComboBox*>(parent()); }
  void attach(QComboBox& box) {
    QLineEdit* edit = box.lineEdit();
    if (edit == nullptr || edit == m_edit) return;
    m_edit = edit;
    edit->installEventFilter(this);
    name(box, edit);
  }
  static void name(QComboBox& box, QLineEdit* edit) {
    const QString text = labelTextOf(box);
    if (edit != nullptr && edit->accessibleName() != text) edit->setAccessibleName(text);
    if (box.view() != nullptr && box.view()->accessibleName() != text)
      box.view()->setAccessibleName(text);
  }

  QPointer<QLineEdit> m_edit;
  QString m_value;
};

}  // namespace

void comboValueShown(QComboBox& combo) {
  for (QObject* child : combo.children())
    if (auto* keeper = dynamic_cast<ComboNameKeeper*>(child)) keeper->valueShown();
}

QString accessibleNameFor(const ui::Control& control) {
  const QString caption = captionOf(control);
  for (const Name& n : kNames) {
    if (n.control != control.name()) continue;
    if (n.caption.empty() || toQt(std::string(n.caption)) == caption)
      return QString::fromUtf8(n.name);
  }
  return {};
}

void installAccessibleInterfaces() {
  static const bool installed = [] {
    QAccessible::installFactory(interfaceFactory);
    return true;
  }();
  (void)installed;
}

void describeControls(const std::vector<ControlView*>& made) {
  // A label and its field lie on the same page, so they are made together.
  auto find = [&](std::string_view name) -> ControlView* {
    for (ControlView* view : made)
      if (view->control().name() == name) return view;
    return nullptr;
  };
  for (const auto& [label, field] : kBuddies) {
    ControlView* l = find(label);
    ControlView* f = find(field);
    if (l == nullptr || f == nullptr) continue;
    if (auto* widget = qobject_cast<QLabel*>(l->widget())) widget->setBuddy(f->focusTarget());
  }
  for (ControlView* view : made) {
    const ui::Control* c = &view->control();
    const QString name = accessibleNameFor(*c);
    if (auto* combo = qobject_cast<QComboBox*>(view->widget())) {
      // Named by its value; the name of its row becomes its label.
      if (!name.isEmpty() && buddyLabelOf(*combo) == nullptr) new FieldLabel(combo, name);
      new ComboNameKeeper(combo);
    } else if (!name.isEmpty()) {
      view->widget()->setAccessibleName(name);
      if (view->focusTarget() != view->widget()) view->focusTarget()->setAccessibleName(name);
      if (auto* pages = dynamic_cast<PageControlWidget*>(view->widget()))
        pages->tabBar()->setAccessibleName(name);
    }
    if (c->kind() == ui::Kind::DBNavigator) {
      for (const auto& [command, text] : kNavigatorButtons) {
        const QString objectName =
            toQt(c->name()) + QStringLiteral("_") + toQt(std::string(command));
        if (auto* button = view->widget()->findChild<QAbstractButton*>(objectName))
          button->setAccessibleName(QString::fromUtf8(text));
      }
    }
  }
}

}  // namespace ui::qt
