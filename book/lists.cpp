#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "book/book_page.h"
#include "store/record_fields.h"
#include "store/record_table.h"
#include "text/text.h"

namespace book {

namespace {

using store::record::Field;

// The group items of a record list: every record when the first item is current, else
// those whose group name is the text of the group list (empty when no item is current).
std::vector<std::string_view> listedNicks(const RecordIndex& index, const ui::ComboBox& groups) {
  if (groups.itemIndex() == 0) return index.nicks();
  return index.nicks(index.group(groups.text()));
}

}  // namespace

// One walk over the records fills the group list and the index that the record list and
// the display read until the document changes: each group name is looked up among those
// already met, so the rebuild stays linear however many groups the book has.
void BookPage::FillGroups() {
  ui::ComboBox& groups = m_form.cbGroup;
  groups.clear();
  groups.addItem(kAllGroups);
  m_index.clear();
  if (m_book.isOpen()) {
    m_index.start(m_book);
    for (std::size_t i = 0; i < m_book.recordCount(); ++i) {
      const store::RecordView record = m_book.record(i);
      const std::string_view group = record.text(Field::Group);
      // A group named like the first item has that item already.
      if (m_index.add(group, record.text(Field::Nick)) && group != kAllGroups)
        groups.addItem(group);
    }
    m_index.finish();
  }

  // Coming back to the remembered group is not the user's pick: no change handler runs.
  int current = -1;
  for (int i = 0; i < groups.itemCount(); ++i)
    if (text::equalsIgnoreCase(groups.item(i), m_state.LastGroup)) {
      current = i;
      break;
    }
  groups.setItemIndex(current);
  if (!m_form.ListBox1.enabled()) m_groupBeforeEdit = current;

  showListed(m_index.current(m_book) ? listedNicks(m_index, groups)
                                     : std::vector<std::string_view>());
}

// Lists from the index while it holds the document as it stands; after a change to the
// document the walk that rebuilds the list fills the index anew.
void BookPage::FillRecords() {
  if (!m_book.isOpen()) {
    m_index.clear();
    showListed({});
    return;
  }
  if (!m_index.current(m_book)) {
    m_index.start(m_book);
    try {
      for (std::size_t i = 0; i < m_book.recordCount(); ++i) {
        const store::RecordView record = m_book.record(i);
        m_index.add(record.text(Field::Group), record.text(Field::Nick));
      }
    } catch (...) {
      // The list keeps the records read before the failure.
      const std::vector<std::string_view> read = listedNicks(m_index, m_form.cbGroup);
      m_form.ListBox1.setItems(read);
      m_index.clear();
      throw;
    }
    m_index.finish();
  }
  showListed(listedNicks(m_index, m_form.cbGroup));
}

void BookPage::showListed(std::span<const std::string_view> nicks) {
  ui::ListBox& list = m_form.ListBox1;
  list.setItems(nicks);
  if (m_pending) m_pending->item = -1;
  offerEdit();
  if (list.itemCount() == 0) {
    // With no record listed, no record is shown: nothing of one that was, nor the texts
    // the window was designed with, stays in the fields.
    clearFields("");
    return;
  }
  list.setItemIndex(0);
  list.clearSelection();
  list.setSelected(0, true);
  ShowRecord();
}

void BookPage::cbGroupChange(ui::Component& /*Sender*/) {
  if (!m_form.ListBox1.enabled()) return;
  FillRecords();
  m_state.LastGroup = text::cut(m_form.cbGroup.text(), kShortTextChars);
}

}  // namespace book
