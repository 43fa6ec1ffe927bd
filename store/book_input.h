#pragma once

#include <array>
#include <string>
#include <string_view>

// The bytes of a book file as the parser reads them. A book that declares Windows-1251
// (the program's own books) is decoded here by table, so the parser reads UTF-8 and needs
// no converter; any other book passes through unchanged. Either way the parser's own
// checks all apply: only the decoding moves.
namespace store {

class BookInput {
 public:
  // `fd` is open for reading; `rewindable` when it is a regular file that may be read again
  // from the start. Reads the first bytes to find the declaration.
  BookInput(int fd, bool rewindable);
  BookInput(const BookInput&) = delete;
  BookInput& operator=(const BookInput&) = delete;

  // Whether this input decodes Windows-1251: the parser must then read UTF-8 and ignore
  // the declared encoding, and the document keeps declaredEncoding().
  bool decodes() const { return m_decode; }
  const std::string& declaredEncoding() const { return m_declared; }

  // The parser's read: up to `len` bytes into `buffer`; 0 at the end, -1 on a failure.
  int read(char* buffer, int len) noexcept;
  // The errno of a failed read, or 0.
  int readErrno() const { return m_errno; }
  // Whether decoding stopped at a byte Windows-1251 leaves undefined.
  bool metUndefinedByte() const { return m_undefined; }
  // Starts again from the first byte, passing the bytes through undecoded, so that the
  // parser itself reports what it finds. False when the file cannot be read again.
  bool restartUndecoded();

 private:
  // Raw bytes: the ones read ahead first, then the file's.
  long readRaw(char* buffer, std::size_t len) noexcept;

  int m_fd;
  bool m_rewindable;
  bool m_decode = false;
  bool m_undefined = false;
  int m_errno = 0;
  std::string m_declared;
  std::string m_ahead;
  std::size_t m_aheadUsed = 0;
  // Raw bytes read and not yet decoded.
  std::array<char, 65536> m_raw{};
  std::size_t m_rawAt = 0;
  std::size_t m_rawEnd = 0;
};

// The encoding a declaration at the start of `xml` names, when that declaration is plainly
// well formed (version, encoding and an optional standalone, nothing else); "" otherwise.
std::string plainDeclaredEncoding(std::string_view xml);

}  // namespace store
