// Views of the text controls: edit field, memo, rich text and hot-key field.

#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSignalBlocker>
#include <QTextDocument>
#include <QTextEdit>

#include "keys.h"
#include "ui/qt/control_view.h"
#include "ui/qt/window.h"

namespace ui::qt {

namespace {

// The text of a multi-line field as typed. toPlainText() turns non-breaking spaces into
// plain ones: read that way, an address with one would differ from the control's text at
// every refresh (which then rewrote the field and sent the caret to the start) and lose
// its non-breaking spaces at the first key typed. Paragraph breaks read as "\n".
QString typedText(const QTextDocument& document) {
  QString text = document.toRawText();
  for (QChar& c : text)
    if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator) c = u'\n';
  return text;
}

// A text as a multi-line field holds it once set: every line break ("\r\n", a lone "\r")
// becomes a paragraph break, which typedText reads as "\n". The field is compared with
// the control's text in this form, so a text with other line breaks is set once rather
// than at every refresh.
QString asShown(const QString& text) {
  QString shown = text;
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  for (QChar& c : shown)
    if (c == u'\r' || c == QChar::ParagraphSeparator || c == QChar::LineSeparator) c = u'\n';
  return shown;
}

// Puts the control's text into a multi-line field (a QPlainTextEdit or a QTextEdit) unless
// the field holds it already, so that a refresh leaves the user's caret and undo steps alone.
template <class Field>
void showText(Field& field, const std::string& text) {
  const QString shown = toQt(text);
  if (typedText(*field.document()) != asShown(shown)) field.setPlainText(shown);
}

// A multi-line field that pastes text only. While nobody owns the X clipboard (right after
// logging in, or once the program the user copied from has closed) Qt hands a paste a
// source that holds nothing, and its own insertion then crashes; a source without text
// inserts nothing here. A paste with text goes on as before: plain text at the caret,
// reported by textChanged as typing is.
template <class Field>
class PlainPasteField : public Field {
 public:
  using Field::Field;

 protected:
  bool canInsertFromMimeData(const QMimeData* source) const override {
    return holdsText(source) && Field::canInsertFromMimeData(source);
  }
  void insertFromMimeData(const QMimeData* source) override {
    if (holdsText(source)) Field::insertFromMimeData(source);
  }

 private:
  static bool holdsText(const QMimeData* source) { return source != nullptr && source->hasText(); }
};

// The model's key events for a key pressed in a text field: OnKeyDown for the key, then
// OnKeyPress for the character it types, both before the widget applies it. A handler may
// swallow the character or replace it; a failure in a handler swallows it too, as the
// handler was abandoned before the character got through. A replacing character goes in
// at the caret through `insert`, unless the field is read-only. Returns whether the key
// is taken here, so that the widget does not apply it itself.
template <class Field, class Insert>
bool takeKey(ui::TextControl& c, const Field& field, const QKeyEvent& event, Insert insert) {
  if (const int vk = virtualKey(event); vk != 0) c.userKeyDown(vk, shiftState(event.modifiers()));
  if (event.text().isEmpty()) return false;
  const std::string typed = fromQt(event.text());
  const std::string key = c.userKeyPress(typed);
  if (key == typed) return false;
  if (!key.empty() && !field.isReadOnly()) insert(toQt(key));
  return true;
}

// Edit field: QLineEdit. Every change of its text reaches the model through textChanged:
// the program's own writes come under a signal blocker, so what arrives is the user's.
// (textEdited would miss one: undo in a masked field empties it without that signal.)
class EditView final : public ControlView {
 public:
  EditView(Window& window, ui::Edit& edit, QWidget* host)
      : ControlView(window, edit), m_edit(edit), m_widget(new KeyedWidget<QLineEdit>(host)) {
    m_widget->setObjectName(toQt(edit.name()));
    m_widget->setMaxLength(kNoLengthLimit);
    QObject::connect(m_widget, &QLineEdit::textChanged, m_widget, [this](const QString& text) {
      m_edit.userSetText(fromQt(text));
      afterUser();
    });
    m_widget->onKey = [this](QKeyEvent* e) {
      // textChanged passes an inserted character on.
      const bool taken =
          takeKey(m_edit, *m_widget, *e, [this](const QString& key) { m_widget->insert(key); });
      afterUser();
      return taken;
    };
  }
  QWidget* widget() const override { return m_widget; }
  // With its whole text selected, as the Tab key gives the focus, so that what the user
  // types replaces the text: also when the field had the focus already.
  void takeRequestedFocus() override {
    m_widget->setFocus(Qt::OtherFocusReason);
    m_widget->selectAll();
  }

