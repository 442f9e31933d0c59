// The writers of a program's help: terms filled in, lines wrapped for a terminal, and texts
// that roff would otherwise take for its own requests or escapes.

#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <string>

#include "platform/HelpPage.h"

namespace snapdeck {
namespace {

using TTerm = std::pair<std::string_view, std::string_view>;

THelpPage SmallPage() {
  return {
      .Program = "tool",
      .Summary = "does {what}",
      .Usage = {"", "[OPTIONS] FILE"},
      .Description = {"First paragraph.", ".starts with a dot, 'or a quote, has a \\ and --opt"},
      .Sections = {{"Options",
                    {{"--size", "W|wide", "the size in {unit}"},
                     {"--a-very-long-option-name", "VALUE", "its text"}}},
                   {"Environment", {{"TOOL_HOME", "", "where it lives"}}, false}},
      .Examples = {{"Make one:", "tool --size 3 out-file.png"}},
      .SeeAlso = {"other-tool(1)", "strftime(3)"},
  };
}

constexpr std::array kTerms = {TTerm{"what", "things"}, TTerm{"unit", "pixels"}};

TEST(HelpPage, TermsAreFilledInAndAHoleIsRefused) {
  EXPECT_EQ(ExpandHelpTerms("{what} in {unit}, {what}", kTerms), "things in pixels, things");
  EXPECT_EQ(ExpandHelpTerms("no braces", {}), "no braces");
  EXPECT_THROW(ExpandHelpTerms("a {colour}", kTerms), std::invalid_argument);
  EXPECT_THROW(ExpandHelpTerms("a {what", kTerms), std::invalid_argument);
  EXPECT_THROW(FormatHelp(SmallPage(), {}), std::invalid_argument);
}

TEST(HelpPage, HelpListsItsItemsInOneColumnAndWrapsAt79) {
  const std::string help = FormatHelp(SmallPage(), kTerms);
  EXPECT_EQ(help.substr(0, 42), "Usage: tool\n       tool [OPTIONS] FILE\n\nFi");
  // A label too long for the column puts its text on the next line, in the column.
  EXPECT_NE(help.find("  --size W|wide  the size in pixels\n"), std::string::npos) << help;
  EXPECT_NE(help.find("  --a-very-long-option-name VALUE\n                 its text\n"),
            std::string::npos)
      << help;
  EXPECT_EQ(help.find("TOOL_HOME"), std::string::npos) << "a section for the manual only";
  EXPECT_NE(help.find("Examples:\n  Make one:\n      tool --size 3 out-file.png\n"),
            std::string::npos);

  THelpPage wide = SmallPage();
  const std::string words(38, 'w');
  const std::string text = words + " " + words + " " + words + " " + std::string(90, 'x');
  wide.Description = {text};
  const std::string wrapped = FormatHelp(wide, kTerms);
  EXPECT_NE(
      wrapped.find("\n" + words + " " + words + "\n" + words + "\n" + std::string(90, 'x') + "\n"),
      std::string::npos)
      << "a word longer than a line stands alone on its line";
}

TEST(HelpPage, ManualEscapesWhatRoffWouldRead) {
  const std::string manual = FormatManual(SmallPage(), kTerms, "1.2.3", "2027-01-02");
  EXPECT_EQ(manual.substr(0, manual.find('\n')),
            ".TH TOOL 1 \"2027-01-02\" \"tool 1.2.3\" \"User Commands\"");
  for (const char* expected : {
           ".SH NAME\ntool \\- does things\n",
           // A leading dot or quote would be a request; a backslash an escape; the hyphens of
           // an option are minus signs, a hyphen inside a word stays one.
           "\n\\&.starts with a dot, 'or a quote, has a \\e and \\-\\-opt\n",
           "\\fBtool\\fR [\\fIOPTIONS\\fR] \\fIFILE\\fR\n",
           ".TP\n\\fB\\-\\-size\\fR \\fIW\\fR|\\fBwide\\fR\nthe size in pixels\n",
           ".SH ENVIRONMENT\n.TP\n\\fBTOOL_HOME\\fR\nwhere it lives\n",
           "\\fBtool \\-\\-size 3 out\\-file.png\\fR\n",
           ".SH SEE ALSO\n.BR other\\-tool (1),\n.BR strftime (3)\n",
       }) {
    EXPECT_NE(manual.find(expected), std::string::npos) << expected << "\nin:\n" << manual;
  }
}

}  // namespace
}  // namespace snapdeck
