// Views of the controls that choose among items: list box, combo box, tree view and
// radio group.

#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QItemSelection>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPointer>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QTreeWidget>
#include <QWheelEvent>
#include <algorithm>
#include <functional>

#include "accessibility.h"
#include "keys.h"
#include "list_box_model.h"
#include "text/text.h"
#include "ui/qt/control_view.h"
#include "ui/qt/group_box_widget.h"
#include "ui/qt/window.h"

namespace ui::qt {

namespace {

// The list widget leaves selecting to the model: clicks and keyboard moves are handed to
// the callbacks and never reach Qt's own selection logic, so the highlight and the focused
// row are only ever what the control says.
class ListWidget final : public QListView {
 public:
  using QListView::QListView;
  std::function<void(int row, Qt::KeyboardModifiers)> onClick;
  std::function<bool(QKeyEvent*)> onKey;
  std::function<void()> onFocusIn;

 protected:
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton) return;
    setFocus(Qt::MouseFocusReason);
    const QModelIndex index = indexAt(e->position().toPoint());
    if (index.isValid() && onClick) onClick(index.row(), e->modifiers());
  }
  void mouseDoubleClickEvent(QMouseEvent* e) override { mousePressEvent(e); }
  void mouseMoveEvent(QMouseEvent*) override {}
  void mouseReleaseEvent(QMouseEvent*) override {}
  // Keys the model does not take go no further than copying: Qt's own handling would
  // highlight rows the model does not hold selected (Ctrl+A, Space, Ctrl+Space, its search
  // by typed letters). The rest goes on to the window.
  void keyPressEvent(QKeyEvent* e) override {
    if (onKey && onKey(e)) return;
    if (e->matches(QKeySequence::Copy)) {
      QListView::keyPressEvent(e);
      return;
    }
    e->ignore();
  }
  void focusInEvent(QFocusEvent* e) override {
    // Qt makes the first row current when a list without one gains focus; the model's
    // focused item stands instead.
    QListView::focusInEvent(e);
    if (onFocusIn) onFocusIn();
  }
};

class ListBoxView final : public ControlView {
 public:
  ListBoxView(Window& window, ui::ListBox& list, QWidget* host)
      : ControlView(window, list), m_list(list), m_widget(new ListWidget(host)) {
    m_widget->setObjectName(toQt(list.name()));
    m_model = new ListBoxModel(list, m_widget);
    m_widget->setModel(m_model);
    m_widget->setUniformItemSizes(true);
    m_widget->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_widget->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_widget->onClick = [this](int row, Qt::KeyboardModifiers mods) {
      m_list.userClick(row, shiftState(mods));
      afterUser();
    };
    m_widget->onKey = [this](QKeyEvent* e) { return key(*e); };
    m_widget->onFocusIn = [this] { showFocusedItem(false); };
  }
  QWidget* widget() const override { return m_widget; }

 protected:
  void syncOwn(PropSet what) override {
    QSignalBlocker block(m_widget);
    if (what & bit(ui::Prop::Items)) {
      m_model->reset();
      // The rows are laid out while the model holds no persistent index yet: the highlight
      // set below makes some, and the layout would look each row up among them.
      m_widget->doItemsLayout();
    }
    m_widget->setSelectionMode(m_list.multiSelect() ? QAbstractItemView::ExtendedSelection
                                                    : QAbstractItemView::SingleSelection);
    if (what & (bit(ui::Prop::Items) | bit(ui::Prop::Selection))) showSelection();
    if (what & (bit(ui::Prop::Items) | bit(ui::Prop::ItemIndex)))
      showFocusedItem(what & bit(ui::Prop::ItemIndex));
  }
  void applyBorder(bool on) override {
    m_widget->setFrameShape(on ? QFrame::StyledPanel : QFrame::NoFrame);
  }

 private:
  // The highlight as runs of selected rows: a long list costs a few ranges, not a
  // selection call per row.
  void showSelection() {
    QItemSelection selection;
    const int n = m_model->rowCount();
    for (const auto& [first, last] : m_list.selectedRuns()) {
      if (first >= n) break;
      selection.select(m_model->index(first), m_model->index(std::min(last, n - 1)));
    }
    m_widget->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
  }

  void showFocusedItem(bool scroll) {
    const int i = m_list.itemIndex();
    const QModelIndex index = i >= 0 && i < m_model->rowCount() ? m_model->index(i) : QModelIndex();
    m_widget->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    if (scroll && index.isValid()) m_widget->scrollTo(index);
  }

