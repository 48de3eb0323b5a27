#include "presets/PresetFile.h"

#include <nlohmann/json.hpp>

#include "presets/PresetName.h"

using nlohmann::json;

bool FormatPresetFile(const std::string& name, const ParamSnapshot& values, std::string& text) {
  try {
    json params = json::array();
    for (int i = 0; i < kNumParams; ++i) {
      const double v = (i == kFreeze || i == kFlare) ? 0.0 : values[i];
      params.push_back(v);  // always number_float: whole values keep their ".0"
    }
    json doc = json::object();
    doc["product"] = kPresetProduct;
    doc["version"] = kPresetFileVersion;
    doc["name"] = name;
    doc["parameters"] = std::move(params);
    std::string out = doc.dump(2, ' ', false, json::error_handler_t::strict);
    out += '\n';
    text = std::move(out);
    return true;
  } catch (...) {
    // Badly formed UTF-8 in the name (strict handler), or no memory.
    return false;
  }
}

bool ParsePresetFile(std::string_view bytes, ParamSnapshot& values, std::string& name) {
  try {
    const json doc = json::parse(bytes.begin(), bytes.end(), nullptr, /*allow_exceptions=*/true,
                                 /*ignore_comments=*/false);
    // at() throws on a missing key and on a document that is not an object.
    if (!(doc.at("product") == kPresetProduct)) return false;
    if (!(doc.at("version") == kPresetFileVersion)) return false;

    const json& params = doc.at("parameters");
    if (!params.is_array()) return false;
    if (params.size() < kMinPresetParams || params.size() > static_cast<std::size_t>(kNumParams))
      return false;
    ParamSnapshot parsed = defaultSnapshot();
    for (std::size_t i = 0; i < params.size(); ++i) {
      if (!params[i].is_number()) return false;
      parsed[i] = params[i].get<double>();
    }

    const json& storedName = doc.at("name");
    if (!storedName.is_string()) return false;
    const std::string& parsedName = storedName.get_ref<const std::string&>();
    if (!IsValidPresetName(parsedName)) return false;

    for (int i = 0; i < kNumParams; ++i)
      if (!isValidParamValue(i, parsed[i])) return false;

    values = parsed;
    name = parsedName;
    return true;
  } catch (...) {
    // Syntax errors, missing keys and wrong types from the JSON library; no memory.
    return false;
  }
}
