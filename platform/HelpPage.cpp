// The two writers of a program's help: the plain text of --help, wrapped for a terminal, and
// the manual page in the man macros of roff.

#include "platform/HelpPage.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iostream>
#include <stdexcept>

namespace snapdeck {

namespace {

constexpr std::size_t kHelpWidth = 79;
constexpr std::size_t kWidestLabelColumn = 24;

// Text broken into lines of at most Width characters (a longer word stands alone), the first
// starting at column First (where the caller has already written that much), the others
// indented by Indent.
std::string Wrap(std::string_view text, std::size_t first, std::size_t indent) {
  std::string out;
  std::size_t column = first;
  bool lineStart = true;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    const std::size_t end = std::min(text.find(' ', i), text.size());
    if (i == end) break;
    const std::string_view word = text.substr(i, end - i);
    if (!lineStart && column + 1 + word.size() > kHelpWidth) {
      out += '\n';
      out.append(indent, ' ');
      column = indent;
      lineStart = true;
    }
    if (!lineStart) {
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
    lineStart = false;
    i = end;
  }
  return out + '\n';
}

std::string Label(const THelpItem& item) {
  std::string label(item.Name);
#if defined(__GNUC__) && !defined(__clang__)
  // GCC 12 at -O3 takes the inlined insert of " " + a string for a copy onto itself of
  // some exabytes (its -Wrestrict false positive on operator+ with a temporary string).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
  if (!item.Argument.empty()) label += " " + std::string(item.Argument);
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
  return label;
}

// The column where the texts of the page's lists start: past the longest label, within reason.
std::size_t TextColumn(const THelpPage& page) {
  std::size_t widest = 0;
  for (const THelpSection& section : page.Sections) {
    if (!section.InHelp) continue;
    for (const THelpItem& item : section.Items) {
      const std::size_t width = 2 + Label(item).size() + 2;
      if (width <= kWidestLabelColumn) widest = std::max(widest, width);
    }
  }
  return std::max<std::size_t>(widest, 8);
}

std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

// Text made safe for roff: backslashes written as \e, the hyphens of options (at the start of
// a word or after another hyphen) as minus signs, and a control character at the start of the
// line neutralised. Code writes every hyphen as a minus sign (a command line).
std::string Roff(std::string_view text, bool code = false) {
  std::string out;
  if (!text.empty() && (text.front() == '.' || text.front() == '\'')) out = "\\&";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-' &&
               (code || i == 0 || text[i - 1] == ' ' || text[i - 1] == '-' || text[i - 1] == '(')) {
      out += "\\-";
    } else {
      out += c;
    }
  }
  return out;
}

// An argument with its placeholders (capitals) in italics and its literal words in bold.
std::string RoffArgument(std::string_view text) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto isUpper = [](char c) {
      return std::isupper(static_cast<unsigned char>(c)) != 0 || c == '_';
    };
    const auto isLower = [](char c) {
      return std::islower(static_cast<unsigned char>(c)) != 0 || c == '-';
    };
    std::size_t end = i;
    if (isUpper(text[i])) {
      while (end < text.size() && isUpper(text[end])) ++end;
      out += "\\fI" + Roff(text.substr(i, end - i), true) + "\\fR";
    } else if (isLower(text[i])) {
      while (end < text.size() && isLower(text[end])) ++end;
      out += "\\fB" + Roff(text.substr(i, end - i), true) + "\\fR";
    } else {
      end = i + 1;
      out += Roff(text.substr(i, 1), true);
    }
    i = end;
  }
  return out;
}

}  // namespace

std::string ExpandHelpTerms(std::string_view Text, THelpTerms Terms) {
  std::string out;
  std::size_t i = 0;
  while (i < Text.size()) {
    const std::size_t open = Text.find('{', i);
    if (open == std::string_view::npos) {
      out += Text.substr(i);
      break;
    }
    out += Text.substr(i, open - i);
    const std::size_t close = Text.find('}', open);
    if (close == std::string_view::npos)
      throw std::invalid_argument("a help text leaves a brace open: " + std::string(Text));
    const std::string_view name = Text.substr(open + 1, close - open - 1);
    const auto term = std::find_if(Terms.begin(), Terms.end(),
                                   [name](const auto& entry) { return entry.first == name; });
    if (term == Terms.end())
      throw std::invalid_argument("a help text names the unknown term {" + std::string(name) + "}");
    out += term->second;
    i = close + 1;
  }
  return out;
}

