/*
 * Feeds an XML parser the bytes of a book from a file descriptor. The constructor reads the first
 * bytes ahead and settles from a byte order mark or the declaration which encoding the parser is
 * told and whether read() decodes Windows-1251 to UTF-8. Bytes from the descriptor pass through
 * readFile, which also copies them to the caller's string and digest when given, so both see the
 * file undecoded and with its mark.
 */
#include "store/book_input.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "text/windows1251.h"
#include "xml_declaration.h"

namespace store {
namespace {

namespace windows1251 = text::windows1251;

// Enough for any declaration the fast path takes.
constexpr std::size_t kAhead = 256;

}  // namespace

std::string plainDeclaredEncoding(std::string_view xml) {
  const std::optional<XmlDeclaration> d = readXmlDeclaration(xml);
  return d && d->version == "1.0" ? d->encoding : std::string();
}

BookInput::BookInput(int fd, bool rewindable, std::string* bytes, ContentDigest* digest)
    : m_fd(fd), m_rewindable(rewindable), m_bytes(bytes), m_digest(digest) {
  if (m_digest != nullptr) *m_digest = ContentDigest();
  m_ahead.resize(kAhead);
  std::size_t got = 0;
  // A read may return fewer bytes than asked, from a pipe for instance, so it repeats until 256
  // bytes are in, the file ends or a read fails.
  while (got < kAhead) {
    const long n = readFile(m_ahead.data() + got, kAhead - got);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  m_ahead.resize(got);
  if (m_errno != 0) return;
  m_declared = plainDeclaredEncoding(std::string_view(m_ahead).substr(
      std::string_view(m_ahead).substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0));
  // A mark outranks the declaration: a marked file is not decoded here, whatever it declares.
  if (readMark()) return;
  // Decoding may stop at an undefined byte, and passing the book on undecoded then means going
  // back to its start.
  if (!m_rewindable) return;
  const std::string declared = plainDeclaredEncoding(m_ahead);
  if (windows1251::isName(declared)) {
    m_decode = true;
    m_parserEncoding = "UTF-8";
    m_documentEncoding = declared;
  }
}

// The marks of UTF-32 begin like those of UTF-16 and are left to the parser.
bool BookInput::readMark() {
  const std::string_view a = m_ahead;
  if (a.substr(0, 4) == std::string_view("\xFF\xFE\0\0", 4) ||
      a.substr(0, 4) == std::string_view("\0\0\xFE\xFF", 4))
    return false;
  if (a.substr(0, 3) == "\xEF\xBB\xBF") {
    m_parserEncoding = "UTF-8";
    m_documentEncoding = "UTF-8";
    // The parser is told the encoding and never gets the mark itself.
    m_aheadUsed = 3;
  } else if (a.substr(0, 2) == "\xFF\xFE") {
    m_parserEncoding = "UTF-16LE";
    m_documentEncoding = "UTF-16";
    m_aheadUsed = 2;
  } else if (a.substr(0, 2) == "\xFE\xFF") {
    m_parserEncoding = "UTF-16BE";
    m_documentEncoding = "UTF-16";
    m_aheadUsed = 2;
  } else {
    return false;
  }
  return true;
}

long BookInput::readRaw(char* buffer, std::size_t len) noexcept {
  if (m_aheadUsed < m_ahead.size()) {
    const std::size_t n = std::min(len, m_ahead.size() - m_aheadUsed);
    std::memcpy(buffer, m_ahead.data() + m_aheadUsed, n);
    m_aheadUsed += n;
    return static_cast<long>(n);
  }
  // An error met while reading ahead surfaces only here, once the bytes already in hand are
  // served.
  if (m_errno != 0) return -1;
  return readFile(buffer, len);
}

long BookInput::readFile(char* buffer, std::size_t len) noexcept {
  for (;;) {
    const ssize_t n = ::read(m_fd, buffer, len);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      m_errno = errno;
      return -1;
    }
    if (m_bytes != nullptr) {
      try {
        m_bytes->append(buffer, static_cast<std::size_t>(n));
      } catch (...) {
        m_outOfMemory = true;
        // These bytes have left the descriptor and cannot be had again, so the error stays set and
        // later reads fail too.
        m_errno = ENOMEM;
        return -1;
      }
    }
    if (m_digest != nullptr) m_digest->add(std::string_view(buffer, static_cast<std::size_t>(n)));
    return static_cast<long>(n);
  }
}

// Reads on to the end of the file so that the copy and the digest cover what the parser left
// unread. It overwrites m_raw, so no decoding read may follow.
bool BookInput::readRest() {
  if (m_errno != 0) return false;
  for (;;) {
    const long n = readFile(m_raw.data(), m_raw.size());
    if (n < 0) return false;
    if (n == 0) return true;
  }
}

int BookInput::read(char* buffer, int len) noexcept {
  if (len <= 0) return 0;
  if (!m_decode) return static_cast<int>(readRaw(buffer, static_cast<std::size_t>(len)));
  // The file is read in large pieces; each byte becomes at most three of UTF-8.
  if (m_rawAt == m_rawEnd) {
    const long n = readRaw(m_raw.data(), m_raw.size());
    if (n <= 0) return static_cast<int>(n);
    m_rawAt = 0;
    m_rawEnd = static_cast<std::size_t>(n);
  }
  // With len 4000 at most 1333 raw bytes are taken, which become at most 3999.
  const std::size_t take = std::min(static_cast<std::size_t>(len) / 3, m_rawEnd - m_rawAt);
  if (take == 0) {
    // The parser always asks for more than three bytes; should it not, the load fails
    // rather than ending early as if the book ended there.
    m_errno = EINVAL;
    return -1;
  }
  char* end = windows1251::decodeTo(std::string_view(m_raw.data() + m_rawAt, take), buffer);
  if (end == nullptr) {
    m_undefined = true;
    return -1;
  }
  m_rawAt += take;
  return static_cast<int>(end - buffer);
}

bool BookInput::restartUndecoded() {
  if (!m_rewindable || ::lseek(m_fd, 0, SEEK_SET) != 0) return false;
  m_decode = false;
  m_undefined = false;
  m_errno = 0;
  m_parserEncoding = nullptr;
  m_documentEncoding.clear();
  m_ahead.clear();
  m_aheadUsed = 0;
  m_rawAt = m_rawEnd = 0;
  // The file is read again from its first byte, so what was gathered so far would otherwise count
  // twice.
  if (m_bytes != nullptr) m_bytes->clear();
  if (m_digest != nullptr) *m_digest = ContentDigest();
  return true;
}

}  // namespace store
