#pragma once

#include <array>
#include <string>
#include <string_view>

#include "store/safe_file.h"

// The bytes of a book file as the parser reads them. A book that declares Windows-1251
// (the program's own books) is decoded here by table, so the parser reads UTF-8 and needs
// no converter; any other book passes through unchanged. Either way the parser's own
// checks all apply: only the decoding moves.
//
// A book that begins with a byte-order mark of UTF-8 or UTF-16 is read in the encoding the
// mark gives, whatever its declaration names: XML's own rules on finding the encoding put
// the mark first, and what writes a mark is an editor's "save as UTF-8 with BOM" that left
// the declaration as it was.
namespace store {

class BookInput {
 public:
  // `fd` is open for reading; `rewindable` when it is a regular file that may be read again
  // from the start. Reads the first bytes to find the declaration. Every byte read from the
  // file is appended to `*bytes` when given, as it was read (a byte-order mark too), and
  // added to `*digest` when given, which starts afresh here.
  BookInput(int fd, bool rewindable, std::string* bytes = nullptr, ContentDigest* digest = nullptr);
  BookInput(const BookInput&) = delete;
  BookInput& operator=(const BookInput&) = delete;

  // The encoding the parser must read the bytes in, ignoring the declared one: "UTF-8"
  // when this input decodes Windows-1251, the mark's encoding after a byte-order mark (the
  // mark itself is not passed on); none when the parser finds the encoding itself.
  const char* parserEncoding() const { return m_parserEncoding; }
  // The encoding the document keeps for its saves when parserEncoding() is given: the one
  // declared for Windows-1251, "UTF-8" or "UTF-16" after a mark.
  const std::string& documentEncoding() const { return m_documentEncoding; }
  // The encoding a declaration of version 1.0 at the start of the bytes names (after a
  // byte-order mark of UTF-8), as plainDeclaredEncoding reads it; "" when none is named.
  const std::string& declaredEncoding() const { return m_declared; }

  // The parser's read: up to `len` bytes into `buffer`; 0 at the end, -1 on a failure.
  int read(char* buffer, int len) noexcept;
  // The errno of a failed read, or 0.
  int readErrno() const { return m_errno; }
  // Whether a read failed because the kept bytes could not grow.
  bool outOfMemory() const { return m_outOfMemory; }
  // Whether decoding stopped at a byte Windows-1251 leaves undefined.
  bool metUndefinedByte() const { return m_undefined; }
  // Starts again from the first byte, passing the bytes through undecoded, so that the
  // parser itself reports what it finds; the kept bytes and the digest start over too.
  // False when the file
  // cannot be read again.
  bool restartUndecoded();
  // Reads what the parser left unread to the end of the file, only to keep it (a parse may
  // end before the end of the input: at a NUL byte after the root). False on a failed read
  // (readErrno() tells).
  bool readRest();

 private:
  // Takes a byte-order mark of UTF-8 or UTF-16 at the start; whether there was one.
  bool readMark();
  // Raw bytes: the ones read ahead first, then the file's.
  long readRaw(char* buffer, std::size_t len) noexcept;
  // One read of the file, kept when asked; -1 with m_errno set on a failure.
  long readFile(char* buffer, std::size_t len) noexcept;

  int m_fd;
  bool m_rewindable;
  std::string* m_bytes;
  ContentDigest* m_digest;
  bool m_decode = false;
  bool m_undefined = false;
  bool m_outOfMemory = false;
  int m_errno = 0;
  const char* m_parserEncoding = nullptr;
  std::string m_documentEncoding;
  std::string m_declared;
  std::string m_ahead;
  std::size_t m_aheadUsed = 0;
  // Raw bytes read and not yet decoded.
  std::array<char, 65536> m_raw{};
  std::size_t m_rawAt = 0;
  std::size_t m_rawEnd = 0;
};

// The encoding a declaration at the start of `xml` names, when that declaration is well
// formed and of version 1.0 (store/xml_declaration.h); "" otherwise, also when it names none.
std::string plainDeclaredEncoding(std::string_view xml);

}  // namespace store
