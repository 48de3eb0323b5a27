#pragma once
// The preset file format: one JSON object {"name", "parameters", "product", "version"},
// keys in byte order, indent 2, raw UTF-8, one line feed at the end. Pure text in, text
// out; the file system is the store's business.

#include <cstddef>
#include <string>
#include <string_view>

#include "core/ParamTable.h"

inline constexpr std::size_t kMaxPresetFileBytes = 65536;  // larger files are not read
inline constexpr std::size_t kMinPresetParams = 14;        // kMode .. kFreeze
inline constexpr int kPresetFileVersion = 1;
inline constexpr const char* kPresetProduct = "Corvane";

// The complete file text for `name` and `values`, with Freeze and Flare written as 0 (a
// preset stores settings, never a held tail or a running swell). False, with `text`
// untouched, when the name is not well-formed UTF-8. Never throws.
bool FormatPresetFile(const std::string& name, const ParamSnapshot& values, std::string& text);

// Reads a whole file's bytes (a leading UTF-8 byte-order mark is skipped). True when they
// hold a supported preset whose name passes the name rule as stored and whose 24 values,
// with defaults for the ones a short array leaves out, all pass the parameter table;
// only then are `values` and `name` written. Never throws.
bool ParsePresetFile(std::string_view bytes, ParamSnapshot& values, std::string& name);
