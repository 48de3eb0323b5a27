/*
 * Sets up one framework parameter from its table row, choosing the initialiser by the row's kind
 * and then giving hosts the same value texts in both directions.
 */
#include "core/ParamBinding.h"

#include "core/ParamText.h"

void initParamFromDef(IParam& param, int index) {
  const ParamDef& def = kParamDefs[index];
  switch (def.kind) {
    case ParamKind::kEnum:
      // The item count comes from the row's range: 0 .. 2 gives 3 items, one for each text set by
      // the loop below.
      param.InitEnum(def.name, static_cast<int>(def.defaultValue),
                     static_cast<int>(def.max - def.min) + 1, def.label);
      // Fixed at the length of kModeTexts, so a second enum row would also get the Mode texts.
      for (int v = 0; v < 3; ++v) param.SetDisplayText(v, kModeTexts[v]);
      break;
    case ParamKind::kSwitch:
      param.InitBool(def.name, def.defaultValue > 0.5, def.label, kSwitchTexts[0], kSwitchTexts[1]);
      break;
    case ParamKind::kContinuous:
      if (def.shape > 1.0)
        param.InitDouble(def.name, def.defaultValue, def.min, def.max, def.step, def.label,
                         IParam::kFlagsNone, "", IParam::ShapePowCurve(def.shape));
      else
        param.InitDouble(def.name, def.defaultValue, def.min, def.max, def.step, def.label,
                         IParam::kFlagsNone, "", IParam::ShapeLinear());
      break;
  }
  // Hosts show the editor's own texts.
  param.SetHostTextFuncs([index](double plain) { return paramValueText(index, plain); },
                         [index](const std::string& text, double& plain) {
                           return paramValueFromText(index, text, plain);
                         });
}
