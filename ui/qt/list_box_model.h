#pragma once

#include <QAbstractListModel>

#include "ui/controls.h"

namespace ui::qt {

// The items of a list box as a Qt item model, read straight from the control, so a list
// of any length costs no widget items. The row count is taken when the view is told of a
// rebuild (reset), so rows the view still holds never read past the control's items.
class ListBoxModel final : public QAbstractListModel {
 public:
  ListBoxModel(const ui::ListBox& list, QObject* parent);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QModelIndex index(int row, int column = 0,
                    const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;

  // The control's items changed: the view drops what it knew and reads them anew.
  void reset();

 private:
  const ui::ListBox& m_list;
  int m_rows = 0;
};

}  // namespace ui::qt
