#pragma once
// VST 3 basics: scalar types, result codes, 16-byte identifiers and FUnknown.
// Written from the published binary interface; every interface below is a class of pure
// virtual methods only (no data, no destructor, no overloads) so its vtable matches the host's
// on both the Itanium (Linux, mingw) and the Microsoft C++ ABI.

#include <cstddef>
#include <cstdint>
#include <cstring>

#pragma pack(push, 16)

namespace vst3 {

using int8 = char;
using uint8 = uint8_t;
using int16 = int16_t;
using uint16 = uint16_t;
using int32 = int32_t;
using uint32 = uint32_t;
using int64 = int64_t;
using uint64 = uint64_t;
using TSize = int64;
using tresult = int32;
using TBool = uint8;
using char8 = char;
using char16 = char16_t;  // UTF-16 code unit; never wchar_t (4 bytes on Linux)
using TChar = char16;
using FIDString = const char8*;
using TUID = char[16];
using String128 = TChar[128];
using UCoord = int32;

// Results. Windows builds use COM HRESULTs, other platforms small integers; success (0) and
// kResultFalse (1) are the same everywhere.
inline constexpr tresult kResultOk = 0;
inline constexpr tresult kResultTrue = kResultOk;
inline constexpr tresult kResultFalse = 1;
#if defined(_WIN32)
inline constexpr tresult kNoInterface = static_cast<tresult>(0x80004002u);
inline constexpr tresult kInvalidArgument = static_cast<tresult>(0x80070057u);
inline constexpr tresult kNotImplemented = static_cast<tresult>(0x80004001u);
inline constexpr tresult kInternalError = static_cast<tresult>(0x80004005u);
inline constexpr tresult kNotInitialized = static_cast<tresult>(0x8000FFFFu);
inline constexpr tresult kOutOfMemory = static_cast<tresult>(0x8007000Eu);
#else
inline constexpr tresult kNoInterface = -1;
inline constexpr tresult kInvalidArgument = 2;
inline constexpr tresult kNotImplemented = 3;
inline constexpr tresult kInternalError = 4;
inline constexpr tresult kNotInitialized = 5;
inline constexpr tresult kOutOfMemory = 6;
#endif

// A 16-byte identifier (interface or class ID) built from its four 32-bit words. Windows lays
// it out as a GUID (first word and the two halves of the second little-endian); elsewhere
// every word is stored big-endian. The 32-digit text form is the same on both.
struct Uid {
  char bytes[16];

  static constexpr Uid fromWords(uint32 w1, uint32 w2, uint32 w3, uint32 w4) {
    Uid u{};
#if defined(_WIN32)
    const uint8 head[8] = {uint8(w1), uint8(w1 >> 8), uint8(w1 >> 16), uint8(w1 >> 24),
                           uint8(w2 >> 16), uint8(w2 >> 24), uint8(w2), uint8(w2 >> 8)};
#else
    const uint8 head[8] = {uint8(w1 >> 24), uint8(w1 >> 16), uint8(w1 >> 8), uint8(w1),
                           uint8(w2 >> 24), uint8(w2 >> 16), uint8(w2 >> 8), uint8(w2)};
#endif
    for (int i = 0; i < 8; ++i) u.bytes[i] = static_cast<char>(head[i]);
    const uint32 tail[2] = {w3, w4};
    for (int w = 0; w < 2; ++w)
      for (int i = 0; i < 4; ++i)
        u.bytes[8 + 4 * w + i] = static_cast<char>(uint8(tail[w] >> (24 - 8 * i)));
    return u;
  }

  // The four words back, whatever the platform layout.
  constexpr void toWords(uint32 w[4]) const {
    auto b = [this](int i) { return static_cast<uint32>(static_cast<uint8>(bytes[i])); };
#if defined(_WIN32)
    w[0] = b(0) | b(1) << 8 | b(2) << 16 | b(3) << 24;
    w[1] = b(4) << 16 | b(5) << 24 | b(6) | b(7) << 8;
#else
    w[0] = b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
    w[1] = b(4) << 24 | b(5) << 16 | b(6) << 8 | b(7);
#endif
    w[2] = b(8) << 24 | b(9) << 16 | b(10) << 8 | b(11);
    w[3] = b(12) << 24 | b(13) << 16 | b(14) << 8 | b(15);
  }

  // 32 upper-case hex digits plus the terminator.
  void toText(char out[33]) const {
    uint32 w[4];
    toWords(w);
    static const char* hex = "0123456789ABCDEF";
    for (int k = 0; k < 4; ++k)
      for (int i = 0; i < 8; ++i) out[8 * k + i] = hex[(w[k] >> (28 - 4 * i)) & 0xF];
    out[32] = 0;
  }

  bool matches(const char* other) const { return other && std::memcmp(bytes, other, 16) == 0; }
};

// The root of every interface. Any thread.
class FUnknown {
 public:
  static constexpr Uid iid = Uid::fromWords(0x00000000, 0x00000000, 0xC0000000, 0x00000046);
  // Adds a reference and writes the sub-object for the IID, or writes null and answers
  // kNoInterface.
  virtual tresult queryInterface(const TUID queried, void** obj) = 0;
  // Return the new count; release destroys the object at zero. Atomic, never blocking.
  virtual uint32 addRef() = 0;
  virtual uint32 release() = 0;
};

}  // namespace vst3

#pragma pack(pop)
