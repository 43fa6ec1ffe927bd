/*
 * Constructs the window, running design() once the base form exists.
 */
#include "ui/form1.h"

namespace ui {

TForm1::TForm1(Dialogs& dialogs) : Form("Form1", dialogs) { design(); }

}  // namespace ui
