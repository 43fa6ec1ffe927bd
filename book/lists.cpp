#include <string>
#include <string_view>
#include <unordered_map>

#include "book/book_page.h"
#include "book/record_fields.h"
#include "ui/text.h"

namespace book {

namespace {

// Looks a group name up by the text just read, without making a string of it.
struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

}  // namespace

// One walk over the records: the group names already listed are kept with their items,
// so the rebuild stays linear however many groups the book has, and the same walk keeps
// each record's nick and group item for the record list that follows.
void BookPage::FillGroups() {
  ui::ComboBox& groups = m_form.cbGroup;
  groups.clear();
  groups.addItem(kAllGroups);
  m_nicks.clear();
  m_nickEnds.clear();
  m_groupOf.clear();
  std::unordered_map<std::string, int, NameHash, std::equal_to<>> listed;
  const bool walked = m_book.hasDocument();
  if (walked) {
    listed.emplace(kAllGroups, 0);
    for (store::Element record : m_book.root().children()) {
      const fields::Head h = fields::head(record);
      fields::textInto(h.group, m_text);
      auto it = listed.find(std::string_view(m_text));
      if (it == listed.end()) it = listed.emplace(m_text, groups.addItem(m_text)).first;
      m_groupOf.push_back(it->second);
      keepNick(h.nick);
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

  // The record list as FillRecords makes it, from what the walk kept: every record when
  // the first item is current, else those whose group name is the text of the list. Each
  // group name has one item, so equal names are equal items.
  m_listed.clear();
  if (walked) {
    const bool everyGroup = groups.itemIndex() == 0;
    const auto it = listed.find(std::string_view(groups.text()));
    const int group = it != listed.end() ? it->second : -1;
    for (std::size_t i = 0; i < m_groupOf.size(); ++i)
      if (everyGroup || m_groupOf[i] == group) m_listed.push_back(keptNick(i));
  }
  showListed();
}

void BookPage::FillRecords() {
  m_nicks.clear();
  m_nickEnds.clear();
  if (m_book.hasDocument()) {
    const bool everyGroup = m_form.cbGroup.itemIndex() == 0;
    const std::string& group = m_form.cbGroup.text();
    try {
      for (store::Element record : m_book.root().children()) {
        const fields::Head h = fields::head(record);
        if (!everyGroup && !fields::textIs(h.group, group)) continue;
        keepNick(h.nick);
      }
    } catch (...) {
      // The list keeps the records read before the failure.
      listKept();
      m_form.ListBox1.setItems(m_listed);
      throw;
    }
  }
  listKept();
  showListed();
}

void BookPage::keepNick(store::Element nick) {
  fields::textInto(nick, m_text);
  m_nicks += m_text;
  m_nickEnds.push_back(m_nicks.size());
}

std::string_view BookPage::keptNick(std::size_t i) const {
  const std::size_t begin = i > 0 ? m_nickEnds[i - 1] : 0;
  return std::string_view(m_nicks).substr(begin, m_nickEnds[i] - begin);
}

void BookPage::listKept() {
  m_listed.clear();
  for (std::size_t i = 0; i < m_nickEnds.size(); ++i) m_listed.push_back(keptNick(i));
}

void BookPage::showListed() {
  ui::ListBox& list = m_form.ListBox1;
  list.setItems(m_listed);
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
