#pragma once

#include <QHash>
#include <QImage>
#include <QSize>
#include <QWidget>
#include <memory>
#include <vector>

#include "ui/form.h"

namespace ui {
class ImageList;
}

namespace ui::qt {

class ControlView;

// The real window over a headless form: one widget per control, made by exact kind,
// parented as in the model and placed at the model's bounds (no layouts). Property
// notices from the model mark a control dirty and schedule one repaint, so a burst of
// writes (a list rebuilt with many items) costs one widget update. The user's input goes
// back to the controls' user-side calls; the keyboard order is the model's, and so is the
// part of the client area on screen, which the window tells the model as its size changes:
// controls beyond it take no focus. A command's key pressed anywhere in the window goes to
// the model before the focused widget sees it.
//
// The window is the client area itself. Its border is fixed in the normal state: the
// window manager offers no resizing, and a size forced on it anyway springs back. Yet it
// can be maximised: then the client grows, the controls keep their places and sizes, and
// the status bar follows the bottom edge.
//
// The form outlives the window; the window registers itself as the form's observer and
// removes itself on destruction.
class Window : public QWidget, private ui::FormObserver {
 public:
  explicit Window(ui::Form& form, QWidget* parent = nullptr);
  ~Window() override;

  ui::Form& form() const { return m_form; }

  // The widget that shows a component (nullptr for the non-visual ones). Asking for one
  // not made yet makes every widget of the window.
  QWidget* widgetFor(const ui::Component& component) const;
  ControlView* viewFor(const ui::Component& component) const;
  // Makes the widgets of the pages not shown at start, which otherwise wait until the
  // window has been drawn once; nothing when they exist.
  void completeBuild();
  // The view a widget belongs to: the widget itself or its nearest ancestor with a view.
  ControlView* viewOfWidget(const QWidget* widget) const;

  // A picture of the client area as it stands, for screenshots.
  QImage grabClient();

  // Copies every pending property notice into the widgets now instead of on the next
  // turn of the event loop.
  void syncPending();

  // The image list the tool buttons take their images from (the form's first one).
  const ui::ImageList* imageList() const { return m_imageList; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void changed(ui::Component& component, ui::Prop what) noexcept override;
  void formChanged() noexcept override;
  void schedule() noexcept;
  void build();
  void make(const std::vector<ui::Component*>& components);
  ControlView* builtView(const ui::Component& component) const;
  void syncCaption();
  void onFocusChanged(QWidget* now);
  bool isNormalState() const;

  ui::Form& m_form;
  const ui::ImageList* m_imageList = nullptr;
  // By component index; empty for components without a widget.
  std::vector<std::unique_ptr<ControlView>> m_views;
  // The controls whose widgets are still to be made, in component order.
  std::vector<ui::Component*> m_deferred;
  bool m_building = false;
  QHash<const QWidget*, ControlView*> m_byWidget;
  std::vector<ControlView*> m_pending;
  bool m_captionDirty = false;
  bool m_scheduled = false;
  bool m_iconGiven = false;
  QSize m_designed;
  QMetaObject::Connection m_focusConnection;
};

}  // namespace ui::qt
