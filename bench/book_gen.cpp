/*
 * Generates phone books as indented WINDOWS-1251 XML and holds the file helpers that go with them.
 * makeBookText builds the whole book in one string through Writer, with the groups and numbering
 * taken from the record's index and the rest drawn from one seeded generator. Adding, removing or
 * moving a draw therefore changes everything drawn after it. writeBook stores such a text plainly,
 * while writeFloor puts given bytes on disk by way of a temporary file, syncs and a rename.
 */
#include "bench/book_gen.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string_view>

#include "store/safe_file.h"
#include "text/windows1251.h"

namespace bench {
namespace {

// Each surname ends in -ов or -ев, so appending "а" gives the feminine form; an entry with another
// ending would break that.
constexpr std::array<std::string_view, 24> kFamilies = {
    "Иванов",   "Петров",  "Сидоров", "Кузнецов", "Смирнов",  "Попов",    "Васильев", "Соколов",
    "Михайлов", "Новиков", "Фёдоров", "Морозов",  "Волков",   "Алексеев", "Лебедев",  "Семёнов",
    "Егоров",   "Павлов",  "Козлов",  "Степанов", "Николаев", "Орлов",    "Андреев",  "Макаров"};
// Eight men's names, then eight women's: the index is drawn from 0 to 7 and moved up by 8 for a
// woman. The patronymics are split the same way, four and four, so additions must keep the halves
// and the offsets in step.
constexpr std::array<std::string_view, 16> kNames = {
    "Александр", "Дмитрий", "Максим", "Сергей", "Андрей",  "Алексей", "Артём", "Илья",
    "Анна",      "Мария",   "Елена",  "Ольга",  "Татьяна", "Наталья", "Ирина", "Светлана"};
constexpr std::array<std::string_view, 8> kPatronymics = {
    "Александрович", "Дмитриевич", "Сергеевич", "Иванович",
    "Александровна", "Дмитриевна", "Сергеевна", "Ивановна"};
constexpr std::array<std::string_view, 10> kGroupWords = {
    "Друзья", "Работа", "Семья", "Соседи", "Институт", "Школа", "Клуб", "Дача", "Врачи", "Сервис"};
constexpr std::array<std::string_view, 5> kGroupPlaces = {"", " Москва", " Тверь", " Казань",
                                                          " Омск"};
constexpr std::array<std::string_view, 8> kStreets = {"ул. Ленина", "пр. Мира",      "ул. Садовая",
                                                      "ул. Лесная", "ул. Школьная",  "ул. Новая",
                                                      "пер. Тихий", "ул. Набережная"};
constexpr std::array<std::string_view, 6> kPhoneNotes = {"домашний", "мобильный", "рабочий",
                                                         "факс",     "дача",      ""};
constexpr std::array<std::string_view, 4> kMailHosts = {"mail.ru", "yandex.ru", "rambler.ru",
                                                        "example.com"};

// Appends elements to a string it only refers to, which must outlive it. Nothing is escaped, so
// names and texts must hold no markup characters, and the caller pairs open() with close() and
// gives the depth itself.
class Writer {
 public:
  explicit Writer(std::string& out) : m_out(out) {}
  void leaf(int depth, std::string_view name, std::string_view text) {
    m_out.append(static_cast<std::size_t>(depth) * 2, ' ');
    // An empty text becomes a self-closing element: "disc0" at depth 3 gives six spaces and
    // <disc0/>.
    if (text.empty()) {
      m_out += '<';
      m_out += name;
      m_out += "/>\n";
      return;
    }
    m_out += '<';
    m_out += name;
    m_out += '>';
    text::windows1251::encode(text, m_out);  // the generator writes only what fits
    m_out += "</";
    m_out += name;
    m_out += ">\n";
  }
  void open(int depth, std::string_view name) {
    m_out.append(static_cast<std::size_t>(depth) * 2, ' ');
    m_out += '<';
    m_out += name;
    m_out += ">\n";
  }
  void close(int depth, std::string_view name) {
    m_out.append(static_cast<std::size_t>(depth) * 2, ' ');
    m_out += "</";
    m_out += name;
    m_out += ">\n";
  }

