#pragma once
// Turns a row of the parameter table into a framework parameter.

#include "core/ParamTable.h"
#include "framework/plug/IParam.h"

// Enum rows get their texts, switch rows "off"/"on", continuous rows a power curve when the
// row's shape is above 1.
void initParamFromDef(IParam& param, const ParamDef& def);
