#include <gtest/gtest.h>

#include "ui/form1.h"

TEST(Smoke, WindowHasAllComponents) {
  ui::RecordingDialogs dialogs;
  ui::TForm1 form(dialogs);
  EXPECT_EQ(form.componentCount(), 137);
}
