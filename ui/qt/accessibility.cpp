#include "ui/qt/accessibility.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QTabBar>
#include <string_view>

#include "ui/qt/control_view.h"
#include "ui/qt/page_control_widget.h"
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
    const auto* pages = static_cast<const PageControlWidget*>(widget());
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

// A combo box named as any other field: by its own name or the label before it. (Qt's own
// interface on this platform gives the chosen item as the name, so that the phone list
// would be announced as a bare number.) The chosen item or typed text is its value.
class ComboBoxInterface final : public QAccessibleWidget {
 public:
  explicit ComboBoxInterface(QComboBox* combo) : QAccessibleWidget(combo, QAccessible::ComboBox) {}

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Value)
      return combo()->isEditable() ? combo()->lineEdit()->text() : combo()->currentText();
    return QAccessibleWidget::text(t);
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
  return nullptr;
}

// The line edit of an editable combo box takes the keyboard focus for it, so it is what a
// screen reader announces: it carries the combo box's name, taken afresh on each focus (a
// buddy label may have been retitled) and whenever the combo box makes a new line edit.
// The combo box deletes its line edit when it stops being editable, so the edit is held
// weakly and a focus after that names no edit. The keeper is the combo box's child and
// reaches it as its parent, which is no combo box any more while it is being destroyed.
class ComboNameKeeper final : public QObject {
 public:
  explicit ComboNameKeeper(QComboBox* combo) : QObject(combo) {
    combo->installEventFilter(this);
    attach();
    name(nullptr);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    QComboBox* box = combo();
    if (box == nullptr) return false;
    if (watched == box && event->type() == QEvent::ChildPolished) attach();
    if (watched == box && event->type() == QEvent::FocusIn) name(m_edit);
    if (watched != box && event->type() == QEvent::FocusIn) name(static_cast<QLineEdit*>(watched));
    return false;
  }

 private:
  QComboBox* combo() const { return qobject_cast<QComboBox*>(parent()); }
  void attach() {
    QLineEdit* edit = combo()->lineEdit();
    if (edit == nullptr || edit == m_edit) return;
    m_edit = edit;
    edit->installEventFilter(this);
    name(edit);
  }
  void name(QLineEdit* edit) {
    QComboBox* box = combo();
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(box);
    const QString text = face != nullptr ? face->text(QAccessible::Name) : QString();
    if (edit != nullptr && edit->accessibleName() != text) edit->setAccessibleName(text);
    if (box->view() != nullptr && box->view()->accessibleName() != text)
      box->view()->setAccessibleName(text);
  }

  QPointer<QLineEdit> m_edit;
};

}  // namespace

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

void describeWindow(Window& window) {
  const ui::Form& form = window.form();
  auto find = [&](std::string_view name) -> ControlView* {
    for (ui::Component* c : form.components())
      if (c->name() == name) return window.viewFor(*c);
    return nullptr;
  };
  for (const auto& [label, field] : kBuddies) {
    ControlView* l = find(label);
    ControlView* f = find(field);
    if (l == nullptr || f == nullptr) continue;
    if (auto* widget = qobject_cast<QLabel*>(l->widget())) widget->setBuddy(f->focusTarget());
  }
  for (ui::Component* c : form.components()) {
    ControlView* view = window.viewFor(*c);
    if (view == nullptr) continue;
    const QString name = accessibleNameFor(view->control());
    if (!name.isEmpty()) {
      view->widget()->setAccessibleName(name);
      if (view->focusTarget() != view->widget()) view->focusTarget()->setAccessibleName(name);
      if (auto* pages = dynamic_cast<PageControlWidget*>(view->widget()))
        pages->tabBar()->setAccessibleName(name);
    }
    if (auto* combo = qobject_cast<QComboBox*>(view->widget())) new ComboNameKeeper(combo);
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
