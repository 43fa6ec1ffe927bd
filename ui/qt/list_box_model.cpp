#include "list_box_model.h"

namespace ui::qt {

ListBoxModel::ListBoxModel(const ui::ListBox& list, QObject* parent)
    : QAbstractListModel(parent), m_list(list), m_rows(list.itemCount()) {}

int ListBoxModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : m_rows;
}

// The list view asks for an index of every row each time it lays out the rows; this one
// asks the model nothing more than its row count.
QModelIndex ListBoxModel::index(int row, int column, const QModelIndex& parent) const {
  if (parent.isValid() || column != 0 || row < 0 || row >= m_rows) return {};
  return createIndex(row, 0);
}

QVariant ListBoxModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid()) return {};
  const int row = index.row();
  if (row < 0 || row >= m_list.itemCount()) return {};
  const std::string_view item = m_list.itemView(row);
  return QString::fromUtf8(item.data(), static_cast<qsizetype>(item.size()));
}

void ListBoxModel::reset() {
  beginResetModel();
  m_rows = m_list.itemCount();
  endResetModel();
}

}  // namespace ui::qt
