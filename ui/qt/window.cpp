#include "ui/qt/window.h"

#include <QApplication>
#include <QResizeEvent>
#include <QTimer>

#include "accessibility.h"
#include "keys.h"
#include "ui/controls.h"
#include "ui/qt/control_view.h"
#include "ui/qt/drawings.h"
#include "window_manager_hints.h"

namespace ui::qt {

namespace {

// Used when the design leaves the client size open.
constexpr QSize kFallbackClient{368, 378};

}  // namespace

Window::Window(ui::Form& form, QWidget* parent)
    // CustomizeWindowHint: the window manager is offered exactly these decorations and
    // functions, so neither resize handles nor a resize action; maximising stays.
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint),
      m_form(form) {
  const ui::Bounds client = form.clientBounds();
  m_designed =
      client.width > 0 && client.height > 0 ? QSize(client.width, client.height) : kFallbackClient;
  setFont(controlFont(ui::Look{}));
  setAutoFillBackground(true);
  setMinimumSize(m_designed);
  resize(m_designed);
  move(client.left, client.top);
  m_form.setShownSize(m_designed.width(), m_designed.height());

  installAccessibleInterfaces();
  build();
  syncCaption();
  m_form.setObserver(this);

  m_focusConnection = connect(qApp, &QApplication::focusChanged, this,
                              [this](QWidget*, QWidget* now) { onFocusChanged(now); });
  // Key presses reach the application's filters before the focused widget, whose own
  // meaning of a key (Ctrl+Delete in a line edit) would otherwise win over the command's.
  qApp->installEventFilter(this);
}

Window::~Window() {
  qApp->removeEventFilter(this);
  m_form.setObserver(nullptr);
  disconnect(m_focusConnection);
  // The widgets go first, silenced: nothing they report while being torn down is the
  // user's doing, and their views are about to go.
  for (QWidget* w : findChildren<QWidget*>()) w->blockSignals(true);
  qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
}

namespace {

// Whether the component lies on a page that its page control does not show: inside a
// page other than the active one, at any depth. The pages themselves are not on one.
bool onHiddenPage(const ui::Component& component) {
  for (const ui::Component* c = component.parent(); c != nullptr; c = c->parent()) {
    if (c->kind() != ui::Kind::TabSheet) continue;
    const auto* pages = dynamic_cast<const ui::PageControl*>(c->parent());
    if (pages != nullptr && pages->activePage() != c) return true;
  }
  return false;
}

}  // namespace

// The controls of the pages not shown wait until the window has been drawn, or until
// anything asks for them first (completeBuild), so the first picture of the window waits
// only for what it shows.
void Window::build() {
  m_views.resize(m_form.components().size());
  std::vector<ui::Component*> now;
  for (ui::Component* c : m_form.components()) {
    if (c->kind() == ui::Kind::ImageList && m_imageList == nullptr)
      m_imageList = static_cast<const ui::ImageList*>(c);
    if (!c->isControl()) continue;
    if (onHiddenPage(*c))
      m_deferred.push_back(c);
    else
      now.push_back(c);
  }
  make(now);
}

void Window::completeBuild() {
  if (m_deferred.empty() || m_building) return;
  std::vector<ui::Component*> rest;
  rest.swap(m_deferred);
  make(rest);
}

// Parents come before their children in the component order, so each control's host
// exists when it is made.
void Window::make(const std::vector<ui::Component*>& components) {
  // A page opened while the widgets are being made (a page control's first copy) waits for
  // them to be made here, not in a second build inside this one.
  m_building = true;
  struct Done {
    bool& building;
    ~Done() { building = false; }
  } done{m_building};
  std::vector<ControlView*> made;
  for (ui::Component* c : components) {
    auto& control = static_cast<ui::Control&>(*c);
    ControlView* parentView = c->parent() != nullptr ? builtView(*c->parent()) : nullptr;
    QWidget* host = parentView != nullptr ? parentView->childHost() : this;
    auto view = makeView(*this, control, host);
    if (!view) continue;
    m_byWidget.insert(view->widget(), view.get());
    if (parentView != nullptr) parentView->adopt(*view);
    made.push_back(view.get());
    m_views[static_cast<std::size_t>(c->index())] = std::move(view);
  }
  // Every widget exists before the first copy, so views that consult their neighbours
  // (a page control and its pages, tool buttons and the image list) find them.
  for (ControlView* view : made) view->sync(kAllProps);
  describeControls(made);
}

ControlView* Window::builtView(const ui::Component& component) const {
  const auto i = static_cast<std::size_t>(component.index());
  return i < m_views.size() ? m_views[i].get() : nullptr;
}

// Reaching a control is what makes it, so the lookup itself may build: the window is
// never const where its widgets are looked up.
ControlView* Window::viewFor(const ui::Component& component) const {
  ControlView* view = builtView(component);
  if (view == nullptr && !m_deferred.empty()) {
    const_cast<Window*>(this)->completeBuild();
    view = builtView(component);
  }
  return view;
}

