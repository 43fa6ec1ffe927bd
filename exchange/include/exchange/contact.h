#pragma once

#include <cstddef>
#include <string>
#include <vector>

// One contact as it travels between the book and the exchange formats: the fields of a
// record element in UTF-8, with the lists as lists. It holds no layout of any file; the
// book side (exchange/book_contacts.h) and each format's reader and writer map it.
namespace exchange {

struct Phone {
  std::string number;
  std::string description;
  bool operator==(const Phone&) const = default;
};

struct Contact {
  std::string group;
  std::string nick;
  std::string family;
  std::string name;
  std::string patronymic;
  std::string sex;
  std::string birthday;
  std::string icq;
  std::string address;
  std::vector<std::string> emails;
  std::vector<Phone> phones;

  // Where the contact began in the file it was read from (a line counted from 1); 0 when
  // it came from a book.
  std::size_t line = 0;

  // Whether no field holds anything: such a contact is not carried over.
  bool empty() const;
  bool operator==(const Contact& o) const {
    return group == o.group && nick == o.nick && family == o.family && name == o.name &&
           patronymic == o.patronymic && sex == o.sex && birthday == o.birthday && icq == o.icq &&
           address == o.address && emails == o.emails && phones == o.phones;
  }
};

}  // namespace exchange
