#include "store/phone_book.h"

#include <string>

#include "store/record_layout.h"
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
  ++m_revision;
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
  ++m_revision;
  auto doc = std::make_unique<Document>();
  doc->loadText(kEmptyBook);
  doc->save(path);
  m_root = doc->rootRef();
  m_doc = std::move(doc);
}

void PhoneBook::save(const std::string& path) const { document().save(path); }

void PhoneBook::release() {
  ++m_revision;
  m_doc.reset();
}

void PhoneBook::appendBlankRecord(std::string_view group) {
  using record::elementName;
  using record::Field;
  ++m_revision;
  Document& doc = document();
  Element root = m_root.element();
  Element user = doc.createElement(record::kRecordName);
  const auto add = [&doc](Element parent, std::string_view name, std::string_view text) {
    Element e = doc.createElement(name);
    parent.appendChild(e);
    e.setText(text);
    return e;
  };
  add(user, elementName(Field::Group), group);
  for (Field f : {Field::Nick, Field::Family, Field::Name, Field::Lastname, Field::Sex,
                  Field::Birthday, Field::Icq, Field::Adress}) {
    add(user, elementName(f), "");
  }
  Element emails = doc.createElement(elementName(Field::Emails));
  add(emails, record::mailName(0), "");
  user.appendChild(emails);
  Element phones = doc.createElement(elementName(Field::Phones));
  add(phones, record::phoneName(0), "");
  add(phones, record::descName(0), "");
  user.appendChild(phones);
  add(user, elementName(Field::Description), kNoDescription);
  root.appendChild(user);
}

Element PhoneBook::createElement(std::string_view name) { return document().createElement(name); }

void PhoneBook::replaceRecord(std::size_t pos, Element record) {
  ++m_revision;
  document();
  Element root = m_root.element();
  const Element old = root.child(pos);
  if (!old) throw ui::Failure(noRecordText(pos));
  root.replaceChild(record, old);
}

void PhoneBook::removeRecord(std::size_t pos) {
  ++m_revision;
  document();
  Element root = m_root.element();
  const Element old = root.child(pos);
  if (!old) throw ui::Failure(noRecordText(pos));
  root.removeChild(old);
}

std::size_t PhoneBook::recordCount() const { return m_doc ? m_root.element().childCount() : 0; }

}  // namespace store
