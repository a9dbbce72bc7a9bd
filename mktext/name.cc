/*
 * Decides whether a name is legal on the calculator, and derives a legally spelled one from a file
 * path. Both problem functions run the same spelling check first and look at the reserved names
 * only when it passes; their answer is a message, empty for a good name. NameFromPath settles the
 * spelling alone, so its result can still be reserved or already in use, and UniqueName has to
 * follow it. Nothing here keeps state between calls.
 */
#include "mktext/name.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "mktext/text.h"
#include "mktext/transliteration.h"
#include "platform/names.h"

namespace mktext {
namespace {

// The calculator's system variables that fit the allowed spelling: its window, zoom, table,
// statistics and solver settings. Store to one of them and the calculator refuses, or worse,
// changes a setting.
constexpr std::string_view kReservedNames[] = {
    "xmin",    "xmax",   "xscl",   "ymin",     "ymax",     "yscl",     "xres",     "xgrid",
    "ygrid",   "zmin",   "zmax",   "zscl",     "xfact",    "yfact",    "zfact",    "tmin",
    "tmax",    "tstep",  "t0",     "tplot",    "ncurves",  "ncontour", "diftol",   "dtime",
    "estep",   "fldpic", "fldres", "nmin",     "nmax",     "plotstrt", "plotstep", "sysmath",
    "xc",      "yc",     "zc",     "tc",       "rc",       "nc",       "zxmin",    "zxmax",
    "zxscl",   "zxgrid", "zymin",  "zymax",    "zyscl",    "zygrid",   "zxres",    "ztmin",
    "ztmax",   "ztstep", "zt0de",  "ztmaxde",  "ztstepde", "ztplotde", "zzmin",    "zzmax",
    "zzscl",   "znmin",  "znmax",  "zpltstrt", "zpltstep", "sx",       "sy",       "nstat",
    "minx",    "maxx",   "miny",   "maxy",     "corr",     "medstat",  "medx1",    "medx2",
    "medx3",   "medy1",  "medy2",  "medy3",    "q1",       "q3",       "regeq",    "regcoef",
    "sysdata", "seed1",  "seed2",  "tblstart", "tblinput", "main",     "ok",       "errornum",
    "eqn",     "exp",
};

// The numbered families: y1 to y99 (functions), r1 to r99 (polar), xt1/yt1 to xt99/yt99
// (parametric), z1 to z99 (3D), u1 to u99 (sequences), yi1 to yi99 (initial values), c1 to
// c99 (the data editor's columns).
constexpr std::array<std::string_view, 8> kNumberedFamilies = {"y", "r", "xt", "yt",
                                                               "z", "u", "yi", "c"};

// A leading zero is refused, so "y10" counts as reserved while "y0", "y05" and "y100" do not.
bool IsNumber1To99(std::string_view digits) {
  if (digits.empty() || digits.size() > 2 || digits[0] == '0') return false;
  return std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string Quoted(std::string_view name) {
  std::string quoted(1, '"');
  quoted.append(name);
  quoted.push_back('"');
  return quoted;
}

// The spelling rules that variables and folders share.
std::string SpellingProblem(std::string_view name, std::string_view what) {
  // The empty case goes first because name[0] is read further down.
  if (name.empty()) return "a " + std::string(what) + " name cannot be empty";
  for (char c : name) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_') continue;
    // A byte of a multi-byte UTF-8 character fails this range whether char is signed or not, so
    // the message never quotes a fragment of one.
    const bool printable = c > ' ' && c < 0x7F;
    const std::string shown = c == ' '    ? "a blank"
                              : printable ? std::string{'\'', c, '\''}
                                          : "another character";
    return Quoted(name) + " holds " + shown +
           ": a calculator name has only the letters a to z, the digits and _";
  }
  // Only a digit or '_' can be refused here: the loop has already returned for anything else
  // outside a to z.
  if (name[0] < 'a' || name[0] > 'z') {
    return Quoted(name) + " does not start with a letter, as a calculator name must";
  }
  if (name.size() > kMaxNameLength) {
    return Quoted(name) + " has " + std::to_string(name.size()) +
           " characters, more than the 8 of a calculator name";
  }
  return "";
}

}  // namespace

bool IsReservedName(std::string_view name) {
  if (std::find(std::begin(kReservedNames), std::end(kReservedNames), name) !=
      std::end(kReservedNames)) {
    return true;
  }
  return std::any_of(
      kNumberedFamilies.begin(), kNumberedFamilies.end(), [name](std::string_view family) {
        // Families that share a first letter do not clash: for "yt5", "y" leaves "t5", which is no
        // number, and "yt" then leaves "5", which is.
        return name.size() > family.size() && name.substr(0, family.size()) == family &&
               IsNumber1To99(name.substr(family.size()));
      });
}

std::string VariableNameProblem(std::string_view name) {
  std::string problem = SpellingProblem(name, "variable");
  if (problem.empty() && IsReservedName(name)) {
    problem = Quoted(name) + " is a name the calculator keeps for itself";
  }
  return problem;
}

std::string FolderNameProblem(std::string_view name) {
  // "main" is also in kReservedNames, so without this early return the default folder would be
  // refused.
  if (name == kDefaultFolder) return "";
  std::string problem = SpellingProblem(name, "folder");
  if (problem.empty() && IsReservedName(name)) {
    problem = Quoted(name) + " is a name the calculator keeps for itself";
  }
  return problem;
}

std::string NameFromPath(std::string_view path) {
  std::string_view leaf = platform::LastComponent(path);
  const std::size_t dot = leaf.rfind('.');
  // A dot in first place does not start an extension: ".txt" stays whole and ends as "t_txt".
  if (dot != std::string_view::npos && dot > 0) leaf = leaf.substr(0, dot);
  std::string lower(leaf);
  for (char& c : lower) c = platform::LowerAscii(c);
  if (SpellingProblem(lower, "variable").empty()) return lower;

  std::string name;
  bool other = false;  // in a run of other characters
  auto add = [&name, &other](char c) {
    c = platform::LowerAscii(c);
    // A real '_' is kept and ends the run, so "a -b" gives "a_b" but "a _b" gives "a__b".
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_') {
      name.push_back(c);
      other = false;
    } else if (!other) {
      name.push_back('_');
      other = true;
    }
  };
  for (std::size_t i = 0; i < leaf.size();) {
    std::uint32_t c = 0;
    const std::size_t length = DecodeUtf8(leaf.substr(i), &c);
    if (length == 0) {  // not UTF-8: a byte of another character set
      add('?');
      // Moving on by a single byte lets decoding resume at the next character; the '?' merely
      // stands for something not allowed and comes out as '_'.
      ++i;
      continue;
    }
    i += length;
    const char* ascii = c < 0x80 ? nullptr : AsciiForm(c);
    if (c < 0x80) {
      add(static_cast<char>(c));
    } else if (ascii != nullptr) {
      for (const char* a = ascii; *a != '\0'; ++a) add(*a);
    } else {
      add('?');
    }
  }
  // The 't' goes in before the cut, so the limit still holds: "2024report" becomes "t2024report",
  // then "t2024rep". An empty name becomes "t".
  if (name.empty() || name[0] < 'a' || name[0] > 'z') name.insert(0, 1, 't');
  // The minimum matters because resize would pad a shorter name with null characters. Cutting by
  // bytes splits no character, as only ASCII is left.
  name.resize(std::min(name.size(), kMaxNameLength));
  return name;
}

}  // namespace mktext
