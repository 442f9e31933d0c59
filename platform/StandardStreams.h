#pragma once
// What every program of the project does first: standard input, output and error are open
// (on /dev/null where the caller closed one), and a write to a closed pipe fails with EPIPE
// instead of ending the program by SIGPIPE without a word; whether anyone reads what the
// program writes on a terminal; and the one way to write a line on standard error.

#include <string_view>

namespace snapdeck {

// Opens /dev/null on each of the descriptors 0, 1 and 2 that is closed, so that no file or
// connection the program opens later takes that number (a picture written to standard output
// would otherwise go into the X connection), and ignores SIGPIPE. Call it first in main.
void PrepareStandardStreams();

// Whether the program was started as a desktop's launcher starts it (a menu, a file manager,
// an autostart entry): no controlling terminal, and neither standard input nor standard error
// a terminal. A program started from a shell has its terminal; a script started from one
// keeps it as the controlling terminal even when it sends standard error into a file.
bool StartedWithoutTerminal();

// Writes Text and a line break on standard error in one write, so that whoever reads the
// stream meanwhile (a script or a test that waits for a message) never sees a part of a line:
// each << on std::cerr is a write of its own. Text may hold more lines.
void WriteErrorLine(std::string_view Text);

}  // namespace snapdeck
