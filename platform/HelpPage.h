#pragma once
// A program's help as data: what it does, its commands, options, exit statuses and examples.
// The text of --help and the manual page are both written from it, so that the two cannot
// disagree. Texts may name terms in braces ("{monitors}"), which the caller's table of terms
// fills in: the help of a running program can speak of the desktop it runs on, the manual of
// every desktop.

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace snapdeck {

// One row of a list: a command, an option, an exit status, a variable of the environment.
struct THelpItem {
  std::string_view Name;      // "screen", "--delay", "0", "SNAPDECK_BACKEND"
  std::string_view Argument;  // "N|NAME|all", "SECONDS"; empty when it takes none
  std::string_view Text;      // one paragraph
};

struct THelpSection {
  std::string_view Title;  // "Commands"; the manual prints it in capitals
  std::vector<THelpItem> Items;
  bool InHelp = true;  // false: in the manual only
};

struct THelpExample {
  std::string_view Text;     // what it does, one paragraph
  std::string_view Command;  // the whole command line
};

struct THelpPage {
  std::string_view Program;                   // "snapdeck"
  std::string_view Summary;                   // the manual's NAME line: "capture the screen ..."
  std::vector<std::string_view> Usage;        // each a way to call it, after the program's name
  std::vector<std::string_view> Description;  // paragraphs
  std::vector<THelpSection> Sections;
  std::vector<THelpExample> Examples;
  std::vector<std::string_view> SeeAlso;  // "snapdeck-convert(1)"
};

// The values of the terms that texts name, as {name}.
using THelpTerms = std::span<const std::pair<std::string_view, std::string_view>>;

// Text with each {name} replaced by its term; throws std::invalid_argument for a name the
// terms lack or a brace left open, so that a page cannot ship with a hole in it.
std::string ExpandHelpTerms(std::string_view Text, THelpTerms Terms);

// The text of --help, lines of at most 79 characters.
std::string FormatHelp(const THelpPage& Page, THelpTerms Terms);

// The manual page in roff (the man macros), section 1. Date is the release's, YYYY-MM-DD.
std::string FormatManual(const THelpPage& Page, THelpTerms Terms, std::string_view Version,
                         std::string_view Date);

// The main of a program that writes a manual page at build time: argv[1] names the file.
int WriteManualMain(int argc, char** argv, const THelpPage& Page, THelpTerms Terms,
                    std::string_view Version, std::string_view Date);

}  // namespace snapdeck