std::string FormatHelp(const THelpPage& Page, THelpTerms Terms) {
  const auto expand = [Terms](std::string_view text) { return ExpandHelpTerms(text, Terms); };
  std::string out;
  const std::string program(Page.Program);
  for (std::size_t i = 0; i < Page.Usage.size(); ++i) {
    const std::string lead = i == 0 ? "Usage: " : "       ";
    const std::string usage = expand(Page.Usage[i]);
    out += lead + program + (usage.empty() ? "" : " " + usage) + '\n';
  }
  for (const std::string_view paragraph : Page.Description)
    out += '\n' + Wrap(expand(paragraph), 0, 0);

  const std::size_t column = TextColumn(Page);
  for (const THelpSection& section : Page.Sections) {
    if (!section.InHelp) continue;
    out += '\n' + std::string(section.Title) + ":\n";
    for (const THelpItem& item : section.Items) {
      std::string line = "  " + expand(Label(item));
      if (line.size() + 2 > column) {
        line += '\n';
        line.append(column, ' ');
      } else {
        line.append(column - line.size(), ' ');
      }
      out += line + Wrap(expand(item.Text), column, column);
    }
  }
  if (!Page.Examples.empty()) {
    out += "\nExamples:\n";
    for (const THelpExample& example : Page.Examples) {
      out += "  " + Wrap(expand(example.Text), 2, 2);
      out += "      " + expand(example.Command) + '\n';
    }
  }
  return out;
}

std::string FormatManual(const THelpPage& Page, THelpTerms Terms, std::string_view Version,
                         std::string_view Date) {
  const auto text = [Terms](std::string_view raw) { return Roff(ExpandHelpTerms(raw, Terms)); };
  const std::string program(Page.Program);
  std::string out = ".TH " + Upper(Page.Program) + " 1 \"" + std::string(Date) + "\" \"" + program +
                    " " + std::string(Version) + "\" \"User Commands\"\n";
  out += ".SH NAME\n" + Roff(program, true) + " \\- " + text(Page.Summary) + '\n';

  out += ".SH SYNOPSIS\n";
  for (std::size_t i = 0; i < Page.Usage.size(); ++i) {
    if (i > 0) out += ".br\n";
    const std::string usage = ExpandHelpTerms(Page.Usage[i], Terms);
    out += "\\fB" + Roff(program, true) + "\\fR";
    if (!usage.empty()) out += " " + RoffArgument(usage);
    out += '\n';
  }

  out += ".SH DESCRIPTION\n";
  for (std::size_t i = 0; i < Page.Description.size(); ++i) {
    if (i > 0) out += ".PP\n";
    out += text(Page.Description[i]) + '\n';
  }

  for (const THelpSection& section : Page.Sections) {
    out += ".SH " + Upper(section.Title) + '\n';
    for (const THelpItem& item : section.Items) {
      out += ".TP\n\\fB" + Roff(ExpandHelpTerms(item.Name, Terms), true) + "\\fR";
#if defined(__GNUC__) && !defined(__clang__)
      // The same -Wrestrict false positive of GCC 12 on " " + a temporary string.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
      if (!item.Argument.empty()) out += " " + RoffArgument(ExpandHelpTerms(item.Argument, Terms));
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
      out += '\n' + text(item.Text) + '\n';
    }
  }

  if (!Page.Examples.empty()) {
    out += ".SH EXAMPLES\n";
    for (const THelpExample& example : Page.Examples) {
      out += ".PP\n" + text(example.Text) + "\n.PP\n.RS 4\n.nf\n";
      out += "\\fB" + Roff(ExpandHelpTerms(example.Command, Terms), true) + "\\fR\n.fi\n.RE\n";
    }
  }

  if (!Page.SeeAlso.empty()) {
    out += ".SH SEE ALSO\n";
    for (std::size_t i = 0; i < Page.SeeAlso.size(); ++i) {
      const std::string_view reference = Page.SeeAlso[i];
      const std::size_t paren = std::min(reference.find('('), reference.size());
      out += ".BR " + Roff(reference.substr(0, paren), true) + " " +
             std::string(reference.substr(paren)) + (i + 1 < Page.SeeAlso.size() ? "," : "") + '\n';
    }
  }
  return out;
}

int WriteManualMain(int argc, char** argv, const THelpPage& Page, THelpTerms Terms,
                    std::string_view Version, std::string_view Date) {
  if (argc != 2) {
    std::cerr << "usage: " << argv[0] << " OUTPUT\n";
    return 1;
  }
  std::ofstream out(argv[1], std::ios::binary);
  out << FormatManual(Page, Terms, Version, Date);
  out.close();
  if (out) return 0;
  std::cerr << argv[0] << ": cannot write " << argv[1] << '\n';
  return 1;
}

}  // namespace snapdeck
