#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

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

// The nicks read in one walk over the records, end to end in one buffer, so that listing
// them costs no string per record. Lives for one rebuild.
class Nicks {
 public:
  void keep(store::Element nick, std::string& scratch) {
    fields::textInto(nick, scratch);
    m_text += scratch;
    m_ends.push_back(m_text.size());
  }
  std::size_t size() const { return m_ends.size(); }
  std::string_view operator[](std::size_t i) const {
    const std::size_t begin = i > 0 ? m_ends[i - 1] : 0;
    return std::string_view(m_text).substr(begin, m_ends[i] - begin);
  }
  std::vector<std::string_view> all() const {
    std::vector<std::string_view> out;
    out.reserve(size());
    for (std::size_t i = 0; i < size(); ++i) out.push_back((*this)[i]);
    return out;
  }

 private:
  std::string m_text;
  std::vector<std::size_t> m_ends;
};

}  // namespace

// One walk over the records: the group names already listed are kept with their items,
// so the rebuild stays linear however many groups the book has, and the same walk keeps
// each record's nick and group item for the record list that follows.
void BookPage::FillGroups() {
  ui::ComboBox& groups = m_form.cbGroup;
  groups.clear();
  groups.addItem(kAllGroups);
  std::unordered_map<std::string, int, NameHash, std::equal_to<>> listed;
  Nicks nicks;
  std::vector<int> groupOf;  // the group item of each record walked
  const bool walked = m_book.hasDocument();
  if (walked) {
    listed.emplace(kAllGroups, 0);
    for (store::Element record : m_book.root().children()) {
      const fields::Head h = fields::head(record);
      fields::textInto(h.group, m_text);
      auto it = listed.find(std::string_view(m_text));
      if (it == listed.end()) it = listed.emplace(m_text, groups.addItem(m_text)).first;
      groupOf.push_back(it->second);
      nicks.keep(h.nick, m_text);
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
  // the first item is current, else those whose group name is the text of the group list.
  // Each group name has one item, so equal names are equal items.
  std::vector<std::string_view> shown;
  if (walked) {
    const bool everyGroup = groups.itemIndex() == 0;
    const auto it = listed.find(std::string_view(groups.text()));
    const int group = it != listed.end() ? it->second : -1;
    shown.reserve(everyGroup ? nicks.size() : 0);
    for (std::size_t i = 0; i < groupOf.size(); ++i)
      if (everyGroup || groupOf[i] == group) shown.push_back(nicks[i]);
  }
  showListed(shown);
}

void BookPage::FillRecords() {
  Nicks nicks;
  if (m_book.hasDocument()) {
    const bool everyGroup = m_form.cbGroup.itemIndex() == 0;
    const std::string& group = m_form.cbGroup.text();
    try {
      for (store::Element record : m_book.root().children()) {
        const fields::Head h = fields::head(record);
        if (!everyGroup && !fields::textIs(h.group, group)) continue;
        nicks.keep(h.nick, m_text);
      }
    } catch (...) {
      // The list keeps the records read before the failure.
      m_form.ListBox1.setItems(nicks.all());
      throw;
    }
  }
  showListed(nicks.all());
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
  m_state.LastGroup = ui::text::cut(m_form.cbGroup.text(), kShortTextChars);
}

}  // namespace book
