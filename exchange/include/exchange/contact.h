#pragma once

#include <cstddef>
#include <string>
#include <utility>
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
  // Where each value was read, for the messages about it: lines counted from 1, 0 where
  // the file gives a value no line of its own (a CSV row), and then `line` stands.
  struct Lines {
    std::size_t group = 0, nick = 0, family = 0, name = 0, patronymic = 0, sex = 0, birthday = 0,
                icq = 0, address = 0;
    std::vector<std::size_t> emails;                          // by position in `emails`
    std::vector<std::pair<std::size_t, std::size_t>> phones;  // number, description
  } lines;

  // The line that `value`, one of this contact's own fields, was read from.
  std::size_t lineOf(const std::string& value) const;

  // Whether no field holds anything: such a contact is not carried over.
  bool empty() const;
  bool operator==(const Contact& o) const {
    return group == o.group && nick == o.nick && family == o.family && name == o.name &&
           patronymic == o.patronymic && sex == o.sex && birthday == o.birthday && icq == o.icq &&
           address == o.address && emails == o.emails && phones == o.phones;
  }
};

}  // namespace exchange
