/*
 * Turns script text into a list of commands, line by line, and stops at the first line that does
 * not parse. A line is cut into its command word and the rest; the word's row in kForms gives the
 * operation and tells whether numbers or text must follow. Ranges and key names are checked here,
 * before anything is played. Commands are appended to the caller's list, so those ahead of a bad
 * line are still in it after a failure.
 */
#include "tools/host/editor/Script.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

namespace host::editor {

namespace {

struct CommandForm {
  const char* word;
  Op op;
  int numbers;  // numeric arguments, or -1 for a text argument
};

// A new command needs a row here. A row with -1 takes exactly one word, unless parseScript treats
// its operation apart as it does Type and ExpectParam.
constexpr CommandForm kForms[] = {
    {"click", Op::Click, 2},         {"rclick", Op::RightClick, 2},
    {"dblclick", Op::DoubleClick, 2}, {"drag", Op::Drag, 4},
    {"wheel", Op::Wheel, 3},         {"hover", Op::Hover, 2},         {"type", Op::Type, -1},
    {"key", Op::Key, -1},            {"wait", Op::Wait, 1},
    {"shot", Op::Shot, -1},          {"expect-size", Op::ExpectSize, 2},
    {"expect-param", Op::ExpectParam, -1}, {"expect-gesture", Op::ExpectGesture, -1},
    {"expect-key-to-host", Op::ExpectKeyToHost, -1}, {"measure", Op::Measure, 1},
    {"expect-idle", Op::ExpectIdle, 1},
    {"scale", Op::Scale, 1},         {"close", Op::Close, 0},
    {"reopen", Op::Reopen, 0},
};

// Words of the line; a double-quoted run is one word without its quotes.
bool splitWords(const std::string& s, std::vector<std::string>& words) {
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    if (i >= s.size()) break;
    std::string w;
    // A quote counts only at the start of a word: a"b c" splits into a"b and c". The closing quote
    // ends the word even with no blank after it, so "a"b gives a and b.
    if (s[i] == '"') {
      const size_t end = s.find('"', i + 1);
      if (end == std::string::npos) return false;
      w = s.substr(i + 1, end - i - 1);
      i = end + 1;
    } else {
      while (i < s.size() && s[i] != ' ' && s[i] != '\t') w += s[i++];
    }
    words.push_back(w);
  }
  return true;
}

bool toNumber(const std::string& w, double& v) {
  // strtod reads nothing from an empty word and leaves end on its terminator, so the test below
  // would take it for 0.
  if (w.empty()) return false;
  char* end = nullptr;
  v = std::strtod(w.c_str(), &end);
  // The whole word must be used up, so 12px fails; so do inf, nan and a number too large for a
  // double, such as 1e999.
  return end && *end == 0 && std::isfinite(v);
}

// Joins the words from `from` up to but not including `to` with single blanks, so wider gaps
// between unquoted words shrink to one.
std::string joined(const std::vector<std::string>& w, size_t from, size_t to) {
  std::string s;
  for (size_t i = from; i < to; ++i) s += (i > from ? " " : "") + w[i];
  return s;
}

}  // namespace

bool isScriptKey(const std::string& name) {
  return name == "Enter" || name == "Escape" || name == "Tab";
}

bool parseScript(const std::string& source, std::vector<Command>& out, std::string& error) {
  std::istringstream in(source);
  std::string raw;
  int lineNo = 0;
  // Returns false so that a caller can report and leave in one statement; the message carries the
  // current lineNo.
  auto fail = [&](const std::string& why) {
    error = "line " + std::to_string(lineNo) + ": " + why;
    return false;
  };
  while (std::getline(in, raw)) {
    ++lineNo;
    // getline cuts at the newline only; the carriage return of a Windows line ending would
    // otherwise stick to the last word.
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    const size_t first = raw.find_first_not_of(" \t");
    if (first == std::string::npos || raw[first] == '#') continue;
    const std::string line = raw.substr(first);
    const size_t wordEnd = line.find_first_of(" \t");
    const std::string word = line.substr(0, wordEnd);
    const std::string rest =
        wordEnd == std::string::npos ? "" : line.substr(line.find_first_not_of(" \t", wordEnd));
    const CommandForm* form = nullptr;
    for (const CommandForm& f : kForms)
      if (word == f.word) form = &f;
    if (!form) return fail("unknown command '" + word + "'");

    Command c;
    c.op = form->op;
    c.line = lineNo;
    // Taken before splitWords, so quotes are typed as they stand and an unpaired one is no error.
    if (c.op == Op::Type) {
      // The rest of the line as it stands, spaces included.
      if (rest.empty()) return fail("type needs text");
      c.text = rest;
      out.push_back(c);
      continue;
    }
    std::vector<std::string> w;
    if (!splitWords(rest, w)) return fail("unterminated quote");
    if (form->numbers >= 0) {
      const size_t want = static_cast<size_t>(form->numbers);
      // Only a drag may have one word more: "drag 10 10 50 10 shift" has five words where four are
      // wanted, and the loop below reads just the first four.
      const bool shiftOk = c.op == Op::Drag && w.size() == want + 1 && w.back() == "shift";
      if (w.size() != want && !shiftOk)
        return fail(word + " needs " + std::to_string(want) + " numbers");
      c.shift = shiftOk;
      for (size_t i = 0; i < want; ++i) {
        double v = 0.0;
        if (!toNumber(w[i], v)) return fail("'" + w[i] + "' is not a number");
        c.num.push_back(v);
      }
      // num[0] exists here, since each of these operations has one number in kForms.
      if ((c.op == Op::Wait || c.op == Op::Measure || c.op == Op::ExpectIdle) && c.num[0] < 0)
        return fail("a negative time");
      if (c.op == Op::ExpectSize && (c.num[0] <= 0 || c.num[1] <= 0))
        return fail("a size must be positive");
      if (c.op == Op::Scale && !(c.num[0] > 0)) return fail("a scale must be positive");
      if (c.op == Op::Wheel && c.num[2] != std::floor(c.num[2]))
        return fail("wheel steps must be whole");
    } else if (c.op == Op::ExpectParam) {
      if (w.size() < 2) return fail("expect-param needs a name and a value");
      // "expect-param Filter Cutoff 0.5" gives the text "Filter Cutoff" and the value "0.5". The
      // value stays a string and is not checked as a number.
      c.text = joined(w, 0, w.size() - 1);
      c.value = w.back();
    } else {
      // A name with blanks has to be quoted here, unlike in expect-param, where the words are
      // joined.
      if (w.size() != 1) return fail(word + " needs one word");
      c.text = w[0];
      if ((c.op == Op::Key || c.op == Op::ExpectKeyToHost) && !isScriptKey(c.text))
        return fail("unknown key '" + c.text + "' (Enter, Escape or Tab)");
      if (c.op == Op::Shot && c.text.find('/') != std::string::npos)
        return fail("a shot name is a file name, not a path");
    }
    out.push_back(c);
  }
  return true;
}

}  // namespace host::editor
