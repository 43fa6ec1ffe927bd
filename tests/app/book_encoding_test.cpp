// Books in many declared encodings, saved by the program's own apply command: whatever the
// declaration, the written file must read back whole, with every text as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/main_form.h"
#include "store/xml.h"
#include "tests/support/iconv_text.h"
#include "tests/support/temp_folder.h"
#include "ui/dialogs.h"

namespace {

using test_support::iconvTo;
using test_support::readFile;
using test_support::writeFile;

struct Field {
  const char* name;
  std::string text;
};

// One record with the eleven children the apply command writes, so that an unchanged apply
// gives the same record back.
std::vector<Field> recordFields(const std::string& word) {
  return {{"groupname", word + " 1"},   {"nick", word},           {"family", word + " & <b>"},
          {"name", "\"" + word + "\""}, {"lastname", "'" + word}, {"sex", ""},
          {"birthday", "01.02.1990"},   {"icq", "12345"},         {"adress", word + "\nline 2"}};
}

// The book: ASCII markup, each text converted to `bytesIn` (the whole file for UTF-16).
std::string makeBook(std::string_view declared, const char* bytesIn, const std::vector<Field>& f,
                     bool wholeFile) {
  const auto escape = [](const std::string& t) {
    std::string s;
    for (char c : t) {
      if (c == '&')
        s += "&amp;";
      else if (c == '<')
        s += "&lt;";
      else
        s += c;
    }
    return s;
  };
  const auto text = [&](const std::string& t) {
    return wholeFile ? escape(t) : iconvTo(escape(t), bytesIn);
  };
  std::string xml = "<?xml version=\"1.0\" encoding=\"" + std::string(declared) + "\"?>\n<parent>";
  for (int r = 0; r < 2; ++r) {
    xml += "<user>";
    for (const Field& field : f) {
      xml += "<" + std::string(field.name) + ">" + text(field.text) + "</" + field.name + ">";
    }
    xml += "<emails><mail0>a@b.ru</mail0></emails><phonenumbers><phone0>" + text(f[1].text) +
           "</phone0><disc0>d</disc0></phonenumbers></user>";
  }
  xml += "</parent>\n";
  return wholeFile ? iconvTo(xml, bytesIn) : xml;
}

// Every element without element children, as name=text, in document order.
void collectTexts(store::Element e, std::vector<std::string>& out) {
  if (e.childCount() == 0) out.push_back(e.name() + "=" + e.text());
  for (store::Element c : e.children()) collectTexts(c, out);
}

std::vector<std::string> textsOf(const std::string& path, std::string* error) {
  store::Document doc;
  doc.loadFile(path);
  *error = doc.parseError().errorCode == 0 ? "" : doc.parseError().reason;
  std::vector<std::string> texts;
  if (doc.documentElement()) collectTexts(doc.documentElement(), texts);
  return texts;
}

// The declaration of a written file, read as ASCII (after a byte-order mark, if any).
std::string declarationOf(const std::string& bytes) {
  std::string ascii;
  for (char c : bytes) {
    if (c != '\0' && static_cast<unsigned char>(c) < 0x80) ascii += c;
    if (c == '>') break;
  }
  return ascii;
}

TEST(BookEncodings, AnApplyWritesAFileThatReadsBackWithEveryText) {
  struct Case {
    std::string declared;
    const char* bytesIn;  // iconv's name for the encoding of the test book
    std::string word;     // what the texts are made of; the encoding holds it
    bool wholeFile;       // the whole file in that encoding, not only the texts
    std::string writtenAs;
    std::string mark = {};  // a byte-order mark before the declaration
  };
  const std::string cyr = "Ёжик Иванов";
  const std::string latin = "Café Müller";
  const std::vector<Case> cases = {
      {"WINDOWS-1251", "CP1251", cyr, false, "WINDOWS-1251"},
      {"windows-1251", "CP1251", cyr + " №", false, "windows-1251"},
      {"CP1251", "CP1251", cyr, false, "CP1251"},
      {"UTF-8", "UTF-8", cyr + " " + latin + " 中😀", false, "UTF-8"},
      {"UTF-16", "UTF-16", cyr + " 中😀", true, "UTF-16"},
      {"UTF-16BE", "UTF-16BE", cyr, true, "UTF-16BE"},
      {"KOI8-R", "KOI8-R", cyr, false, "KOI8-R"},
      {"ISO-8859-5", "ISO-8859-5", cyr, false, "ISO-8859-5"},
      {"Windows-1252", "CP1252", latin + " €", false, "Windows-1252"},
      {"windows-1252", "CP1252", latin, false, "windows-1252"},
      {"CP1252", "CP1252", latin, false, "CP1252"},
      {"Windows1252", "CP1252", latin + " €", false, "UTF-8"},
      {"x-mac-roman", "MACINTOSH", latin, false, "UTF-8"},
      {"ibm-850", "IBM850", latin, false, "UTF-8"},
      {"UTF-7", "UTF-7", cyr + " " + latin, false, "UTF-8"},
      {"ISO-8859-1", "ISO-8859-1", latin, false, "ISO-8859-1"},
      // A byte-order mark says what the bytes are, whatever the declaration names (what an
      // editor's "save as UTF-8 with BOM" leaves): the book is read and written by the mark.
      {"windows-1251", "UTF-8", cyr + " " + latin, false, "UTF-8", "\xEF\xBB\xBF"},
      {"UTF-16", "UTF-8", cyr, false, "UTF-8", "\xEF\xBB\xBF"},
      {"UTF-8", "UTF-8", cyr, false, "UTF-8", "\xEF\xBB\xBF"},
      {"windows-1251", "UTF-16LE", cyr + " 中😀", true, "UTF-16", "\xFF\xFE"},
      {"windows-1251", "UTF-16BE", cyr, true, "UTF-16", "\xFE\xFF"},
      {"UTF-8", "UTF-16LE", cyr, true, "UTF-16", "\xFF\xFE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.declared +
                 (c.mark.empty() ? "" : " after the mark of " + std::string(c.bytesIn)));
    test_support::TempFolder tmp{"encodings"};
    const std::string path = (tmp.path() / "book.xml").string();
    const std::vector<Field> fields = recordFields(c.word);
    const std::string book = c.mark + makeBook(c.declared, c.bytesIn, fields, c.wholeFile);
    ASSERT_FALSE(book.empty());
    writeFile(path, book);
    std::string error;
    const std::vector<std::string> before = textsOf(path, &error);
    ASSERT_EQ(error, "");
    ASSERT_EQ(before.size(), 2u * 12u);
    ASSERT_EQ(before[2], "family=" + fields[2].text);

    writeFile(tmp.path() / "config.ini", "[SETTING]\nedFilepath=" + path + "\n");
    ui::RecordingDialogs dialogs;
    app::MainForm form(dialogs, tmp.path().string());
    form.boundary([&] { form.FormCreate(); });
    ASSERT_TRUE(dialogs.messages.empty()) << dialogs.messages.front();
    // The record's own group, so that the applied group is the stored one.
    ASSERT_EQ(form.cbGroup.itemCount(), 2);
    form.cbGroup.userPick(1);
    ASSERT_EQ(form.edNick.text(), c.word);

    // An unchanged record applied.
    form.tbEdit.userClick();
    form.tbApply.userClick();
    ASSERT_TRUE(dialogs.errors.empty()) << dialogs.errors.front();
    const std::string written = readFile(path);
    EXPECT_EQ(declarationOf(written), "<?xml version=\"1.0\" encoding=\"" + c.writtenAs + "\"?>");
    EXPECT_EQ(textsOf(path, &error), before);
    EXPECT_EQ(error, "");

    // Characters the encoding may lack become references and read back as themselves.
    const std::string outside = "Ёё € 中 😀 é";
    form.tbEdit.userClick();
    form.edFamily.userSetText(outside);
    form.tbApply.userClick();
    ASSERT_TRUE(dialogs.errors.empty()) << dialogs.errors.front();
    std::vector<std::string> after = before;
    after[2] = "family=" + outside;
    EXPECT_EQ(textsOf(path, &error), after);
    EXPECT_EQ(error, "");
  }
}

}  // namespace
