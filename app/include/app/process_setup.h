#pragma once

// Settings of the whole process that the program makes once, before the window exists,
// and the way it ends once the window has gone.
namespace app {

// A write past the file-size limit (ulimit -f) raises SIGXFSZ, whose default ends the
// process with the window and whatever the user typed. Ignored, the write fails with
// EFBIG instead, and the save reports "File too large" like any other write error.
void ignoreFileSizeSignal();

// Ends the process with `status` at once, once the shut-down has written config.ini and
// nothing is left to save: the book in memory is handed back to the system whole instead
// of being freed node by node, which takes seconds for a big book. What the C and C++
// streams still buffer is written first. A build with AddressSanitizer checks for leaks
// here, while everything still alive is reachable, since its check at exit never runs.
[[noreturn]] void endProcess(int status);

}  // namespace app
