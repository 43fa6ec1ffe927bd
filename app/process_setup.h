#pragma once

// Settings of the whole process that the program makes once, before the window exists.
namespace app {

// A write past the file-size limit (ulimit -f) raises SIGXFSZ, whose default ends the
// process with the window and whatever the user typed. Ignored, the write fails with
// EFBIG instead, and the save reports "File too large" like any other write error.
void ignoreFileSizeSignal();

}  // namespace app
