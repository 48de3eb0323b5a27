// Corvane as a VST 3 module: the factory offers the one Corvane class.
#include <cstring>

#include "core/Corvane.h"
#include "core/FactoryInfo.h"
#include "framework/vst3/Vst3Module.h"

namespace {

std::unique_ptr<IPlug> createCorvane() { return std::make_unique<Corvane>(); }

constexpr bool textIsWords() {
  char text[33] = {};
  const char* hex = "0123456789ABCDEF";
  for (int k = 0; k < 4; ++k)
    for (int i = 0; i < 8; ++i) text[8 * k + i] = hex[(corvane::kClassIdWords[k] >> (28 - 4 * i)) & 0xF];
  for (int i = 0; i < 33; ++i)
    if (text[i] != corvane::kClassIdText[i]) return false;
  return true;
}
// moduleinfo.json is written from the text; the factory uses the words.
static_assert(textIsWords(), "kClassIdText must spell kClassIdWords");

}  // namespace

namespace vst3 {

const ModuleDescription& moduleDescription() {
  using namespace corvane;
  static const ModuleDescription d = {
      kFactoryVendor, kFactoryUrl,        kFactoryEmail,
      kFactoryFlags,  {kClassIdWords[0], kClassIdWords[1], kClassIdWords[2], kClassIdWords[3]},
      kClassCardinality, kClassCategory,  kClassName,
      kClassFlags,    kClassSubCategories, kClassVendor,
      kClassVersion,  kSdkVersion,         createCorvane,
  };
  return d;
}

}  // namespace vst3
