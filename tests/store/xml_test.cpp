/*
 * Tests the XML layer of the store, Document and Element, from the bytes it loads to the bytes it
 * writes back. Tests load a book from a temporary file or from a string, look at the parse report,
 * read or change the tree through elements, and compare the result with exact text. Expected codes
 * and messages are those of libxml2, so they are pinned word for word. A failed load is expected
 * to leave no root element, while a refused change must throw and leave the document as it was.
 * Measurements of memory and checks of file permissions run in a child process, which answers
 * through its exit status or a pipe.
 */
#include "store/xml.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "store_fixture.h"
#include "text/failure.h"

namespace {

using store::Document;
using store::Element;
using store::ParseError;

// Compares field by field without stopping, so that one run shows every field that differs.
// Callers fill the expected report in braces, in the order code, url, reason, quoted line, line,
// position.
void expectReport(const ParseError& got, const ParseError& want) {
  EXPECT_EQ(got.errorCode, want.errorCode);
  EXPECT_EQ(got.url, want.url);
  EXPECT_EQ(got.reason, want.reason);
  EXPECT_EQ(got.srcText, want.srcText);
  EXPECT_EQ(got.line, want.line);
  EXPECT_EQ(got.linepos, want.linepos);
}

// The element's names and texts, nested, as one line: a(b=x,c=y).
std::string shape(Element e) {
  std::string s = e.name();
  // An element with no child elements prints its text. One that has them prints only those, and
  // text standing beside them is left out: old<b>inner</b> inside nick gives nick(b=inner).
  if (e.childCount() == 0) return s + "=" + e.text();
  s += "(";
  bool first = true;
  for (Element c : e.children()) {
    if (!first) s += ",";
    first = false;
    s += shape(c);
  }
  return s + ")";
}

// The text of an element includes that of everything inside it, so the same words can appear here
// once for each level. That does no harm to a search for a forbidden string.
void collectTexts(Element e, std::vector<std::string>& out) {
  out.push_back(e.text());
  for (Element c : e.children()) collectTexts(c, out);
}

TEST(ParseReport, GivesLibxml2sCodeReasonLineAndPosition) {
  struct Case {
    std::string_view name;
    std::string bytes;
    int code;
    std::string reason;
    std::string srcText;
    int line;
    int linepos;
  };
  // Lines and positions count from 1, and for a bad reference the position is just past the
  // character that broke it. In <c>&</c> the ampersand is the fourth character, which gives 5;
  // with three Cyrillic letters before it, it is the seventh, which gives 8, where a count of
  // bytes would give 11. For the bytes that are not UTF-8 the position is the first bad byte, 15
  // after 14 good characters, and each of the three is quoted as U+FFFD.
  const std::vector<Case> cases = {
      {"broken on the third line at the fifth character",
       "<parent>\n<user/>\n<c>&</c>\n</parent>\n", 68, "xmlParseEntityRef: no name", "<c>&</c>", 3,
       5},
      {"position counts characters, not bytes", "<parent>\n<user/>\n<c>Жжж&</c>\n</parent>\n", 68,
       "xmlParseEntityRef: no name", "<c>Жжж&</c>", 3, 8},
      {"line in Windows-1251 is quoted as text",
       "<?xml version=\"1.0\" encoding=\"WINDOWS-1251\"?>\n<parent>\n  <nick>" + cp1251("Жук") +
           "&</nick>\n</parent>\n",
       68, "xmlParseEntityRef: no name", "  <nick>Жук&</nick>", 3, 13},
      {"mismatched end tag", "<parent>\n<nick>x</nock>\n</parent>", 76,
       "Opening and ending tag mismatch: nick line 2 and nock", "<nick>x</nock>", 2, 15},
      {"empty file", "", 4, "Document is empty", "", 1, 1},
      {"second root", "<parent/>\n<parent/>\n", 5, "Extra content at the end of the document",
       "<parent/>", 2, 1},
      {"undeclared entity", "<parent><nick>&nbsp;</nick></parent>", 26, "Entity 'nbsp' not defined",
       "<parent><nick>&nbsp;</nick></parent>", 1, 21},
      {"Windows-1251 bytes without a declaration",
       "<parent><nick>" + cp1251("Жук") + "</nick></parent>", 9,
       "Input is not proper UTF-8, indicate encoding ! Bytes: 0xC6 0xF3 0xEA 0x3C",
       "<parent><nick>\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD</nick></parent>", 1, 15},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file("book.xml");
    writeFile(path, c.bytes);
    // A new document for each case, so no report or tree is carried over from the one before.
    Document doc;
    doc.loadFile(path);
    expectReport(doc.parseError(), {c.code, path, c.reason, c.srcText, c.line, c.linepos});
    // Even a file with whole elements before the error must leave no partial tree to work on.
    EXPECT_FALSE(doc.documentElement());
  }
}

TEST(ParseReport, TellsWhyAFileCannotBeOpened) {
  TempDir dir;
  struct Case {
    std::string_view name;
    std::string path;
    int code;
    std::string reason;
  };
  // The codes from 1500 up are libxml2's input and output errors, each paired here with the
  // system's own words for it. Nothing was parsed, so line and position are 0, unlike the empty
  // file above, which is opened and reported at 1, 1.
  const std::vector<Case> cases = {
      {"missing file", dir.file("missing.xml"), 1524, "No such file or directory"},
      {"missing folder", dir.file("no/book.xml"), 1524, "No such file or directory"},
      {"folder", dir.path().string(), 1517, "Is a directory"},
      {"empty path", "", 1524, "No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document doc;
    doc.loadFile(c.path);
    expectReport(doc.parseError(), {c.code, c.path, c.reason, "", 0, 0});
  }
}

TEST(ParseReport, UnreadableFileIsReportedToAnUnprivilegedUser) {
  TempDir dir;
  const std::string path = dir.file("book.xml");
  writeFile(path, "<parent/>");
  ::chmod(path.c_str(), 0);
  // Root may read a file whatever its mode bits say, so the load runs in a child that gives up its
  // privileges. A failed expectation in the child would not reach this process, and the whole
  // comparison is therefore folded into the exit status.
  const ChildResult r = runInChild(true, [&] {
    Document doc;
    doc.loadFile(path);
    const ParseError& e = doc.parseError();
    return e.errorCode == 1501 && e.reason == "Permission denied" && e.url == path ? 0 : 1;
  });
  // Where privileges cannot be dropped the result would say nothing about permissions, so the test
  // is skipped rather than passed.
  if (r.skipped) GTEST_SKIP() << "cannot drop privileges";
  EXPECT_EQ(r.exitCode, 0);
}

TEST(ParseReport, IsEmptyAfterASuccessfulLoad) {
  Document doc;
  doc.loadText("<parent/>");
  EXPECT_EQ(doc.parseError().errorCode, 0);
  EXPECT_EQ(doc.parseError().reason, "");
  // Stops here if there is no root, since the next line works on it.
  ASSERT_TRUE(doc.documentElement());
  EXPECT_EQ(doc.documentElement().childCount(), 0u);
}

TEST(Loading, IndentedAndOneLineFilesGiveTheSamePositions) {
  // Both texts hold the same records, one without layout and one with line breaks, tabs and a CR
  // LF between the elements. The blank in nick and the line break in adress are the whole content
  // of a field and must survive, while blanks between elements must not.
  const std::string oneLine =
      "<?xml version=\"1.0\"?><parent><!-- note --><user><groupname>Друзья</groupname><nick> "
      "</nick>"
      "<adress>\n</adress><emails><mail0>a@b</mail0></emails><phonenumbers/></user>"
      "<?keep this?><user><groupname>x</groupname><nick>y</nick></user></parent>";
  const std::string indented =
      "<?xml version=\"1.0\"?>\n<parent>\n  <!-- note -->\n  <user>\n    "
      "<groupname>Друзья</groupname>\n"
      "    <nick> </nick>\n\t<adress>\n</adress>\n    <emails>\n      <mail0>a@b</mail0>\n    "
      "</emails>\n"
      "    <phonenumbers/>\n  </user>\n  <?keep this?>\n  <user>\r\n"
      "    <groupname>x</groupname>\n    <nick>y</nick>\n  </user>\n</parent>\n";
  Document a;
  a.loadText(oneLine);
  Document b;
  b.loadText(indented);
  ASSERT_EQ(a.parseError().errorCode, 0);
  ASSERT_EQ(b.parseError().errorCode, 0);
  const std::string want =
      "parent(user(groupname=Друзья,nick= "
      ",adress=\n,emails(mail0=a@b),phonenumbers=),user(groupname=x,nick=y))";
  EXPECT_EQ(shape(a.documentElement()), want);
  EXPECT_EQ(shape(b.documentElement()), want);
  // The shape leaves out the comment and the processing instruction; comparing the written form
  // covers them too, and shows that the layout of the source does not reach the output.
  EXPECT_EQ(a.serialize(), b.serialize());
}

TEST(Loading, CountsOnlyElementsAsChildren) {
  Document doc;
  // The root has six nodes here: a comment, an element, an instruction, a text, an element and a
  // CDATA section. Only the two elements count, so b has index 1.
  doc.loadText("<parent><!-- c --><a/><?pi x?>text<b/><![CDATA[z]]></parent>");
  const Element root = doc.documentElement();
  EXPECT_EQ(root.childCount(), 2u);
  EXPECT_EQ(root.child(0).name(), "a");
  EXPECT_EQ(root.child(1).name(), "b");
  // An index past the end gives an element that tests as false instead of throwing.
  EXPECT_FALSE(root.child(2));
  EXPECT_FALSE(root.child(1000));
  std::vector<std::string> names;
  for (Element e : root.children()) names.push_back(e.name());
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b"}));
}

// A byte Windows-1251 leaves undefined ends the decoded input there; a book cut short so
// must not load with the records before it (a save would then drop the rest).
TEST(Loading, ABookWithAByteWindows1251LeavesUndefinedDoesNotLoadCutShort) {
  TempDir dir;
  const std::string path = dir.file("book.xml");
  std::string book = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<parent>\n";
  // Eight whole records come before the bad byte, so a loader that kept what it had decoded would
  // show a plausible but shortened book.
  for (int i = 0; i < 8; ++i)
    book += "  <user><groupname>g</groupname><nick>" + cp1251("Запись ") + std::to_string(i) +
            "</nick></user>\n";
  book += "  <user><nick>a\x98z</nick></user>\n</parent>\n";
  ASSERT_GT(book.find('\x98'), 256u) << "past the bytes read ahead for the declaration";
  writeFile(path, book);
  Document doc;
  doc.loadFile(path);
  // Only the presence of an error is required, not a particular code.
  EXPECT_NE(doc.parseError().errorCode, 0);
  EXPECT_FALSE(doc.documentElement());
}

TEST(Text, ReadsAllTextInsideInOrder) {
  Document doc;
  doc.loadText("<parent><a>x<![CDATA[<y>]]><b>&amp;z</b>&#1046;</a><e></e></parent>");
  const Element a = doc.documentElement().child(0);
  // The text joins four sources in document order: plain text, a CDATA section, the content of a
  // nested element and a character reference.
  EXPECT_EQ(a.text(), "x<y>&zЖ");
  // The old content is longer than the new text, so a call that appended or left a tail behind
  // would show up.
  std::string buffer = "old content that is longer";
  a.textInto(buffer);
  EXPECT_EQ(buffer, "x<y>&zЖ");
  EXPECT_EQ(doc.documentElement().child(1).text(), "");
}

TEST(Text, WritingReplacesTheWholeContentLiterally) {
  Document doc;
  doc.loadText("<parent><user><nick>old<b>inner</b></nick></user></parent>");
  Element nick = doc.documentElement().child(0).child(0);
  // The argument is taken as characters and not as markup: the tags do not become elements, and
  // the ampersand sequence reads back as the same five characters.
  nick.setText("<b>new</b> &amp;");
  EXPECT_EQ(nick.childCount(), 0u);
  EXPECT_EQ(nick.text(), "<b>new</b> &amp;");
  // Setting an empty text leaves nothing inside the element, which is why it is written as an
  // empty tag below.
  nick.setText("");
  EXPECT_EQ(nick.text(), "");
  EXPECT_EQ(doc.serialize(),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<parent>\n  <user>\n    <nick/>\n  "
            "</user>\n</parent>\n");
}

TEST(Text, RefusesTextThatXmlCannotHold) {
  Document doc;
  doc.loadText("<parent><nick>kept</nick></parent>");
  Element nick = doc.documentElement().child(0);
  struct Case {
    std::string_view name;
    std::string text;
    std::string message;
  };
  // C6 announces a two-byte sequence, but E6 cannot continue one, and D0 stands alone with its
  // second byte cut off. EF BF BF is sound UTF-8, yet it encodes U+FFFF, which XML excludes, so it
  // gets the message about characters instead.
  const std::vector<Case> cases = {
      {"control character", "a\x01z",
       "The text contains a character that XML cannot hold (U+0001)"},
      {"not UTF-8", "\xC6\xE6", "The text is not valid UTF-8"},
      {"cut sequence", "\xD0", "The text is not valid UTF-8"},
      {"U+FFFF", "\xEF\xBF\xBF", "The text contains a character that XML cannot hold (U+FFFF)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      nick.setText(c.text);
      ADD_FAILURE() << "no failure";
    } catch (const text::Failure& f) {
      EXPECT_STREQ(f.what(), c.message.c_str());
    }
    // The check must come before the old content is removed, or a refused text would leave the
    // field empty.
    EXPECT_EQ(nick.text(), "kept");
  }
}

TEST(Text, RoundTripsThroughAWindows1251File) {
  struct Case {
    std::string_view name;
    std::string text;
    std::string inFile;  // how the text stands in the file, Windows-1251
  };
  // A parser turns a literal CR LF or CR into LF, so each CR has to be written as a character
  // reference to come back. Characters that Windows-1251 lacks are written as decimal references,
  // for example 233 for the accented e, while quotation marks stand as they are in text.
  const std::vector<Case> cases = {
      {"markup characters", "& < > \" '", "&amp; &lt; &gt; \" '"},
      {"line breaks", "a\nb\r\nc\r", "a\nb&#13;\nc&#13;"},
      {"blanks and tabs only", " \t ", " \t "},
      {"Cyrillic", "Описание отсутствует Ёё", cp1251("Описание отсутствует Ёё")},
      {"outside Windows-1251", "é中😀", "&#233;&#20013;&#128512;"},
      {"Windows-1251 beyond letters", "№ € «»", "\xB9 \x88 \xAB\xBB"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file("book.xml");
    {
      Document doc;
      doc.loadText(R"(<?xml version="1.0" encoding="WINDOWS-1251"?><parent><nick/></parent>)");
      doc.documentElement().child(0).setText(c.text);
      doc.save(path);
    }
    EXPECT_EQ(readFile(path),
              "<?xml version=\"1.0\" encoding=\"WINDOWS-1251\"?>\n<parent>\n  <nick>" + c.inFile +
                  "</nick>\n</parent>\n");
    // Reads with a fresh document, the first one being gone with its scope, so the text can come
    // only from the file.
    Document again;
    again.loadFile(path);
    ASSERT_EQ(again.parseError().errorCode, 0) << again.parseError().reason;
    EXPECT_EQ(again.documentElement().child(0).text(), c.text);
  }
}

TEST(Saving, KeepsTheDeclaredEncodingAndWritesUtf8WithoutOne) {
  struct Case {
    std::string_view name;
    std::string file;
    std::string written;
  };
  // The encoding name is written back in the case it had. The two letters are F6 D6 in KOI8-R and
  // C6 E6 in Windows-1251, so bytes written in the wrong encoding would not match.
  const std::vector<Case> cases = {
      {"no declaration", "<parent><nick>Жж</nick></parent>",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<parent>\n  <nick>Жж</nick>\n</parent>\n"},
      {"declaration without encoding", "<?xml version=\"1.0\"?><parent><nick>Жж</nick></parent>",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<parent>\n  <nick>Жж</nick>\n</parent>\n"},
      {"KOI8-R",
       "<?xml version=\"1.0\" encoding=\"KOI8-R\"?><parent><nick>\xF6\xD6</nick></parent>",
       "<?xml version=\"1.0\" encoding=\"KOI8-R\"?>\n<parent>\n  "
       "<nick>\xF6\xD6</nick>\n</parent>\n"},
      {"lower-case windows-1251",
       "<?xml version=\"1.0\" encoding=\"windows-1251\"?><parent><nick>\xC6\xE6</nick></parent>",
       "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<parent>\n  "
       "<nick>\xC6\xE6</nick>\n</parent>\n"},
      {"standalone", "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><parent/>",
       "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<parent/>\n"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file("book.xml");
    writeFile(path, c.file);
    Document doc;
    doc.loadFile(path);
    ASSERT_EQ(doc.parseError().errorCode, 0) << doc.parseError().reason;
    // The standalone case has an empty root, so there is no child whose text could be read.
    if (const Element nick = doc.documentElement().child(0)) {
      EXPECT_EQ(nick.text(), "Жж");
    }
    doc.save(path);
    EXPECT_EQ(readFile(path), c.written);
  }
}

TEST(Saving, TextLoadedFromMemoryIsWrittenInTheEncodingItDeclares) {
  Document doc;
  // The string passed in is UTF-8 in spite of its declaration. For text from memory the
  // declaration decides only how it is written, and the two letters come out as the single bytes
  // C6 E6.
  doc.loadText("<?xml version=\"1.0\" encoding=\"WINDOWS-1251\"?><parent><nick>Жж</nick></parent>");
  ASSERT_EQ(doc.parseError().errorCode, 0);
  EXPECT_EQ(doc.documentElement().child(0).text(), "Жж");
  EXPECT_EQ(doc.serialize(),
            "<?xml version=\"1.0\" encoding=\"WINDOWS-1251\"?>\n<parent>\n  "
            "<nick>\xC6\xE6</nick>\n</parent>\n");
}

TEST(Dom, NewDocumentIsEmptyAndSharesNothing) {
  Document a;
  Document b;
  EXPECT_FALSE(a.documentElement());
  a.loadText("<parent/>");
  b.loadText("<parent/>");
  // An element belongs to the document that created it, even before it is attached. Appending it
  // to a tree of another document must be refused, and the target must stay without children.
  Element foreign = b.createElement("user");
  try {
    a.documentElement().appendChild(foreign);
    ADD_FAILURE() << "no failure";
  } catch (const text::Failure& f) {
    EXPECT_STREQ(f.what(), "The element belongs to another document");
  }
  EXPECT_EQ(a.documentElement().childCount(), 0u);
}

TEST(Dom, AppendReplaceAndRemoveChildren) {
  Document doc;
  doc.loadText("<parent><a/><b/><c/></parent>");
  Element root = doc.documentElement();
  Element d = doc.createElement("d");
  EXPECT_EQ(d.childCount(), 0u);
  root.appendChild(d);
  EXPECT_EQ(shape(root), "parent(a=,b=,c=,d=)");
  // The returned change object is dropped at once here and in the removal below, which makes the
  // change final.
  root.replaceChild(doc.createElement("x"), root.child(1));
  EXPECT_EQ(shape(root), "parent(a=,x=,c=,d=)");
  root.removeChild(root.child(0));
  EXPECT_EQ(shape(root), "parent(x=,c=,d=)");
  // An element already in the tree is taken from its old place and not copied, so the count stays
  // at three and x goes from first to last.
  root.appendChild(root.child(0));  // moves
  EXPECT_EQ(shape(root), "parent(c=,d=,x=)");
}

// An undone replace or remove leaves the document byte for byte as it was, the comments
// and text beside the child included; a change that is kept stays when it is dropped.
TEST(Dom, ReplaceAndRemoveCanBeUndoneExactly) {
  const std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<parent><a>1</a><!--after a-->t<b>2</b><?pi x?><c>3</c></parent>\n";
  // The field kept holds the expected shape once the change has been made. Each case makes its
  // change through a function, so that it can run twice on the same document, once to be undone
  // and once to stay.
  struct Case {
    std::string_view name;
    std::function<store::ChildChange(Document&, Element root)> change;
    std::string kept;
  };
  // Together the cases cover a child at the start, in the middle and at the end of the list, with
  // a comment, a bare text or an instruction as its neighbour. Putting it back must find the exact
  // place among those nodes and not only among the elements.
  const std::vector<Case> cases = {
      {"replace the first",
       [](Document& d, Element r) { return r.replaceChild(d.createElement("x"), r.child(0)); },
       "parent(x=,b=2,c=3)"},
      {"replace the last",
       [](Document& d, Element r) { return r.replaceChild(d.createElement("x"), r.child(2)); },
       "parent(a=1,b=2,x=)"},
      {"remove the first", [](Document&, Element r) { return r.removeChild(r.child(0)); },
       "parent(b=2,c=3)"},
      {"remove one between a text and a processing instruction",
       [](Document&, Element r) { return r.removeChild(r.child(1)); }, "parent(a=1,c=3)"},
      {"remove the last", [](Document&, Element r) { return r.removeChild(r.child(2)); },
       "parent(a=1,b=2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document doc;
    doc.loadText(xml);
    const std::string before = doc.serialize();
    Element root = doc.documentElement();
    {
      // The inner scope ends the life of an undone change before the document is compared again.
      // By then the old child is back in the tree, and the change must no longer treat it as its
      // own.
      store::ChildChange change = c.change(doc, root);
      EXPECT_EQ(shape(root), c.kept);
      change.undo();
      EXPECT_EQ(doc.serialize(), before);
      change.undo();  // a second undo does nothing
      EXPECT_EQ(doc.serialize(), before);
    }
    EXPECT_EQ(doc.serialize(), before) << "dropping an undone change frees only the new child";
    { store::ChildChange kept = c.change(doc, root); }
    // Dropping a change that was not undone must leave the new state in place.
    EXPECT_EQ(shape(root), c.kept);
  }
}

TEST(Dom, FailingOperationsThrowAndChangeNothing) {
  Document doc;
  doc.loadText("<parent><a><inner/></a><b/></parent>");
  Element root = doc.documentElement();
  Element a = root.child(0);
  Element inner = a.child(0);
  struct Case {
    std::string_view name;
    std::function<void()> op;
    std::string message;
  };
  // The operations share one document and run in turn, which works only because each must fail
  // without effect. Inserting an element into itself or into its own descendant would close the
  // tree into a loop, and an index past the end, such as child(5), supplies the element that does
  // not exist.
  const std::vector<Case> cases = {
      {"replace a grandchild", [&] { root.replaceChild(doc.createElement("x"), inner); },
       "The element to replace is not a child of this element"},
      {"replace no node", [&] { root.replaceChild(doc.createElement("x"), Element()); },
       "The element to replace is not a child of this element"},
      {"replace by no node", [&] { root.replaceChild(Element(), a); },
       "The element does not exist"},
      {"remove a grandchild", [&] { root.removeChild(inner); },
       "The element to remove is not a child of this element"},
      {"remove no node", [&] { root.removeChild(root.child(5)); },
       "The element to remove is not a child of this element"},
      {"append into itself", [&] { a.appendChild(a); },
       "An element cannot be inserted into itself"},
      {"append an ancestor", [&] { inner.appendChild(root); },
       "An element cannot be inserted into itself"},
      {"replace by an ancestor", [&] { a.replaceChild(root, inner); },
       "An element cannot be inserted into itself"},
      {"read no node", [&] { (void)root.child(9).text(); }, "The element does not exist"},
      {"element name with a blank", [&] { doc.createElement("my user"); },
       "Invalid element name: \"my user\""},
      {"empty element name", [&] { doc.createElement(""); }, "Invalid element name: \"\""},
  };
  // Taken once before the loop, so damage done by any case shows in its own comparison.
  const std::string before = doc.serialize();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.op();
      ADD_FAILURE() << "no failure";
    } catch (const text::Failure& f) {
      EXPECT_STREQ(f.what(), c.message.c_str());
    }
    // The exception alone is not enough; the written document must also be the same byte for byte.
    EXPECT_EQ(doc.serialize(), before);
  }
}

TEST(Dom, ElementsNeverAttachedAreFreedWithTheDocument) {
  // The leak checker of the test build fails this test if they are not.
  Document doc;
  doc.loadText("<parent/>");
  // The element is given a child and a text while it hangs nowhere in the tree. It must not appear
  // in the written document, and its memory remains the document's to release.
  Element user = doc.createElement("user");
  user.appendChild(doc.createElement("nick"));
  user.child(0).setText("nobody's");
  EXPECT_EQ(doc.documentElement().childCount(), 0u);
  EXPECT_EQ(doc.serialize(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<parent/>\n");
}

// Peak memory the body adds, in KiB, measured in a child process.
long addedPeakKiB(const std::function<bool()>& body) {
  // The number goes back through a pipe because an exit status is too small for it. A result of -1
  // stands for any failure, including a body that returns false.
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  const ChildResult r = runInChild(false, [&] {
    // The kernel reports the highest memory use so far, a value that never falls. In the test
    // process an earlier test with a higher peak could hide the growth, so the body runs in a
    // child and the difference is taken there.
    rusage before{};
    ::getrusage(RUSAGE_SELF, &before);
    const bool ok = body();
    rusage after{};
    ::getrusage(RUSAGE_SELF, &after);
    const long added = ok ? after.ru_maxrss - before.ru_maxrss : -1;
    // A single number fits into the pipe's buffer, so the child can finish although the parent
    // reads only after it has ended.
    return ::write(fds[1], &added, sizeof added) == sizeof added ? 0 : 1;
  });
  ::close(fds[1]);
  long added = -1;
  // The write end is already closed in the parent, so reading a pipe with nothing in it ends at
  // once instead of waiting.
  if (r.exitCode != 0 || ::read(fds[0], &added, sizeof added) != sizeof added) added = -1;
  ::close(fds[0]);
  return added;
}

TEST(OutsideInput, EntityBombIsRefusedWithAReport) {
  std::string bomb = "<?xml version=\"1.0\"?>\n<!DOCTYPE parent [\n<!ENTITY l0 \"lol\">\n";
  // Each level names the one below it ten times. Starting from the three letters of l0, l9 would
  // unfold to 3 billion characters.
  for (int i = 1; i <= 9; ++i) {
    bomb += "<!ENTITY l" + std::to_string(i) + " \"";
    for (int k = 0; k < 10; ++k) bomb += "&l" + std::to_string(i - 1) + ";";
    bomb += "\">\n";
  }
  bomb += "]>\n<parent><user><nick>&l9;</nick></user></parent>\n";
  TempDir dir;
  const std::string path = dir.file("bomb.xml");
  writeFile(path, bomb);
  const long added = addedPeakKiB([&] {
    Document doc;
    doc.loadFile(path);
    const ParseError& e = doc.parseError();
    return e.errorCode == 89 && e.reason == "Detected an entity reference loop" && e.line == 14 &&
           e.srcText == "<parent><user><nick>&l9;</nick></user></parent>";
  });
  ASSERT_GE(added, 0) << "the load did not give the expected report";
  // The limit is 64 MiB, given in KiB.
  EXPECT_LT(added, 64 * 1024);
}

TEST(OutsideInput, RepeatedLargeEntityStaysAReference) {
  std::string book =
      "<!DOCTYPE parent [<!ENTITY big \"" + std::string(100000, 'x') + "\">]><parent>";
  // There is no nesting here, only repetition: 20000 references to 100000 characters would unfold
  // to 2 billion, while the file itself has about 720 KB.
  for (int i = 0; i < 20000; ++i) book += "<user><nick>&big;</nick></user>";
  book += "</parent>";
  TempDir dir;
  const std::string path = dir.file("quadratic.xml");
  writeFile(path, book);
  const long added = addedPeakKiB([&] {
    Document doc;
    doc.loadFile(path);
    if (doc.parseError().errorCode != 0) return true;  // refusing it is fine as well
    std::size_t total = 0;
    for (Element user : doc.documentElement().children()) total += user.text().size();
    // A reference left in place contributes no text, so the sum must be 0, and the output must
    // stay under twice the size of the input.
    return total == 0 && doc.serialize().size() < 2 * book.size();
  });
  ASSERT_GE(added, 0);
  EXPECT_LT(added, 64 * 1024);
}

// What `body` writes to the process's standard error while it runs.
std::string stderrOf(const std::function<void()>& body) {
  // Flushed before the switch so that earlier buffered output does not end up in the capture, and
  // again after the body so that its own output does.
  std::fflush(stderr);
  // The switch is made on descriptor 2 itself, which also catches what a C library prints. This
  // copy is what brings the real standard error back afterwards.
  const int saved = ::dup(2);
  FILE* capture = std::tmpfile();
  // The answer is not empty, so a caller that expects silence fails instead of passing without a
  // capture.
  if (saved < 0 || capture == nullptr) return "(cannot capture)";
  ::dup2(::fileno(capture), 2);
  body();
  std::fflush(stderr);
  ::dup2(saved, 2);
  ::close(saved);
  // The duplicated descriptor shares its file position with the stream, which therefore stands at
  // the end after the writes.
  std::rewind(capture);
  std::string out;
  for (int c; (c = std::fgetc(capture)) != EOF;) out += static_cast<char>(c);
  std::fclose(capture);
  return out;
}

TEST(OutsideInput, NothingIsPrintedOnTheTerminal) {
  struct Case {
    std::string_view name;
    std::string text;  // what loading or saving gives back
    std::function<std::string()> op;
  };
  TempDir dir;
  const std::string path = dir.file("book.xml");
  // Joins code and reason into one string, so that loading and saving cases can be compared in the
  // same way.
  const auto loaded = [&](const std::string& bytes) {
    writeFile(path, bytes);
    Document doc;
    doc.loadFile(path);
    return std::to_string(doc.parseError().errorCode) + " " + doc.parseError().reason;
  };
  // The undefined byte ends the decoded input inside nick, hence the report of a premature end. An
  // unknown encoding stops a load from a file, but text from memory with the same declaration
  // loads and is written as UTF-8.
  const std::vector<Case> cases = {
      {"byte Windows-1251 leaves undefined", "77 Premature end of data in tag nick line 1",
       [&] {
         return loaded(
             "<?xml version=\"1.0\" "
             "encoding=\"WINDOWS-1251\"?><parent><nick>a\x98z</nick></parent>");
       }},
      {"unknown encoding", "32 Unsupported encoding X-NOPE",
       [&] { return loaded("<?xml version=\"1.0\" encoding=\"X-NOPE\"?><parent/>"); }},
      {"broken markup", "68 error parsing attribute name",
       [&] { return loaded("<parent><nick</parent>"); }},
      {"saving in an encoding there is no writer for",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<parent/>\n",
       [] {
         Document doc;
         doc.loadText("<?xml version=\"1.0\" encoding=\"X-NOPE\"?><parent/>");
         return doc.serialize();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text;
    // The result is kept from inside the capture and compared afterwards, which proves that the
    // silence came from an operation that ran as expected.
    EXPECT_EQ(stderrOf([&] { text = c.op(); }), "");
    EXPECT_EQ(text, c.text);
  }
}

TEST(OutsideInput, ExternalContentNeverReachesTheBook) {
  TempDir dir;
  // An unusual word that stands only in the two files beside the book; finding it later means that
  // one of them was read.
  const std::string marker = "SECRET-3141";
  writeFile(dir.file("secret.txt"), marker);
  writeFile(dir.file("secret.dtd"),
            "<!ENTITY leak \"" + marker + "\"><!ATTLIST nick a CDATA \"" + marker + "\">");
  const std::string url = "file://" + dir.path().string();
  struct Case {
    std::string_view name;
    std::string book;
  };
  // Covers several ways in which XML can pull in another file: entities by address and by path, a
  // parameter entity, an external document type, an inclusion, and a system file.
  const std::vector<Case> cases = {
      {"general entity", "<!DOCTYPE parent [<!ENTITY x SYSTEM \"" + url +
                             "/secret.txt\">]>"
                             "<parent><user><nick>&x;</nick></user></parent>"},
      {"general entity by path", "<!DOCTYPE parent [<!ENTITY x SYSTEM \"" + dir.file("secret.txt") +
                                     "\">]>"
                                     "<parent><user><nick>a&x;b</nick></user></parent>"},
      {"parameter entity", "<!DOCTYPE parent [<!ENTITY % p SYSTEM \"" + url +
                               "/secret.dtd\"> %p;]>"
                               "<parent><user><nick>&leak;</nick></user></parent>"},
      {"external DTD", "<!DOCTYPE parent SYSTEM \"" + url +
                           "/secret.dtd\"><parent><user><nick>&leak;</nick></user></parent>"},
      {"XInclude",
       "<parent xmlns:xi=\"http://www.w3.org/2001/XInclude\"><user><nick>"
       "<xi:include href=\"" +
           url + "/secret.txt\" parse=\"text\"/></nick></user></parent>"},
      {"system file",
       "<!DOCTYPE parent [<!ENTITY x SYSTEM "
       "\"file:///etc/passwd\">]><parent><user><nick>&x;</nick></user></parent>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file("book.xml");
    writeFile(path, c.book);
    Document doc;
    doc.loadFile(path);
    if (doc.parseError().errorCode != 0) continue;  // a refused book leaks nothing either
    std::vector<std::string> texts;
    collectTexts(doc.documentElement(), texts);
    for (const std::string& t : texts) {
      EXPECT_EQ(t.find(marker), std::string::npos) << t;
      // The system's password file has an entry that starts with this word, so it serves as the
      // marker for the last case.
      EXPECT_EQ(t.find("root:"), std::string::npos) << t;
    }
    // The written form also shows attributes, which the collected texts do not. The external
    // document type gives nick a default attribute holding the marker, and it would be seen only
    // here.
    const std::string written = doc.serialize();
    EXPECT_EQ(written.find(marker), std::string::npos) << written;
    EXPECT_EQ(written.find("root:"), std::string::npos) << written;
  }
}

}  // namespace
