#pragma once
// Turns a row of the parameter table into a framework parameter.

#include "core/ParamTable.h"
#include "framework/plug/IParam.h"

// Row `index` (0 .. kNumParams - 1): enum rows get their texts, switch rows "off"/"on",
// continuous rows a power curve when the row's shape is above 1; every row the texts hosts
// show (paramValueText) and read back.
void initParamFromDef(IParam& param, int index);
