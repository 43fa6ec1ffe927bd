#include "store/phone_book.h"

#include <string>

#include "ui/failure.h"

namespace store {
namespace {

constexpr std::string_view kNoDescription = "Описание отсутствует";

std::string noRecordText(std::size_t pos) {
  return "There is no record at position " + std::to_string(pos);
}

}  // namespace

PhoneBook::PhoneBook() = default;
PhoneBook::~PhoneBook() = default;

Document& PhoneBook::document() const {
  if (!m_doc) throw ui::Failure("No phone book is open");
  return *m_doc;
}

bool PhoneBook::load(const std::string& path) {
  m_doc.reset();  // the root keeps the previous tree alive on its own
  auto doc = std::make_unique<Document>();
  doc->loadFile(path);
  m_error = doc->parseError();
  if (m_error.errorCode != 0) return false;
  m_root = doc->rootRef();
  m_doc = std::move(doc);
  return true;
}

void PhoneBook::create(const std::string& path) {
  auto doc = std::make_unique<Document>();
  doc->loadText(kEmptyBook);
  doc->save(path);
  m_root = doc->rootRef();
  m_doc = std::move(doc);
}

void PhoneBook::save(const std::string& path) const { document().save(path); }

void PhoneBook::release() { m_doc.reset(); }

void PhoneBook::appendBlankRecord(std::string_view group) {
  Document& doc = document();
  Element root = m_root.element();
  Element user = doc.createElement("user");
  const auto add = [&doc](Element parent, std::string_view name, std::string_view text) {
    Element e = doc.createElement(name);
    parent.appendChild(e);
    e.setText(text);
    return e;
  };
  add(user, "groupname", group);
  for (const char* name :
       {"nick", "family", "name", "lastname", "sex", "birthday", "icq", "adress"}) {
    add(user, name, "");
  }
  Element emails = doc.createElement("emails");
  add(emails, "mail0", "");
  user.appendChild(emails);
  Element phones = doc.createElement("phonenumbers");
  add(phones, "phone0", "");
  add(phones, "disc0", "");
  user.appendChild(phones);
  add(user, "description", kNoDescription);
  root.appendChild(user);
}

Element PhoneBook::createElement(std::string_view name) { return document().createElement(name); }

void PhoneBook::replaceRecord(std::size_t pos, Element record) {
  document();
  Element root = m_root.element();
  const Element old = root.child(pos);
  if (!old) throw ui::Failure(noRecordText(pos));
  root.replaceChild(record, old);
}

void PhoneBook::removeRecord(std::size_t pos) {
  document();
  Element root = m_root.element();
  const Element old = root.child(pos);
  if (!old) throw ui::Failure(noRecordText(pos));
  root.removeChild(old);
}

std::size_t PhoneBook::recordCount() const { return m_doc ? m_root.element().childCount() : 0; }

}  // namespace store