 protected:
  void syncOwn(PropSet) override {
    QSignalBlocker block(m_widget);
    const QString text = toQt(m_edit.text());
    if (m_widget->text() != text) m_widget->setText(text);
    m_widget->setReadOnly(m_edit.readOnly());
    m_widget->setEchoMode(m_edit.masked() ? QLineEdit::Password : QLineEdit::Normal);
  }
  void applyBorder(bool on) override {
    m_widget->setFrame(on);
    m_widget->setTextMargins(on ? QMargins() : QMargins(-2, -1, 0, -1));
  }
  void applyAlignment(bool centered) override {
    m_widget->setAlignment(centered ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
  }

 private:
  ui::Edit& m_edit;
  QPointer<KeyedWidget<QLineEdit>> m_widget;
};

// Memo: QPlainTextEdit; its text is the lines joined by "\n".
class MemoView final : public ControlView {
 public:
  MemoView(Window& window, ui::Memo& memo, QWidget* host)
      : ControlView(window, memo),
        m_memo(memo),
        m_widget(new KeyedWidget<PlainPasteField<QPlainTextEdit>>(host)) {
    m_widget->setObjectName(toQt(memo.name()));
    m_widget->setTabChangesFocus(true);
    m_widget->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_widget->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QObject::connect(m_widget, &QPlainTextEdit::textChanged, m_widget, [this] {
      m_memo.userSetText(fromQt(typedText(*m_widget->document())));
      afterUser();
    });
    m_widget->onKey = [this](QKeyEvent* e) {
      // textChanged passes an inserted character on.
      const bool taken = takeKey(m_memo, *m_widget, *e,
                                 [this](const QString& key) { m_widget->insertPlainText(key); });
      afterUser();
      return taken;
    };
  }
  QWidget* widget() const override { return m_widget; }

 protected:
  void syncOwn(PropSet) override {
    QSignalBlocker block(m_widget);
    showText(*m_widget, m_memo.text());
    m_widget->setReadOnly(m_memo.readOnly());
  }
  void applyBorder(bool on) override {
    m_widget->setFrameShape(on ? QFrame::StyledPanel : QFrame::NoFrame);
  }

 private:
  ui::Memo& m_memo;
  QPointer<KeyedWidget<PlainPasteField<QPlainTextEdit>>> m_widget;
};

// Rich text, shown as plain text on the button face with the vertical scroll bar always
// there. The user may type in it; the model only keeps what is typed.
class RichEditView final : public ControlView {
 public:
  RichEditView(Window& window, ui::RichEdit& rich, QWidget* host)
      : ControlView(window, rich), m_rich(rich), m_widget(new PlainPasteField<QTextEdit>(host)) {
    m_widget->setObjectName(toQt(rich.name()));
    m_widget->setAcceptRichText(false);
    m_widget->setTabChangesFocus(true);
    m_widget->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_widget->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QObject::connect(m_widget, &QTextEdit::textChanged, m_widget, [this] {
      m_rich.userSetText(fromQt(typedText(*m_widget->document())));
      afterUser();
    });
  }
  QWidget* widget() const override { return m_widget; }

 protected:
  void syncOwn(PropSet) override {
    QSignalBlocker block(m_widget);
    showText(*m_widget, m_rich.text());
  }
  void applyBorder(bool on) override {
    m_widget->setFrameShape(on ? QFrame::StyledPanel : QFrame::NoFrame);
  }

 private:
  ui::RichEdit& m_rich;
  QPointer<PlainPasteField<QTextEdit>> m_widget;
};

// Hot-key field: shows the shortcut ("Alt+A"); a key pressed with its modifiers becomes
// the new shortcut, Backspace clears it. Tab still moves the focus.
class HotKeyView final : public ControlView {
 public:
  HotKeyView(Window& window, ui::HotKey& hotKey, QWidget* host)
      : ControlView(window, hotKey), m_hotKey(hotKey), m_widget(new KeyedWidget<QLineEdit>(host)) {
    m_widget->setObjectName(toQt(hotKey.name()));
    m_widget->setReadOnly(true);
    m_widget->setContextMenuPolicy(Qt::NoContextMenu);
    m_widget->onKey = [this](QKeyEvent* e) {
      const int key = e->key();
      const bool modifierOnly = key == Qt::Key_Shift || key == Qt::Key_Control ||
                                key == Qt::Key_Alt || key == Qt::Key_Meta;
      if (modifierOnly) return true;
      const Qt::KeyboardModifiers mods =
          e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
      if (key == Qt::Key_Backspace && mods == Qt::NoModifier)
        m_hotKey.userSetShortcut("");
      else
        m_hotKey.userSetShortcut(fromQt(QKeySequence(QKeyCombination(mods, Qt::Key(key)))
                                            .toString(QKeySequence::PortableText)));
      afterUser();
      return true;
    };
  }
  QWidget* widget() const override { return m_widget; }

 protected:
  void syncOwn(PropSet) override {
    QSignalBlocker block(m_widget);
    m_widget->setText(toQt(m_hotKey.shortcut()));
  }

 private:
  ui::HotKey& m_hotKey;
  QPointer<KeyedWidget<QLineEdit>> m_widget;
};

}  // namespace

std::unique_ptr<ControlView> makeTextView(Window& window, ui::Control& control, QWidget* host) {
  switch (control.kind()) {
    case ui::Kind::Edit:
      return std::make_unique<EditView>(window, static_cast<ui::Edit&>(control), host);
    case ui::Kind::Memo:
      return std::make_unique<MemoView>(window, static_cast<ui::Memo&>(control), host);
    case ui::Kind::RichEdit:
      return std::make_unique<RichEditView>(window, static_cast<ui::RichEdit&>(control), host);
    case ui::Kind::HotKey:
      return std::make_unique<HotKeyView>(window, static_cast<ui::HotKey&>(control), host);
    default:
      return nullptr;
  }
}

}  // namespace ui::qt
