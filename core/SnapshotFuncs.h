#pragma once
// The two callables the plug-in hands the preset browser: read the current sound, recall one.

#include <functional>
#include <string>

#include "core/ParamTable.h"

using GetSnapshotFunc = std::function<ParamSnapshot()>;
using ApplySnapshotFunc = std::function<void(const ParamSnapshot&, const std::string&)>;
