#pragma once
// The texts a parameter's value is shown in, with their units, and the way back: one source
// for the editor's value texts and for the texts hosts show in their own controls and
// automation lanes. No framework.

#include <string>
#include <string_view>

#include "core/ParamTable.h"

// The value text of parameter `index` at a plain value (taken to the row's range and step
// first): "13 ms", "2.50 s", "-4.5 dB", "1.20 kHz", "3.00x", "40 %"; the item's name for Mode,
// Freeze and Flare. "" for an index outside the table.
std::string paramValueText(int index, double plain);

// Reads a value typed or handed back by a host: a number, optionally followed by a unit of
// the row's kind ("ms" or "s" for times, "Hz" or "kHz", "dB", "%", "x"), a comma accepted as
// the decimal point; or an item's name. The result is constrained to the row. False, with
// `plain` untouched, for anything else ("2.5 Hz" for a time, "5 apples", "").
bool paramValueFromText(int index, std::string_view text, double& plain);