  int pageRows() const {
    const int row = m_model->rowCount() > 0 ? m_widget->sizeHintForRow(0) : 0;
    return row > 0 ? std::max(1, m_widget->viewport()->height() / row) : 1;
  }

  // The row a key moves the focus to, or -1 for a key that does not move it.
  int target(const QKeyEvent& e) const {
    const int n = m_list.itemCount();
    const int here = m_list.itemIndex();
    if (n == 0) return -1;
    switch (e.key()) {
      case Qt::Key_Up:
        return std::max(0, here - 1);
      case Qt::Key_Down:
        return std::min(n - 1, here + 1);
      case Qt::Key_Home:
        return 0;
      case Qt::Key_End:
        return n - 1;
      case Qt::Key_PageUp:
        return std::max(0, here - (pageRows() - 1));
      case Qt::Key_PageDown:
        return std::min(n - 1, std::max(here, 0) + pageRows() - 1);
      default:
        break;
    }
    // A typed letter moves to the next item that begins with it.
    const QString text = e.text();
    if (text.isEmpty() || !text.at(0).isPrint() ||
        (e.modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
      return -1;
    const std::string letter = text::lower(fromQt(text.left(1)));
    for (int step = 1; step <= n; ++step) {
      const int i = (std::max(here, -1) + step) % n;
      if (text::lower(text::cut(m_list.itemView(i), 1)) == letter) return i;
    }
    return -1;
  }

  bool key(const QKeyEvent& e) {
    const int to = target(e);
    if (to < 0) return e.key() == Qt::Key_Left || e.key() == Qt::Key_Right;
    if (to != m_list.itemIndex()) {
      // The keyboard extends with Shift; Ctrl has no move-without-select in the model.
      ui::ShiftState shift;
      shift.shift = e.modifiers().testFlag(Qt::ShiftModifier);
      m_list.userMoveTo(to, shift);
      afterUser();
    }
    return true;
  }

  ui::ListBox& m_list;
  QPointer<ListWidget> m_widget;
  QPointer<ListBoxModel> m_model;
};

// The combo box widget. In an editable box whose text matches no item, Qt's current item
// cannot be made "none" without emptying the field, so it may lag behind the model's
// chosen item; the moves that start from it (arrow keys, the wheel, the opened list) then
// start from the model's instead.
class ComboWidget final : public KeyedWidget<QComboBox> {
 public:
  using KeyedWidget::KeyedWidget;
  std::function<int()> chosen;
  // A move by one item up (-1) or down (+1) from the model's chosen item.
  std::function<void(int step)> onStep;

  bool lagging() const { return chosen && chosen() != currentIndex(); }

 protected:
  void showPopup() override {
    QComboBox::showPopup();
    if (!lagging()) return;
    const int i = chosen();
    view()->setCurrentIndex(i >= 0 ? model()->index(i, modelColumn(), rootModelIndex())
                                   : QModelIndex());
  }
  void wheelEvent(QWheelEvent* e) override {
    if (!lagging() || !onStep) {
      QComboBox::wheelEvent(e);
      return;
    }
    if (const int dy = e->angleDelta().y(); dy != 0) onStep(dy > 0 ? -1 : 1);
    e->accept();
  }
};

// Combo box: pick-only or editable as the control's style says. Picks reach the model
// through activated, typing through the line edit's textEdited; both are the user's own.
class ComboBoxView final : public ControlView {
 public:
  ComboBoxView(Window& window, ui::ComboBox& combo, QWidget* host)
      : ControlView(window, combo), m_combo(combo), m_widget(new ComboWidget(host)) {
    m_widget->setObjectName(toQt(combo.name()));
    m_widget->setInsertPolicy(QComboBox::NoInsert);
    m_widget->setMaxVisibleItems(8);
    QObject::connect(m_widget, &QComboBox::activated, m_widget, [this](int index) {
      m_combo.userPick(index);
      afterUser();
    });
    m_widget->chosen = [this] { return m_combo.itemIndex(); };
    m_widget->onStep = [this](int step) {
      const int to = m_combo.itemIndex() + step;
      if (to < 0 || to >= m_combo.itemCount()) return;
      m_combo.userPick(to);
      afterUser();
    };
    m_widget->onKey = [this](QKeyEvent* e) {
      if (const int vk = virtualKey(*e); vk != 0) {
        m_combo.userKeyDown(vk, shiftState(e->modifiers()));
        afterUser();
      }
      const int step = arrowStep(*e);
      if (step == 0 || !m_widget->lagging()) return false;
      m_widget->onStep(step);
      return true;
    };
  }
  QWidget* widget() const override { return m_widget; }

 protected:
  void syncOwn(PropSet) override {
    QSignalBlocker block(m_widget);
    const bool editable = m_combo.style() == ui::ComboStyle::DropDown;
    if (m_widget->isEditable() != editable) {
      // The line edit that goes is deleted later and hands its focus to the box meanwhile:
      // a widget whose focus goes elsewhere counts as focused itself, and its deletion
      // would take the keyboard focus away from the box.
      if (!editable && m_widget->lineEdit() != nullptr)
        m_widget->lineEdit()->setFocusProxy(nullptr);
      m_widget->setEditable(editable);
    }
    if (editable && m_widget->lineEdit() != m_lineEdit) attachLineEdit();
    QLineEdit* line = editable ? m_widget->lineEdit() : nullptr;
    const QString text = toQt(m_combo.text());
    const int index = m_combo.itemIndex();

    // While the field already shows the model's text, its caret, selection and undo steps
    // are the user's: QComboBox rewrites the field on a change of its current item (and
    // empties it for "no item"), so that happens only where it leaves the text as it is.
    const bool inStep = line != nullptr && line->text() == text;
    const int caret = inStep ? line->cursorPosition() : 0;
    const int selStart = inStep ? line->selectionStart() : -1;
    const int selLength = inStep ? line->selectionLength() : 0;

    QStringList items;
    items.reserve(m_combo.itemCount());
    for (const std::string& s : m_combo.items()) items.push_back(toQt(s));
    bool same = items.size() == m_widget->count();
    for (int i = 0; same && i < items.size(); ++i) same = m_widget->itemText(i) == items[i];
    if (!same) {
      m_widget->clear();
      m_widget->addItems(items);
    }

    if (line == nullptr) {
      m_widget->setCurrentIndex(index);
    } else if (line->text() != text) {
      // The program's own write, or a rebuilt list that emptied the field.
      m_widget->setCurrentIndex(index);
      if (line->text() != text) m_widget->setEditText(text);
      if (inStep) {
        if (selStart < 0)
          line->setCursorPosition(caret);
        else if (caret == selStart)  // selected leftwards: the caret stays at the start
          line->setSelection(selStart + selLength, -selLength);
        else
          line->setSelection(selStart, selLength);
      }
    } else if (m_widget->currentIndex() != index && m_widget->itemText(index) == text) {
      m_widget->setCurrentIndex(index);
    }
    showChosenInList(index);
    comboValueShown(*m_widget);
  }

 private:
  void attachLineEdit() {
    m_lineEdit = m_widget->lineEdit();
    m_lineEdit->setMaxLength(kNoLengthLimit);
    // Completion would write into the field on the user's behalf.
    m_widget->setCompleter(nullptr);
    QObject::connect(m_lineEdit, &QLineEdit::textEdited, m_widget, [this](const QString& text) {
      m_combo.userType(fromQt(text));
      afterUser();
    });
  }

  // The list of items, closed or open, holds the chosen item selected, so assistive
  // technology reads which one it is (Qt selects it only when the list opens).
  void showChosenInList(int index) {
    QItemSelectionModel* selection = m_widget->view()->selectionModel();
    const QModelIndex item =
        index >= 0 && index < m_widget->count()
            ? m_widget->model()->index(index, m_widget->modelColumn(), m_widget->rootModelIndex())
            : QModelIndex();
    if (selection->currentIndex() == item && (!item.isValid() || selection->isSelected(item)))
      return;
    if (item.isValid())
      selection->setCurrentIndex(item, QItemSelectionModel::ClearAndSelect);
    else
      selection->clear();
  }

  // The item move of an arrow or page key as QComboBox makes it, 0 for other keys.
  static int arrowStep(const QKeyEvent& e) {
    const bool plain = !(e.modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    switch (e.key()) {
      case Qt::Key_Up:
        return plain ? -1 : 0;
      case Qt::Key_Down:
        return plain ? 1 : 0;
      case Qt::Key_PageUp:
        return -1;
      case Qt::Key_PageDown:
        return 1;
      default:
        return 0;
    }
  }

  ui::ComboBox& m_combo;
  QPointer<ComboWidget> m_widget;
  QPointer<QLineEdit> m_lineEdit;
};

// Tree view: the nodes in walk order with their levels; a node the user makes current is
// the user's selection. The expansion follows the model whenever the model changes it and
// is otherwise the user's.
class TreeWidget final : public QTreeWidget {
 public:
  using QTreeWidget::QTreeWidget;
  bool byUser = false;
  std::function<void()> onFocusIn;
  std::function<void()> onResize;

 protected:
  void resizeEvent(QResizeEvent* e) override {
    QTreeWidget::resizeEvent(e);
    if (onResize) onResize();
  }
  void focusInEvent(QFocusEvent* e) override {
    // Qt makes the first node current when a tree without one gains the keyboard focus;
    // the model's selected node (or none) stands instead.
    QTreeWidget::focusInEvent(e);
    if (onFocusIn) onFocusIn();
  }
  void mousePressEvent(QMouseEvent* e) override {
    byUser = true;
    QTreeWidget::mousePressEvent(e);
    byUser = false;
  }
  void keyPressEvent(QKeyEvent* e) override {
    byUser = true;
    QTreeWidget::keyPressEvent(e);
    byUser = false;
  }
};

class TreeViewView final : public ControlView {
 public:
  TreeViewView(Window& window, ui::TreeView& tree, QWidget* host)
      : ControlView(window, tree), m_tree(tree), m_widget(new TreeWidget(host)) {
    m_widget->setObjectName(toQt(tree.name()));
    m_widget->setHeaderHidden(true);
    m_widget->setColumnCount(1);
    m_widget->setIndentation(19);
    m_widget->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_widget->setRootIsDecorated(true);
    QObject::connect(m_widget, &QTreeWidget::currentItemChanged, m_widget,
                     [this](QTreeWidgetItem* now, QTreeWidgetItem*) {
                       if (!m_widget->byUser || now == nullptr) return;
                       const auto it = std::find(m_items.begin(), m_items.end(), now);
                       if (it == m_items.end()) return;
                       m_tree.userSelect(static_cast<int>(it - m_items.begin()));
                       afterUser();
                     });
    m_widget->onFocusIn = [this] {
      QSignalBlocker block(m_widget);
      showSelectedNode();
    };
    m_widget->onResize = [this] {
      QSignalBlocker block(m_widget);
      fitNodes();
    };
  }
  QWidget* widget() const override { return m_widget; }

 protected:
  void syncOwn(PropSet) override {
    QSignalBlocker block(m_widget);
    const auto& nodes = m_tree.nodes();
    bool sameShape = nodes.size() == m_levels.size();
    for (std::size_t i = 0; sameShape && i < nodes.size(); ++i)
      sameShape = nodes[i].level == m_levels[i];
    if (!sameShape) rebuild();
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      const QString text = toQt(nodes[i].text);
      if (m_items[i]->text(0) != text) m_items[i]->setText(0, text);
      if (m_expanded[i] != nodes[i].expanded) {
        m_items[i]->setExpanded(nodes[i].expanded);
        m_expanded[i] = nodes[i].expanded;
      }
    }
    fitNodes();
    showSelectedNode();
  }

 private:
  // A node whose text would not fit its row beside its indentation is drawn narrower. The
  // text lies inside a margin of the focus frame's width and one pixel more on either side.
  void fitNodes() {
    const QFont base = m_widget->font();
    const int margin =
        m_widget->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_widget) + 1;
    const int width = m_widget->viewport()->width();
    for (QTreeWidgetItem* item : m_items) {
      int depth = m_widget->rootIsDecorated() ? 1 : 0;
      for (const QTreeWidgetItem* up = item->parent(); up != nullptr; up = up->parent()) ++depth;
      const QFont font =
          fittedFont(base, item->text(0), width - depth * m_widget->indentation() - 2 * margin);
      if (font == base) {
        if (item->data(0, Qt::FontRole).isValid()) item->setData(0, Qt::FontRole, QVariant());
      } else if (item->font(0) != font) {
        item->setFont(0, font);
      }
    }
  }

  void showSelectedNode() {
    const int selected = m_tree.selectedNode();
    QTreeWidgetItem* current = selected >= 0 && selected < static_cast<int>(m_items.size())
                                   ? m_items[static_cast<std::size_t>(selected)]
                                   : nullptr;
    if (m_widget->currentItem() != current) m_widget->setCurrentItem(current);
  }

  void rebuild() {
    m_widget->clear();
    m_items.clear();
    m_levels.clear();
    std::vector<QTreeWidgetItem*> last;  // the latest item at each level
    for (const auto& node : m_tree.nodes()) {
      const auto level = static_cast<std::size_t>(std::max(0, node.level));
      QTreeWidgetItem* item = nullptr;
      if (level == 0 || last.size() < level) {
        item = new QTreeWidgetItem(m_widget);
      } else {
        item = new QTreeWidgetItem(last[level - 1]);
      }
      last.resize(std::min(level, last.size()) + 1);
      last.back() = item;
      m_items.push_back(item);
      m_levels.push_back(node.level);
    }
    m_expanded.assign(m_items.size(), false);
  }

  ui::TreeView& m_tree;
  QPointer<TreeWidget> m_widget;
  // Items are no QObjects; they are the tree's, and only rebuild() deletes them (by clear()),
  // emptying this list at the same time.
  std::vector<QTreeWidgetItem*> m_items;
  std::vector<int> m_levels;
  std::vector<bool> m_expanded;
};

// Radio group: a group box with one radio button per item, arranged in one column as the
// toolkit spreads them over the box's height. The buttons do not exclude each other on
// their own: "no item chosen" is a state of the model, and only the model checks one.
class RadioGroupView final : public ControlView {
 public:
  RadioGroupView(Window& window, ui::RadioGroup& group, QWidget* host)
      : ControlView(window, group), m_group(group), m_widget(new GroupBoxWidget(host)) {
    m_widget->setObjectName(toQt(group.name()));
  }
  QWidget* widget() const override { return m_widget; }
  QWidget* focusTarget() const override {
    const int i = m_group.itemIndex();
    if (i >= 0 && i < static_cast<int>(m_buttons.size()))
      return m_buttons[static_cast<std::size_t>(i)];
    return m_buttons.empty() ? static_cast<QWidget*>(m_widget) : m_buttons.front();
  }
  void place() override {
    ControlView::place();
    arrange();
  }

