#pragma once
// The editor script: one command per line, coordinates in layout units.
//
//   click X Y | rclick X Y | dblclick X Y | drag X1 Y1 X2 Y2 [shift] | wheel X Y D | hover X Y
//   type TEXT | key Enter|Escape|Tab | wait MS | shot NAME | expect-size W H
//   expect-param NAME VALUE | expect-gesture NAME | expect-key-to-host Enter|Escape|Tab
//   measure MS | expect-idle MS | scale S | close | reopen
//
// A drag's end point is converted to pixels at the scale the drag starts at.
// measure reports what the editor drew and the UI thread's processor time over MS;
// expect-idle fails when the editor drew anything over MS.
//
// Blank lines and lines starting with '#' are skipped. NAME and VALUE may be put in double
// quotes to hold spaces; without quotes the last word of expect-param is the value.

#include <string>
#include <vector>

namespace host::editor {

enum class Op {
  Click, RightClick, DoubleClick, Drag, Wheel, Hover, Type, Key, Wait, Shot, ExpectSize, ExpectParam,
  ExpectGesture, ExpectKeyToHost, Measure, ExpectIdle, Scale, Close, Reopen
};

struct Command {
  Op op;
  int line = 0;              // in the script file, from 1
  std::vector<double> num;   // coordinates, sizes, times, the scale
  std::string text;          // text to type, key, shot or parameter name
  std::string value;         // expect-param's value
  bool shift = false;        // drag with Shift held
};

// False with a message naming the line for anything that is not a valid command.
bool parseScript(const std::string& source, std::vector<Command>& out, std::string& error);

// Keys the script can press.
bool isScriptKey(const std::string& name);

}  // namespace host::editor
