#pragma once
// What every program of the project does first: standard input, output and error are open
// (on /dev/null where the caller closed one), and a write to a closed pipe fails with EPIPE
// instead of ending the program by SIGPIPE without a word; and whether anyone reads what the
// program writes on a terminal.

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

}  // namespace snapdeck