 protected:
  void syncOwn(PropSet) override {
    QSignalBlocker block(m_widget);
    m_widget->setTitle(toQt(m_group.caption()));
    const auto& items = m_group.items();
    if (items.size() != m_buttons.size()) {
      for (QRadioButton* b : m_buttons) discardWidget(b);
      m_buttons.clear();
      for (std::size_t i = 0; i < items.size(); ++i)
        m_buttons.push_back(makeButton(static_cast<int>(i)));
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
      QSignalBlocker blockButton(m_buttons[i]);
      m_buttons[i]->setText(toQt(items[i]));
      m_buttons[i]->setChecked(static_cast<int>(i) == m_group.itemIndex());
    }
    arrange();
  }

 private:
  QRadioButton* makeButton(int i) {
    auto* b = new KeyedWidget<QRadioButton>(m_widget);
    b->setAutoExclusive(false);
    b->setFocusPolicy(Qt::StrongFocus);
    QObject::connect(b, &QRadioButton::clicked, b, [this, i] {
      m_group.userPick(i);
      afterUser();
      focusTarget()->setFocus(Qt::OtherFocusReason);
    });
    b->onKey = [this, i](QKeyEvent* e) {
      const int n = m_group.itemCount();
      int to = -1;
      if (e->key() == Qt::Key_Up || e->key() == Qt::Key_Left) to = (i + n - 1) % n;
      if (e->key() == Qt::Key_Down || e->key() == Qt::Key_Right) to = (i + 1) % n;
      if (to < 0) return false;
      m_group.userPick(to);
      afterUser();
      focusTarget()->setFocus(Qt::OtherFocusReason);
      return true;
    };
    b->show();
    return b;
  }