 private:
  std::string& m_out;
};

}  // namespace

std::string makeBookText(std::size_t records, unsigned seed, Records kind) {
  std::mt19937 rng(seed);
  // Both ends of the distribution are inclusive, hence size() - 1; the list must not be empty.
  const auto pick = [&rng](auto& list) -> std::string_view {
    return list[std::uniform_int_distribution<std::size_t>(0, list.size() - 1)(rng)];
  };
  const auto number = [&rng](int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(rng);
  };

  std::string out;
  // Only a capacity estimate, to spare regrowing the string: 100,000 records reserve 68,000,128
  // bytes, and a longer text still fits.
  out.reserve(records * 680 + 128);
  // The encoding declared here must stay the one that Writer::leaf encodes to.
  out += "<?xml version=\"1.0\" encoding=\"WINDOWS-1251\"?>\n<parent>\n";
  Writer w(out);
  char buf[64];
  for (std::size_t i = 0; i < records; ++i) {
    // The word changes with each record and the place after every ten, giving 50 groups before
    // they repeat. Record 23 takes word 3 and place 2, "Соседи Тверь"; record 50 is back at
    // "Друзья".
    const std::string group =
        std::string(kGroupWords[i % kGroupWords.size()]) +
        std::string(kGroupPlaces[(i / kGroupWords.size()) % kGroupPlaces.size()]);
    const bool female = number(0, 1) == 1;
    std::string family(pick(kFamilies));
    if (female) family += "а";
    const std::string_view name = kNames[static_cast<std::size_t>(number(0, 7) + (female ? 8 : 0))];
    const std::string_view patronymic =
        kPatronymics[static_cast<std::size_t>(number(0, 3) + (female ? 4 : 0))];

    if (kind == Records::Short) {
      w.open(1, "user");
      w.leaf(2, "groupname", group);
      w.leaf(2, "nick", std::string(name) + " " + std::to_string(i));
      // Of these only "name" gets a value; the others are written as empty elements, so a short
      // record keeps the same fields in the same order as a full one.
      for (const char* empty : {"family", "name", "lastname", "sex", "birthday", "icq", "adress"})
        w.leaf(2, empty, std::string_view(empty) == "name" ? name : "");
      w.open(2, "emails");
      w.close(2, "emails");
      w.open(2, "phonenumbers");
      std::snprintf(buf, sizeof buf, "+7 (%03d) %03d-%02d-%02d", number(900, 999), number(0, 999),
                    number(0, 99), number(0, 99));
      w.leaf(3, "phone0", buf);
      w.leaf(3, "disc0", "");
      w.close(2, "phonenumbers");
      w.close(1, "user");
      continue;
    }
    w.open(1, "user");
    w.leaf(2, "groupname", group);
    w.leaf(2, "nick", std::string(name) + " " + std::to_string(i));
    w.leaf(2, "family", family);
    w.leaf(2, "name", name);
    w.leaf(2, "lastname", patronymic);
    w.leaf(2, "sex", female ? "Женский" : "Мужской");
    // Days stop at 28, so every drawn date exists in every month, February included.
    std::snprintf(buf, sizeof buf, "%02d.%02d.%d", number(1, 28), number(1, 12),
                  number(1940, 2010));
    w.leaf(2, "birthday", buf);
    w.leaf(2, "icq", std::to_string(number(10000000, 999999999)));
    std::snprintf(buf, sizeof buf, ", д. %d, кв. %d", number(1, 150), number(1, 300));
    // The line break is part of the text, so every full record carries an address of two lines.
    w.leaf(2, "adress", "г. Москва\n" + std::string(pick(kStreets)) + buf);

    w.open(2, "emails");
    // Numbering starts at 0 within each record: record 7 with two mails gets mail0 and mail1,
    // whose addresses begin with user7.0 and user7.1.
    const int mails = number(1, 3);
    for (int m = 0; m < mails; ++m) {
      w.leaf(3, "mail" + std::to_string(m),
             "user" + std::to_string(i) + "." + std::to_string(m) + "@" +
                 std::string(pick(kMailHosts)));
    }
    w.close(2, "emails");

    w.open(2, "phonenumbers");
    const int phones = number(1, 3);
    for (int p = 0; p < phones; ++p) {
      std::snprintf(buf, sizeof buf, "+7 (%03d) %03d-%02d-%02d", number(900, 999), number(0, 999),
                    number(0, 99), number(0, 99));
      w.leaf(3, "phone" + std::to_string(p), buf);
      // A phone and its note are paired by the number in their element names; the drawn note may
      // be empty, which leaves an empty disc element.
      w.leaf(3, "disc" + std::to_string(p), pick(kPhoneNotes));
    }
    w.close(2, "phonenumbers");
    // Only a draw of 0 out of 0 to 3 omits the element, so about three records in four have a
    // description.
    if (number(0, 3) != 0) w.leaf(2, "description", "Описание отсутствует");
    w.close(1, "user");
  }
  out += "</parent>\n";
  return out;
}

void writeBook(const std::string& path, std::size_t records, unsigned seed, Records kind) {
  const std::string text = makeBookText(records, seed, kind);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.close();
  // Stream errors stick, so this one test after close() covers a failed open, write or final
  // flush.
  if (!out) throw std::runtime_error("Unable to write to " + path);
}

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

namespace {

// Reads errno, so it must directly follow the system call whose result it is given.
void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

}  // namespace

void writeFloor(const std::string& path, const std::string& bytes) {
  // Lying beside the target, the temporary file is in the same file system, which rename()
  // requires.
  const std::string tmp = path + ".tmp";
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  check(fd >= 0, "open");
  // write() may take fewer bytes than asked: if 60 of 100 go out, the next call asks for the 40
  // from offset 60.
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    check(n > 0, "write");
    done += static_cast<std::size_t>(n);
  }
  // The data is synced before the rename, so that the final name does not come to stand for
  // contents still missing from the disk.
  check(::fsync(fd) == 0, "fsync");
  check(::close(fd) == 0, "close");
  check(::rename(tmp.c_str(), path.c_str()) == 0, "rename");
  // The rename is a change to the folder, so the folder needs its own fsync for the new name to
  // last through a power loss.
  const int dir = ::open(store::folderPart(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  check(dir >= 0, "open folder");
  check(::fsync(dir) == 0, "fsync folder");
  ::close(dir);
}

}  // namespace bench
