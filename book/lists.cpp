#include <string>
#include <unordered_set>

#include "book/book_page.h"
#include "book/record_fields.h"
#include "ui/text.h"

namespace book {

// One walk over the records; the names already listed are kept in a set, so the rebuild
// stays linear however many groups the book has.
void BookPage::FillGroups() {
  ui::ComboBox& groups = m_form.cbGroup;
  groups.clear();
  groups.addItem(kAllGroups);
  if (m_book.hasDocument()) {
    std::unordered_set<std::string> listed{kAllGroups};
    for (store::Element record : m_book.root().children()) {
      fields::textInto(fields::head(record).group, m_text);
      if (listed.find(m_text) != listed.end()) continue;
      listed.insert(m_text);
      groups.addItem(m_text);
    }
  }

  // Coming back to the remembered group is not the user's pick: no change handler runs.
  int current = -1;
  for (int i = 0; i < groups.itemCount(); ++i)
    if (ui::text::equalsIgnoreCase(groups.item(i), m_state.LastGroup)) {
      current = i;
      break;
    }
  groups.setItemIndex(current);
  if (!m_form.ListBox1.enabled()) m_groupBeforeEdit = current;

  FillRecords();
}

void BookPage::FillRecords() {
  ui::ListBox& list = m_form.ListBox1;
  list.clear();
  if (m_book.hasDocument()) {
    const bool everyGroup = m_form.cbGroup.itemIndex() == 0;
    // A copy: the list is written while the group is compared.
    const std::string group = m_form.cbGroup.text();
    for (store::Element record : m_book.root().children()) {
      const fields::Head h = fields::head(record);
      if (!everyGroup && !fields::textIs(h.group, group)) continue;
      fields::textInto(h.nick, m_text);
      list.addItem(m_text);
    }
  }
  const bool stale = m_fieldsStale;
  m_fieldsStale = false;
  if (list.itemCount() == 0) {
    // Nothing of a book that is no longer open stays in the fields.
    if (stale) clearFields("");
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
  m_state.LastGroup = ui::text::cut(m_form.cbGroup.text(), kShortTextChars);
}

}  // namespace book
