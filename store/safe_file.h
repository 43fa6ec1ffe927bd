#pragma once

#include <string>
#include <string_view>

#include "ui/failure.h"

// Replacing a file so that whoever reads it afterwards finds either the old content or the
// new one, whole: the new bytes go to a temporary file beside the target, reach the disk,
// and only then take the target's name. Used for every write of a phone book and of the
// INI files.
namespace store {

// The new content has taken the file's name, but the folder that holds the name could not
// be flushed to disk: the file reads as written now, and a crash before the system writes
// the folder back may still lose the new name.
class FolderFlushFailure : public ui::Failure {
 public:
  using ui::Failure::Failure;
};

// Writes `content` as the whole new content of the file at `path`. A symbolic link is
// followed and its target replaced (the link stays a link); an existing file keeps its
// permissions. Throws ui::Failure naming `path` when the file cannot be written; the file
// is then as it was and no temporary file is left. Throws FolderFlushFailure when only
// the last step, flushing the folder, fails. A successful write also removes temporary
// files of the same target that an interrupted earlier write left behind: files named
// ".NAME.phonebook-PID-XXXXXX" beside the target whose process PID has ended; nothing else.
//
// A size limit (ulimit -f) is reported as "File too large" only when the process ignores
// SIGXFSZ, which otherwise ends it; the program does so at start.
void replaceFileContent(const std::string& path, std::string_view content);

// The name pattern of the temporary files for `target`: whether `name` (a bare file name)
// is one of them, written by whatever process.
bool isTemporaryName(const std::string& target, std::string_view name);

// The folder that holds the file at `path`: the path up to its last "/", "/" for a file in
// the root folder, and "." for a bare file name.
std::string folderOf(const std::string& path);

// The text of a failed write of `path`, as the user reads it.
std::string writeFailureText(const std::string& path, std::string_view reason);

}  // namespace store
