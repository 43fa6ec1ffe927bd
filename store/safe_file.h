#pragma once

#include <string>
#include <string_view>

// Replacing a file so that whoever reads it afterwards finds either the old content or the
// new one, whole: the new bytes go to a temporary file beside the target, reach the disk,
// and only then take the target's name. Used for every write of a phone book.
namespace store {

// Writes `content` as the whole new content of the file at `path`. A symbolic link is
// followed and its target replaced (the link stays a link); an existing file keeps its
// permissions. Throws ui::Failure naming `path` when the file cannot be written; the file
// is then as it was and no temporary file is left.
void replaceFileContent(const std::string& path, std::string_view content);

// The text of a failed write of `path`, as the user reads it.
std::string writeFailureText(const std::string& path, std::string_view reason);

}  // namespace store
