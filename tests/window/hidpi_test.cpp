#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QToolButton>

#include "tests/support/shown_program.h"

// The program's window on a screen scaled by two (QT_SCALE_FACTOR=2, set before the
// application starts): the pictures and tool-bar icons carry twice the pixels, drawn from
// their drawings, rather than a one-to-one picture blown up.
namespace {

class ScaledScreen : public test_support::ShownProgram {
 protected:
  void SetUp() override {
    ShownProgram::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(window->devicePixelRatioF(), 2.0);
  }
};

}  // namespace

TEST_F(ScaledScreen, PicturesCarryTwiceThePixels) {
  for (const ui::Image* image : {&form->Image2, &form->Image5, &form->Image8, &form->imgAbout}) {
    SCOPED_TRACE(image->name());
    const auto* label = qobject_cast<QLabel*>(window->widgetFor(*image));
    ASSERT_NE(label, nullptr);
    const QPixmap pixmap = label->pixmap();
    ASSERT_FALSE(pixmap.isNull());
    EXPECT_EQ(pixmap.devicePixelRatio(), 2.0);
    EXPECT_EQ(pixmap.deviceIndependentSize().toSize() * 2, pixmap.size());
  }
  // A stretched picture fills its bounds at twice their pixels.
  const QPixmap flower = qobject_cast<QLabel*>(window->widgetFor(form->Image5))->pixmap();
  EXPECT_EQ(flower.size(),
            QSize(form->Image5.bounds().width * 2, form->Image5.bounds().height * 2));
}

TEST_F(ScaledScreen, ToolBarIconsAreDrawnAtThePixelRatio) {
  for (const ui::ToolButton* b :
       {&form->tbCreate, &form->tbDelete, &form->tbEdit, &form->tbApply, &form->tbCancel}) {
    SCOPED_TRACE(b->name());
    const auto* tool = qobject_cast<QToolButton*>(window->widgetFor(*b));
    ASSERT_NE(tool, nullptr);
    const QIcon::Mode mode = tool->isEnabled() ? QIcon::Normal : QIcon::Disabled;
    const QPixmap pixmap = tool->icon().pixmap(tool->iconSize(), tool->devicePixelRatioF(), mode);
    EXPECT_EQ(pixmap.size(), tool->iconSize() * 2);
    EXPECT_EQ(pixmap.devicePixelRatio(), 2.0);
  }
}
