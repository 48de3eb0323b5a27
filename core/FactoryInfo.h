#pragma once
// Who the module says it is: plug-in configuration names, factory and class information and
// the version resource. The build reads the quoted texts below to write moduleinfo.json and
// the Windows version resource, so keep each on one line in this form. The version is the
// project's (core/Version.h, written by CMake).

#include <cstdint>

#include "core/Version.h"

namespace corvane {

// Four-character codes read as big-endian words.
constexpr uint32_t fourCharCode(const char (&code)[5]) {
  return (static_cast<uint32_t>(static_cast<unsigned char>(code[0])) << 24) |
         (static_cast<uint32_t>(static_cast<unsigned char>(code[1])) << 16) |
         (static_cast<uint32_t>(static_cast<unsigned char>(code[2])) << 8) |
         static_cast<uint32_t>(static_cast<unsigned char>(code[3]));
}

inline constexpr char kPluginName[] = "Corvane";
inline constexpr char kProductName[] = "Corvane";
inline constexpr char kMfrName[] = "Orvenne Audio";
inline constexpr int kVendorVersion =
    (CORVANE_VERSION_MAJOR << 16) | (CORVANE_VERSION_MINOR << 8) | CORVANE_VERSION_PATCH;
inline constexpr uint32_t kUniqueId = fourCharCode("Cvnp");
inline constexpr uint32_t kMfrId = fourCharCode("Cvnm");

// Factory.
inline constexpr char kFactoryVendor[] = "Orvenne Audio";
inline constexpr char kFactoryUrl[] = "https://orvenne.audio";
inline constexpr char kFactoryEmail[] = "";
inline constexpr int32_t kFactoryFlags = 16;  // Unicode

// The one class.
inline constexpr uint32_t kClassIdWords[4] = {0xF2AEE70Du, 0x00DE4F4Eu, kMfrId, kUniqueId};
inline constexpr char kClassIdText[] = "F2AEE70D00DE4F4E43766E6D43766E70";
inline constexpr int32_t kClassCardinality = 0x7FFFFFFF;  // many instances
inline constexpr char kClassCategory[] = "Audio Module Class";
inline constexpr char kClassName[] = "Corvane";
inline constexpr uint32_t kClassFlags = 2;  // simple mode supported
inline constexpr char kClassSubCategories[] = "Fx|Reverb";
inline constexpr char kClassVendor[] = "";
inline constexpr char kClassVersion[] = CORVANE_VERSION_TEXT;
inline constexpr char kSdkVersion[] = "VST 3.8.1";

// The CLAP plug-in id: hosts store it in projects, so it never changes.
inline constexpr char kClapId[] = "audio.orvenne.corvane";

// Module file and its version resource.
inline constexpr char kModuleName[] = "Corvane";
inline constexpr char kModuleVersion[] = CORVANE_VERSION_TEXT;
inline constexpr char kModuleFileDescription[] = "Corvane";
inline constexpr char kModuleCompanyName[] = "CorvaneAudio";
inline constexpr char kModuleLegalCopyright[] = "Copyright (C) 2026 Orvenne Audio";

// LV2: the plug-in and its UI. Hosts key saved sessions by these: never change them.
inline constexpr char kLv2Uri[] = "https://orvenne.audio/plugins/corvane";
inline constexpr char kLv2UiUri[] = "https://orvenne.audio/plugins/corvane#ui";
inline constexpr char kLv2Class[] = "ReverbPlugin";

}  // namespace corvane