QWidget* Window::widgetFor(const ui::Component& component) const {
  ControlView* view = viewFor(component);
  return view != nullptr ? view->widget() : nullptr;
}

ControlView* Window::viewOfWidget(const QWidget* widget) const {
  for (const QWidget* w = widget; w != nullptr && w != this; w = w->parentWidget()) {
    auto it = m_byWidget.find(w);
    if (it != m_byWidget.end()) return it.value();
  }
  return nullptr;
}

QImage Window::grabClient() {
  syncPending();
  return grab(rect()).toImage();
}

void Window::changed(ui::Component& component, ui::Prop what) noexcept {
  // A control not made yet copies its whole state when it is made.
  ControlView* view = builtView(component);
  if (view == nullptr) return;
  try {
    if (view->markDirty(bit(what))) m_pending.push_back(view);
    schedule();
  } catch (...) {
    // Out of memory while noting a repaint: the widget shows an older state until the
    // next notice; the model is unaffected.
  }
}

void Window::formChanged() noexcept {
  m_captionDirty = true;
  schedule();
}

void Window::schedule() noexcept {
  if (m_scheduled) return;
  m_scheduled = true;
  try {
    QTimer::singleShot(0, this, [this] { syncPending(); });
  } catch (...) {
    m_scheduled = false;
  }
}

void Window::syncPending() {
  m_scheduled = false;
  if (m_captionDirty) syncCaption();
  // A focus the logic asked for is given once the widgets show the new state: a widget
  // disabled in this round hands its focus on first, and the request must win over that.
  ui::Control* focusRequest = m_form.takeFocusRequest();
  // A copy can raise further notices (none should, but a nested modal loop may run);
  // take the list first so they queue for the next round.
  while (!m_pending.empty()) {
    std::vector<ControlView*> batch;
    batch.swap(m_pending);
    for (ControlView* view : batch) view->sync(view->takeDirty());
  }
  if (focusRequest != nullptr && m_form.setFocus(*focusRequest))
    if (ControlView* view = viewFor(*focusRequest)) view->takeRequestedFocus();
}

void Window::syncCaption() {
  m_captionDirty = false;
  setWindowTitle(toQt(m_form.caption()));
}

// A command's key, pressed in this window, clicks the command's button. A key held down
// repeats its press; a click does not, so repeats of a command's key are dropped (a held
// Ctrl+Delete would delete one record after another).
bool Window::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress || !watched->isWidgetType() ||
      static_cast<QWidget*>(watched)->window() != this)
    return false;
  const auto& key = static_cast<const QKeyEvent&>(*event);
  const ui::KeyChord chord = chordOf(key);
  if (chord.key == 0 || m_form.commandFor(chord) == nullptr) return false;
  if (!key.isAutoRepeat()) {
    m_form.userCommandKey(chord);
    syncPending();
  }
  return true;
}

// Tab and Shift+Tab follow the model's keyboard order, which knows the design's tab
// orders and skips hidden, disabled and off-screen controls.
bool Window::focusNextPrevChild(bool next) {
  syncPending();
  m_form.userTab(!next);
  if (ui::Control* focused = m_form.focused()) {
    if (ControlView* view = viewFor(*focused)) {
      view->focusTarget()->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
      return true;
    }
  }
  return QWidget::focusNextPrevChild(next);
}

void Window::onFocusChanged(QWidget* now) {
  if (now == nullptr || now->window() != this) return;
  if (ControlView* view = viewOfWidget(now)) m_form.setFocus(view->control());
}

bool Window::isNormalState() const {
  return (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)) == 0;
}

// Qt writes its own hints for the window whenever it makes the native window; ours go
// over them each time the window is shown.
void Window::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  offerFixedBorder(*this);
}

// The window's icon is rendered at every size a window manager may ask for, the largest
// of them costly, and only the window manager shows it: it is given once the window has
// been drawn, so the first picture of the window does not wait for it. So are the
// controls of the pages not shown made then.
void Window::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  if (m_iconGiven) return;
  m_iconGiven = true;
  QTimer::singleShot(0, this, [this] {
    completeBuild();
    setWindowIcon(appIcon());
  });
}

void Window::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The focus leaves a control that the smaller window no longer shows.
  m_form.setShownSize(width(), height());
  if (QWidget* focus = QApplication::focusWidget(); focus != nullptr && focus->window() == this)
    if (ControlView* view = viewOfWidget(focus); view && !m_form.onScreen(view->control()))
      focusNextPrevChild(true);
  // Only aligned controls (the status bar) follow the client's size; the others keep
  // their designed places.
  for (ui::Component* c : m_form.topLevel())
    if (ControlView* view = builtView(*c)) view->place();
  // The border is fixed: a size the user dragged springs back to the designed one. Left
  // alone when the window leaves the maximised state: the window manager gives back the
  // place and size it had, and a resize of ours then would pin it to the maximised corner.
  if (isNormalState() && event->size() != m_designed)
    QTimer::singleShot(0, this, [this] {
      if (isNormalState() && size() != m_designed) resize(m_designed);
    });
}

}  // namespace ui::qt
