#pragma once
// `snapdeck COMMAND ...`: the command-line captures on the chosen back end, without the main
// window.

namespace snapdeck {

// Whether the program's arguments ask for the command line: anything besides --backend.
bool IsCommandLine(int argc, char** argv);

// Runs the command line argv[1..] and gives the exit status.
int RunCommandLine(int argc, char** argv);

}  // namespace snapdeck
