#include "ui/form1.h"

namespace ui {

void TForm1::design() {}

}  // namespace ui