  // The items share the height below the caption evenly, each row as wide as the box.
  void arrange() {
    const int n = static_cast<int>(m_buttons.size());
    if (n == 0) return;
    const int textHeight = QFontMetrics(m_widget->font()).height();
    const int room = std::max(0, m_widget->height() - textHeight - 5);
    const int rowHeight = room / n;
    const int top = textHeight + 1 + (room % n) / 2;
    for (int i = 0; i < n; ++i) {
      QRadioButton& button = *m_buttons[static_cast<std::size_t>(i)];
      button.setGeometry(8, top + i * rowHeight, m_widget->width() - 10, rowHeight);
      fitMarkedButton(button, m_widget->font());
    }
  }

  ui::RadioGroup& m_group;
  QPointer<QGroupBox> m_widget;
  std::vector<QPointer<QRadioButton>> m_buttons;
};

}  // namespace

std::unique_ptr<ControlView> makeListView(Window& window, ui::Control& control, QWidget* host) {
  switch (control.kind()) {
    case ui::Kind::ListBox:
      return std::make_unique<ListBoxView>(window, static_cast<ui::ListBox&>(control), host);
    case ui::Kind::ComboBox:
      return std::make_unique<ComboBoxView>(window, static_cast<ui::ComboBox&>(control), host);
    case ui::Kind::TreeView:
      return std::make_unique<TreeViewView>(window, static_cast<ui::TreeView&>(control), host);
    case ui::Kind::RadioGroup:
      return std::make_unique<RadioGroupView>(window, static_cast<ui::RadioGroup&>(control), host);
    default:
      return nullptr;
  }
}

}  // namespace ui::qt
