// Files as phones, mail programs and address books write them, and what each imports to.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exchange_fixture.h"
#include "tests/support/iconv_text.h"

namespace {

using exchange::Contact;
using exchange_test::bookContacts;
using exchange_test::runExchange;
using test_support::TempFolder;
using test_support::writeFile;

// Each entry pairs the bytes of one foreign file with the contacts its import has to give, in file
// order, and the summary's list of what was dropped. cases() builds the table, and the single test
// below takes each entry the same way: write the bytes, run the import command, read the new book
// back through the store, compare field by field. The bytes go to disk as they stand, so encoding,
// line ends and folds are part of the input. Name and file are views, so they need text that
// outlives the table, such as literals.
struct Case {
  std::string_view name;
  std::string_view file;
  std::string bytes;
  std::vector<Contact> want;
  // The summary's line of what the book has no field for; "" when there is none.
  std::string leftOut;
};

// Fills only the four name fields. The rest keep the values of a new Contact and are still
// compared, so a field that a case does not set is one the import must leave alone.
Contact contact(std::string nick, std::string family, std::string name,
                std::string patronymic = "") {
  Contact c;
  c.nick = std::move(nick);
  c.family = std::move(family);
  c.name = std::move(name);
  c.patronymic = std::move(patronymic);
  return c;
}

std::vector<Case> cases() {
  std::vector<Case> out;
  {
    // An old phone's export: vCard 2.1, bare types, quoted-printable Windows-1251 with a
    // soft line break, a photo in base64 ended by a blank line; a KOI8-R card after it
    // with a number that is a fax at work.
    Contact ivan = contact("Иван Иванов", "Иванов", "Иван", "Петрович");
    ivan.group = "Друзья";
    ivan.address = "ул. Ленина, 1\nкв. 2\n101000 Москва\nРоссия";
    ivan.emails = {"ivan@example.ru"};
    ivan.phones = {{"+79161234567", "cell"}, {"+74951234567", "home"}};
    Contact oleg = contact("Олег Сидоров", "Сидоров", "Олег");
    oleg.phones = {{"+74950000000", "fax"}};
    out.push_back(
        {"VCard21QuotedPrintableWindows1251",
         "phone.vcf",
         "BEGIN:VCARD\r\n"
         "VERSION:2.1\r\n"
         "N;CHARSET=WINDOWS-1251;ENCODING=QUOTED-PRINTABLE:=C8=E2=E0=ED=EE=E2;=C8=E2=E0=ED;"
         "=CF=E5=F2=F0=EE=E2=E8=F7;;\r\n"
         "FN;CHARSET=WINDOWS-1251;ENCODING=QUOTED-PRINTABLE:=C8=E2=E0=ED =C8=E2=E0=ED=EE=E2\r\n"
         "TEL;CELL;VOICE:+79161234567\r\n"
         "TEL;HOME:+74951234567\r\n"
         "ADR;HOME;CHARSET=WINDOWS-1251;ENCODING=QUOTED-PRINTABLE:;;=F3=EB. =CB=E5=ED=E8=ED=E0, "
         "1=0D=0A=\r\n"
         "=EA=E2. 2;=CC=EE=F1=EA=E2=E0;;101000;=D0=EE=F1=F1=E8=FF\r\n"
         "EMAIL;PREF;INTERNET:ivan@example.ru\r\n"
         "CATEGORIES;CHARSET=WINDOWS-1251;ENCODING=QUOTED-PRINTABLE:=C4=F0=F3=E7=FC=FF\r\n"
         "PHOTO;ENCODING=BASE64;TYPE=JPEG:\r\n"
         " /9j/4AAQSkZJRgABAQ\r\n"
         "AAAQABAAD==\r\n"
         "\r\n"
         "END:VCARD\r\n"
         "BEGIN:VCARD\r\n"
         "VERSION:2.1\r\n"
         "N;CHARSET=KOI8-R:\xF3\xC9\xC4\xCF\xD2\xCF\xD7;\xEF\xCC\xC5\xC7\r\n"
         "TEL;WORK;FAX:+74950000000\r\n"
         "END:VCARD\r\n",
         {ivan, oleg},
         "PHOTO 1"});
  }
  {
    // A phone's address book: vCard 3.0, a line folded inside a Cyrillic letter, grouped
    // labels (one on an e-mail, which the book has no place for), lower-case types.
    Contact masha = contact("Маша, Мари", "Петрова", "Мария");
    masha.birthday = "17.05.1990";
    masha.address = "Невский проспект, 1\n190000 Санкт-Петербург\nРоссия";
    masha.emails = {"masha@example.com"};
    masha.phones = {{"+7 999 111-22-33", "Mobile"}, {"+7 999 000-00-00", "cell"}};
    out.push_back({"VCard30FoldedWithLabels",
                   "iphone.vcf",
                   "BEGIN:VCARD\r\n"
                   "VERSION:3.0\r\n"
                   "PRODID:-//Apple Inc.//iPhone OS 17.0//EN\r\n"
                   "N:Петрова;Мария;;;\r\n"
                   "FN:Мария Петрова\r\n"
                   "NICKNAME:Ма\xD1\r\n"
                   " \x88\xD0\xB0\\, Мари\r\n"
                   "ORG:ООО «Ромашка»;\r\n"
                   "item1.TEL;type=pref:+7 999 111-22-33\r\n"
                   "item1.X-ABLabel:_$!<Mobile>!$_\r\n"
                   "TEL;type=CELL;type=VOICE;type=pref:+7 999 000-00-00\r\n"
                   "item2.EMAIL;type=INTERNET;type=pref:masha@example.com\r\n"
                   "item2.X-ABLabel:_$!<Other>!$_\r\n"
                   "item3.ADR;type=HOME;type=pref:;;Невский проспект\\, 1;Санкт-Петербург;;190000;"
                   "Россия\r\n"
                   "item3.X-ABADR:ru\r\n"
                   "BDAY;value=date:1990-05-17\r\n"
                   "NOTE:Заметка\\, которая складывается на несколько строк\\, потому что она\r\n"
                   "  длиннее семидесяти пяти байт\r\n"
                   "X-SOCIALPROFILE;type=twitter:x-apple:masha\r\n"
                   "END:VCARD\r\n",
                   {masha},
                   "NOTE 1, ORG 1, X-ABADR 1, X-ABLABEL 1, X-SOCIALPROFILE 1"});
  }
  {
    // vCard 4.0: a group with X-ABLabel, tel: URIs, quoted type lists, GENDER, a birthday
    // without a year, an ICQ address and the address's own LABEL.
    Contact alexey = contact("Алексей Смирнов", "Смирнов", "Алексей", "Викторович");
    alexey.group = "Работа";
    alexey.sex = "Мужской";
    alexey.birthday = "12.04";
    alexey.icq = "123456789";
    alexey.address = "ул. Тверская, 7\nМосква";
    alexey.emails = {"a.smirnov@example.com"};
    alexey.phones = {{"+7-495-555-12-34", "офис"}, {"+7-916-555-00-00", "cell"}};
    out.push_back({"VCard40GroupsAndLabels",
                   "contacts.vcf",
                   "BEGIN:VCARD\n"
                   "VERSION:4.0\n"
                   "FN:Алексей Смирнов\n"
                   "N:Смирнов;Алексей;Викторович;;\n"
                   "GENDER:M\n"
                   "BDAY:--0412\n"
                   "CATEGORIES:Работа,Друзья\n"
                   "IMPP;PREF=1:icq:123456789\n"
                   "work.TEL;VALUE=uri;TYPE=\"work,voice\":tel:+7-495-555-12-34\n"
                   "work.X-ABLabel:офис\n"
                   "TEL;VALUE=uri;TYPE=cell:tel:+7-916-555-00-00\n"
                   "EMAIL;TYPE=work:a.smirnov@example.com\n"
                   "ADR;TYPE=work;LABEL=\"ул. Тверская, 7^nМосква\":;;ул. Тверская\\, 7;Москва;;;\n"
                   "UID:urn:uuid:4fbe8971-0bc3-424c-9c26-36c3e1eff6b1\n"
                   "END:VCARD\n",
                   {alexey},
                   "UID 1"});
  }
  {
    // Text in base64 (ENCODING=b in UTF-8, BASE64 in Windows-1251, a 2.1 run over two lines),
    // a list of types quoted as RFC 6350 writes it, a fax at work.
    Contact nina = contact("Ни", "Кравец", "Нина", "Олеговна");
    nina.phones = {{"+7 900 000-00-01", "cell"}, {"+7 495 000-00-02", "fax"}};
    Contact formatted = contact("Нина Кравец", "", "Нина Кравец");
    out.push_back(
        {"VCardTextInBase64AndQuotedTypes",
         "base64.vcf",
         "BEGIN:VCARD\r\n"
         "VERSION:3.0\r\n"
         "N;ENCODING=b;CHARSET=UTF-8:0JrRgNCw0LLQtdGGO9Cd0LjQvdCwO9Ce0LvQtdCz0L7QstC90LA7Ow==\r\n"
         "NICKNAME;ENCODING=b:0J3QuA==\r\n"
         "TEL;TYPE=\"voice,cell\":+7 900 000-00-01\r\n"
         "TEL;TYPE=WORK,FAX:+7 495 000-00-02\r\n"
         "PHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQSkZJRgABAQ==\r\n"
         "END:VCARD\r\n"
         "BEGIN:VCARD\r\n"
         "VERSION:2.1\r\n"
         "FN;CHARSET=WINDOWS-1251;ENCODING=BASE64:zejt4CDK\r\n"
         "8ODi5fY=\r\n"
         "\r\n"
         "END:VCARD\r\n",
         {nina, formatted},
         "PHOTO 1"});
  }
  {
    // A web address book's vCards: its system groups first among the categories, a card
    // in no group but those. The address books of another maker write a birthday without
    // a year in the year their parameter names.
    Contact olga = contact("Ольга", "Кузнецова", "Ольга");
    olga.group = "Семья";
    olga.birthday = "15.03";
    Contact petr = contact("Пётр", "Орлов", "Пётр");
    petr.birthday = "29.02.2000";
    out.push_back({"VCardSystemGroupsAndBirthdaysWithoutAYear",
                   "google.vcf",
                   "BEGIN:VCARD\nVERSION:3.0\nN:Кузнецова;Ольга;;;\nNICKNAME:Ольга\n"
                   "CATEGORIES:myContacts,Семья,starred\n"
                   "BDAY;X-APPLE-OMIT-YEAR=1604;VALUE=date:1604-03-15\nEND:VCARD\n"
                   "BEGIN:VCARD\nVERSION:3.0\nN:Орлов;Пётр;;;\nNICKNAME:Пётр\n"
                   "CATEGORIES:myContacts\nBDAY;X-APPLE-OMIT-YEAR=1604:2000-02-29\nEND:VCARD\n",
                   {olga, petr},
                   ""});
  }
  {
    // The address's own text in a LABEL parameter with "\n" for its line breaks, as in
    // RFC 6350's own example.
    Contact john = contact("John Q. Public", "Public", "John");
    john.address =
        "Mr. John Q. Public, Esq.\nMail Drop: TNE QB\n123 Main Street\nAny Town, CA "
        "91921-1234\nU.S.A.";
    out.push_back({"VCardLabelWithBackslashN",
                   "rfc.vcf",
                   "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:John Q. Public\r\nN:Public;John;;;\r\n"
                   "ADR;GEO=\"geo:12.3457,78.910\";LABEL=\"Mr. John Q. Public, Esq.\\nMail Drop: "
                   "TNE QB\\n123 Main Street\\nAny Town, CA 91921-1234\\nU.S.A.\":;;123 Main "
                   "Street;Any Town;CA;91921-1234;U.S.A.\r\nEND:VCARD\r\n",
                   {john},
                   ""});
  }
  {
    // The same kind of card written by a Windows program in UTF-16 with a byte-order mark.
    Contact anna = contact("Анна", "Белова", "Анна");
    anna.phones = {{"+7 900 111-11-11", "home"}};
    out.push_back(
        {"VCardInUtf16",
         "outlook.vcf",
         test_support::iconvTo("BEGIN:VCARD\r\nVERSION:3.0\r\nN:Белова;Анна;;;\r\n"
                               "FN:Анна\r\nTEL;TYPE=HOME:+7 900 111-11-11\r\nEND:VCARD\r\n",
                               "UTF-16"),
         {anna},
         ""});
  }
  {
    // A mail program's CSV: fixed phone columns, a structured home address, a note over
    // two lines, and an empty row with the placeholder birthday such programs write.
    Contact ivan = contact("Иван Сидоров", "Сидоров", "Иван", "Петрович");
    ivan.group = "Друзья";
    ivan.birthday = "1.4.1975";
    ivan.address = "Лесная, 5\n123456 Москва\nРоссия";
    ivan.emails = {"ivan@example.ru", "i.sidorov@example.com"};
    ivan.phones = {
        {"+7 916 000-00-01", "cell"}, {"+7 495 000-00-02", "work"}, {"+7 495 000-00-03", "fax"}};
    out.push_back(
        {"CsvFromAMailProgram",
         "outlook.csv",
         "\"First Name\",\"Middle Name\",\"Last Name\",\"Title\",\"E-mail Address\",\"E-mail 2 "
         "Address\",\"Mobile Phone\",\"Business Phone\",\"Home Phone\",\"Business Fax\",\"Home "
         "Street\",\"Home City\",\"Home Postal Code\",\"Home Country/Region\",\"Birthday\","
         "\"Categories\",\"Notes\"\r\n"
         "\"Иван\",\"Петрович\",\"Сидоров\",\"\",\"ivan@example.ru\",\"i.sidorov@example.com\","
         "\"+7 916 000-00-01\",\"+7 495 000-00-02\",\"\",\"+7 495 000-00-03\",\"Лесная, 5\","
         "\"Москва\",\"123456\",\"Россия\",\"1.4.1975\",\"Друзья\",\"Заметка,\r\nв две строки\"\r\n"
         "\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"0.0.00\",\"\","
         "\"\"\r\n",
         {ivan},
         "Notes 1"});
  }
  {
    // The same program in the United States: the birthday month first, the sex it has no
    // word for.
    Contact jane = contact("Jane Doe", "Doe", "Jane");
    jane.sex = "Не указан";
    jane.birthday = "01.04.1975";
    Contact john = contact("John Doe", "Doe", "John");
    john.birthday = "31/12/1980";
    out.push_back({"CsvFromAMailProgramInTheUnitedStates",
                   "outlook-us.csv",
                   "First Name,Last Name,Gender,Birthday\r\n"
                   "Jane,Doe,Unspecified,4/1/1975\r\n"
                   "John,Doe,,31/12/1980\r\n",
                   {jane, john},
                   ""});
  }
  {
    // A web address book's CSV: numbered columns whose values join several items with
    // " ::: ", its own labels beside the user's group, types marked as primary.
    Contact olga = contact("Ольга Кузнецова", "Кузнецова", "Ольга");
    olga.group = "Семья";
    olga.sex = "Женский";
    olga.birthday = "03.10.1985";
    olga.address = "ул. Садовая, 3\nМосква";
    olga.emails = {"olga@example.com", "o.k@example.com"};
    olga.phones = {{"+7 903 123-45-67", "Mobile"},
                   {"+7 903 765-43-21", "Mobile"},
                   {"+7 495 111-11-11", "Work"}};
    out.push_back(
        {"CsvFromAWebAddressBook",
         "google.csv",
         "Name,Given Name,Additional Name,Family Name,Nickname,Birthday,Gender,Group "
         "Membership,E-mail 1 - Type,E-mail 1 - Value,Phone 1 - Type,Phone 1 - Value,Phone "
         "2 - Type,Phone 2 - Value,Address 1 - Type,Address 1 - Formatted,Address 1 - "
         "Street,Address 1 - City\n"
         "Ольга Кузнецова,Ольга,,Кузнецова,,1985-10-03,female,* myContacts ::: Семья,* "
         "Home,olga@example.com ::: o.k@example.com,* Mobile,+7 903 123-45-67 ::: +7 903 "
         "765-43-21,Work,+7 495 111-11-11,Home,\"ул. Садовая, 3\nМосква\",\"ул. Садовая, "
         "3\",Москва\n",
         {olga},
         "Address 1 - Type 1, E-mail 1 - Type 1"});
  }
  {
    // A spreadsheet on a Russian system: semicolons, Russian column names, Windows-1251.
    Contact petr = contact("Пётр Орлов", "Орлов", "Пётр");
    petr.emails = {"petr@example.ru"};
    petr.phones = {{"+7 900 000-00-00", "cell"}};
    out.push_back(
        {"CsvSemicolonsInWindows1251",
         "excel.csv",
         "\xC8\xEC\xFF;\xD4\xE0\xEC\xE8\xEB\xE8\xFF;\xCC\xEE\xE1\xE8\xEB\xFC\xED\xFB\xE9 "
         "\xF2\xE5\xEB\xE5\xF4\xEE\xED;\xC0\xE4\xF0\xE5\xF1 \xFD\xEB. \xEF\xEE\xF7\xF2\xFB\r\n"
         "\xCF\xB8\xF2\xF0;\xCE\xF0\xEB\xEE\xE2;+7 900 000-00-00;petr@example.ru\r\n",
         {petr},
         ""});
  }
  return out;
}

TEST(RealWorldFiles, ImportAsTheirProgramsMeantThem) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    TempFolder dir("exchange_real_world");
    const std::string in = dir.file(c.file), book = dir.file("book.xml");
    writeFile(in, c.bytes);
    const exchange_test::Outcome run = runExchange(dir, {"import", in, book});
    EXPECT_EQ(run.code, 0) << run.err;
    const std::vector<Contact> got = bookContacts(book);
    EXPECT_EQ(got.size(), c.want.size());
    if (got.size() != c.want.size()) continue;
    for (std::size_t i = 0; i < got.size(); ++i) {
      SCOPED_TRACE("contact " + std::to_string(i + 1));
      EXPECT_EQ(got[i].group, c.want[i].group);
      EXPECT_EQ(got[i].nick, c.want[i].nick);
      EXPECT_EQ(got[i].family, c.want[i].family);
      EXPECT_EQ(got[i].name, c.want[i].name);
      EXPECT_EQ(got[i].patronymic, c.want[i].patronymic);
      EXPECT_EQ(got[i].sex, c.want[i].sex);
      EXPECT_EQ(got[i].birthday, c.want[i].birthday);
      EXPECT_EQ(got[i].icq, c.want[i].icq);
      EXPECT_EQ(got[i].address, c.want[i].address);
      EXPECT_EQ(got[i].emails, c.want[i].emails);
      EXPECT_EQ(got[i].phones, c.want[i].phones);
    }
    const std::string leftOut = "  left out, no field in the book: " + c.leftOut + "\n";
    EXPECT_EQ(run.out.find(leftOut) != std::string::npos, !c.leftOut.empty()) << run.out;
  }
}

}  // namespace
