#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "text/failure.h"

// Replacing a file so that whoever reads it afterwards finds either the old content or the
// new one, whole: the new bytes go to a temporary file beside the target, reach the disk,
// and only then take the target's name. Used for every write of a phone book and of the
// INI files.
namespace store {

// The new content has taken the file's name, but the folder that holds the name could not
// be flushed to disk: the file reads as written now, and a crash before the system writes
// the folder back may still lose the new name.
class FolderFlushFailure : public text::Failure {
 public:
  using text::Failure::Failure;
};

// A file on disk and the state of its content, as far as a writer can tell: the file
// itself (device and inode), its size, its modification time, which every write moves, and
// its change time, which moves with every write too and cannot be put back (a restored
// modification time, `touch -r`, moves it). The change time also moves when only the
// file's name count or rights change (a hard link made, a chmod), which leave the content
// as it was: a stamp that differs in it alone asks for the content to be compared.
struct FileStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modifiedNs = 0;
  std::int64_t changedNs = 0;

  bool sameFile(const FileStamp& o) const { return device == o.device && inode == o.inode; }
  bool operator==(const FileStamp&) const = default;
};

// A digest of bytes given in pieces (the same bytes give the same digest however they are
// cut), to tell whether a file still holds what was read or written: 64 bits over four
// lanes of multiply and rotate, as xxHash mixes them. Not meant to withstand one who
// crafts a collision; one who may write the file needs none.
class ContentDigest {
 public:
  void add(std::string_view bytes);
  std::uint64_t value() const;

 private:
  void round(const unsigned char* block);
  std::uint64_t m_lanes[4] = {0x60EA27EEADC0B5D6u, 0xC2B2AE3D27D4EB4Fu, 0u, 0x61C8864E7A143579u};
  unsigned char m_block[32] = {};
  std::size_t m_held = 0;  // bytes in m_block
  std::uint64_t m_total = 0;
};

// The digest of the whole content of the file at `path`, or none when it cannot be read.
std::optional<std::uint64_t> digestOfFile(const std::string& path);

// The system's clock now, in nanoseconds since the epoch, as file times count.
std::int64_t clockNowNs();

// Whether a change made to the file after its stamp was taken, at `seenNs`, could leave the
// stamp as it was: the file's times are not safely older than that moment. A file system
// keeps times in steps of its own (one second on ext3 and on ext4 made with 128-byte
// inodes, two on FAT; a clock tick elsewhere), so a write within the step of the moment the
// stamp was taken gives the same times; such a file's content must be compared.
bool isRacy(const FileStamp& stamp, std::int64_t seenNs);

// The stamp of the open file `fd`, or none when it cannot be read.
std::optional<FileStamp> stampOf(int fd);

// The file that a write of `path` replaces: the end of the chain of symbolic links that
// starts there (it need not exist). Throws text::Failure naming `path` as a failed write does.
std::string writtenPath(const std::string& path);

// Asked once the new content is on disk and just before it takes the file's name, with the
// stamp of the file that is then at the name (none when there is none). Throwing stops the
// write: the file stays as it was and the temporary file goes.
using ReplaceCheck = std::function<void(const std::optional<FileStamp>& existing)>;

// Handed the new file's descriptor once its content is on disk, before the check and before
// the file takes the name. What it makes of the descriptor (a duplicate that holds a lock on
// the new file) outlives the write's own descriptor, which is closed before the rename.
using NewFileHook = std::function<void(int fd)>;

// Writes `content` as the whole new content of the file at `path`. A symbolic link is
// followed and its target replaced (the link stays a link); an existing file keeps its
// permissions. Throws text::Failure naming `path` when the file cannot be written; the file
// is then as it was and no temporary file is left. Throws FolderFlushFailure when only
// the last step, flushing the folder, fails. A successful write also removes temporary
// files of the same target that an interrupted earlier write left behind: files named
// ".NAME.phonebook-PID-XXXXXX" beside the target whose process PID has ended; nothing else.
//
// A size limit (ulimit -f) is reported as "File too large" only when the process ignores
// SIGXFSZ, which otherwise ends it; the program does so at start.
//
// `check`, when given, may refuse the write (see ReplaceCheck). `written`, when given,
// receives the stamp of the new file once it has the name, also when FolderFlushFailure
// follows. `onNewFile`, when given, sees the new file before it takes the name (see
// NewFileHook).
void replaceFileContent(const std::string& path, std::string_view content,
                        const ReplaceCheck& check = {}, FileStamp* written = nullptr,
                        const NewFileHook& onNewFile = {});
// The same with the new content given as pieces, written one after the other (empty pieces
// add nothing), so that a caller can pass the unchanged parts of a file where they lie.
void replaceFileContent(const std::string& path, std::span<const std::string_view> pieces,
                        const ReplaceCheck& check = {}, FileStamp* written = nullptr,
                        const NewFileHook& onNewFile = {});

// Removes the temporary files of the file `target` (links resolved) that writes of
// processes that have ended left behind, as a successful write does; nothing else. For a
// reader that opens the file, so that a killed write's full copy does not stay until some
// later write. Best effort: a name that cannot be removed stays.
void removeLeftoverTemporaries(const std::string& target);

// Fails exactly where replaceFileContent(path, ...) would fail before writing a byte (the
// target cannot be written, the folder takes no new file) and removes the same leftovers,
// without replacing the file: for a write whose content would be what the file holds.
void confirmReplaceable(const std::string& path);

// The name pattern of the temporary files for `target`: whether `name` (a bare file name)
// is one of them, written by whatever process.
bool isTemporaryName(const std::string& target, std::string_view name);

// The folder part of `path` as written, with nothing looked up on disk: the path up to its
// last "/", "/" for a file in the root folder, and "." for a bare file name.
std::string folderPart(const std::string& path);

// Why a write of the file `file` (links resolved) would be refused for want of rights, as
// the user reads it after "cannot be saved: ": its folder may not be written (the new file
// could not be made there), or the file itself may not be; empty when neither holds.
std::string unwritableReason(const std::string& file);

// The text of a failed write of `path`, as the user reads it.
std::string writeFailureText(const std::string& path, std::string_view reason);

}  // namespace store
