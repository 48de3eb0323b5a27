// Factory, class information, interfaces of an instance and the parameter list.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/ParamTable.h"
#include "core/Version.h"
#include "tools/host/Checks.h"
#include "tools/host/Text.h"

namespace host {

namespace {

// The class the module must offer: words F2AEE70D 00DE4F4E 'Cvnm' 'Cvnp'.
constexpr char kClassIdText[] = "F2AEE70D00DE4F4E43766E6D43766E70";
// These texts are compared for exact equality with what the module reports, so renaming anything
// in the plug-in means changing it here as well.
constexpr char kVendor[] = "Orvenne Audio";
constexpr char kCategory[] = "Audio Module Class";
constexpr char kSubCategories[] = "Fx|Reverb";
constexpr char kClassName[] = "Corvane";
constexpr char kVersion[] = CORVANE_VERSION_TEXT;  // the project's
constexpr char kSdkVersion[] = "VST 3.8.1";
// The class flags must equal this value, so an additional flag fails the check just as a missing
// one does.
constexpr uint32 kSimpleModeSupported = 2;

// Reads exactly 16 bytes and needs no terminator. The buffer holds 32 hex digits and the closing
// zero, the same form as kClassIdText, so the two can be compared as strings.
std::string idText(const char* bytes) {
  Uid u{};
  std::memcpy(u.bytes, bytes, 16);
  char text[33];
  u.toText(text);
  return text;
}

// Joins the names of the set bits, as in "automate|list". Bits without a name here are dropped, so
// a word holding only such bits also reads "none".
std::string flagNames(int32 f) {
  std::string s;
  auto add = [&](int32 bit, const char* name) {
    if (f & bit) s += std::string(s.empty() ? "" : "|") + name;
  };
  add(kCanAutomate, "automate");
  add(kIsReadOnly, "read-only");
  add(kIsWrapAround, "wrap");
  add(kIsList, "list");
  add(kIsHidden, "hidden");
  add(kIsProgramChange, "program-change");
  add(kIsBypass, "bypass");
  return s.empty() ? "none" : s;
}

// On success the caller owns one reference and must release it. Any result other than kResultOk
// gives null, whatever was written to the pointer; r passes the code on to callers that need to
// tell one refusal from another. The cast is valid only if iid names T or an interface that begins
// with T, which is why FUnknown can stand for any of them.
template <typename T>
T* query(FUnknown* obj, const Uid& iid, tresult* r = nullptr) {
  void* p = nullptr;
  const tresult res = obj->queryInterface(iid.bytes, &p);
  if (r) *r = res;
  return res == kResultOk ? static_cast<T*>(p) : nullptr;
}

// Normalised default of a table row: the inverse of its curve.
double normalisedDefault(const ParamDef& d) {
  // The range is scaled to 0..1 first and the curve undone after. With a range of 0.2 to 30 and a
  // shape of 3, a value of 3.925 gives 3.725 / 29.8 = 0.125, whose cube root is 0.5. A shape of 1
  // or less counts as linear.
  const double x = (d.defaultValue - d.min) / (d.max - d.min);
  return d.shape > 1.0 ? std::pow(x, 1.0 / d.shape) : x;
}

// A step count is one less than the number of values: a range of 0 to 2 with a step of 1 gives 2
// steps for three choices. Rounding absorbs a quotient that lands just beside the whole number.
// Continuous parameters report 0.
int expectedSteps(const ParamDef& d) {
  return d.kind == ParamKind::kContinuous ? 0 : static_cast<int>(std::lround((d.max - d.min) / d.step));
}

}  // namespace

// Only prints and records no check. Whatever the module doesn't answer is left out or noted, so a
// partly working module still gets a listing.
void listModule(Context& c) {
  IPluginFactory* f = c.factory;
  PFactoryInfo fi{};
  if (f->getFactoryInfo(&fi) == kResultOk)
    std::printf("factory: vendor \"%s\" url \"%s\" email \"%s\" flags %s\n",
                field(fi.vendor, 64).c_str(), field(fi.url, 256).c_str(),
                field(fi.email, 128).c_str(), hex(static_cast<uint32>(fi.flags)).c_str());
  // May be null for a module with only the first factory interface; the loop then prints just the
  // basic class line.
  IPluginFactory2* f2 = query<IPluginFactory2>(f, IPluginFactory2::iid);
  const int32 n = f->countClasses();
  for (int32 i = 0; i < n; ++i) {
    PClassInfo ci{};
    if (f->getClassInfo(i, &ci) != kResultOk) continue;
    std::printf("class %d: \"%s\" category \"%s\" id %s cardinality %s\n", i,
                field(ci.name, 64).c_str(), field(ci.category, 32).c_str(), idText(ci.cid).c_str(),
                hex(static_cast<uint32>(ci.cardinality)).c_str());
    PClassInfo2 c2{};
    if (f2 && f2->getClassInfo2(i, &c2) == kResultOk)
      std::printf("  sub-categories \"%s\" vendor \"%s\" version \"%s\" sdk \"%s\" flags %u\n",
                  field(c2.subCategories, 128).c_str(), field(c2.vendor, 64).c_str(),
                  field(c2.version, 64).c_str(), field(c2.sdkVersion, 64).c_str(), c2.classFlags);
  }
  if (f2) f2->release();

  // The parameters belong to a controller and not to the factory, so listing them takes a live
  // instance.
  Instance in;
  if (!in.create(f, c.cid, &c.hostApp)) {
    std::printf("parameters: no instance (%s)\n", in.error().c_str());
    return;
  }
  const int32 count = in.controller->getParameterCount();
  std::printf("parameters: %d\n", count);
  for (int32 i = 0; i < count; ++i) {
    ParameterInfo p{};
    if (in.controller->getParameterInfo(i, p) != kResultOk) {
      std::printf("  %2d: no info\n", i);
      continue;
    }
    // Zeroed first, so a controller that doesn't answer shows as an empty text rather than stray
    // characters.
    String128 text{};
    in.controller->getParamStringByValue(p.id, p.defaultNormalizedValue, text);
    std::printf("  %2d: id %u \"%s\" unit \"%s\" steps %d default %s (\"%s\") flags %s\n", i, p.id,
                utf8(p.title).c_str(), utf8(p.units).c_str(), p.stepCount,
                num(p.defaultNormalizedValue).c_str(), utf8(text).c_str(),
                flagNames(p.flags).c_str());
  }
}

// Each subject has its own Check in its own block. The calls go straight to the factory, without
// an Instance, so that refusals and reference counts can be seen directly.
void checkFactory(Context& c) {
  IPluginFactory* f = c.factory;
  {
    Check k(c.report, "factory: interfaces IPluginFactory, 2 and 3; no others");
    for (const Uid* iid : {&FUnknown::iid, &IPluginFactory::iid, &IPluginFactory2::iid,
                           &IPluginFactory3::iid}) {
      FUnknown* p = query<FUnknown>(f, *iid);
      // Only presence matters here, so the reference is given back at once.
      if (k.expect(p != nullptr, "missing " + idText(iid->bytes))) p->release();
    }
    tresult r = kResultOk;
    // Any non-null address will do as a starting value. The output is null afterwards only if the
    // factory cleared it itself, which a variable that began as null could not show.
    void* sentinel = &r;
    void* out = sentinel;
    r = f->queryInterface(IComponent::iid.bytes, &out);
    k.expect(r == kNoInterface, "IComponent on the factory answered " + code(r));
    k.expect(out == nullptr, "a refused queryInterface left its output set");
  }
  {
    Check k(c.report, "factory: vendor \"Orvenne Audio\", Unicode flag");
    PFactoryInfo fi{};
    k.expect(f->getFactoryInfo(&fi) == kResultOk, "getFactoryInfo failed");
    k.expect(field(fi.vendor, 64) == kVendor, "vendor \"" + field(fi.vendor, 64) + "\"");
    // Tested for equality, so any flag besides Unicode fails.
    k.expect(fi.flags == PFactoryInfo::kUnicode, "flags " + hex(static_cast<uint32>(fi.flags)));
    k.expect(f->getFactoryInfo(nullptr) != kResultOk, "getFactoryInfo(null) succeeded");
  }
  {
    Check k(c.report, std::string("class: one \"Corvane\" of \"Audio Module Class\", id ") +
                          kClassIdText + ", many instances");
    k.expect(f->countClasses() == 1, "countClasses " + std::to_string(f->countClasses()));
    PClassInfo ci{};
    k.expect(f->getClassInfo(0, &ci) == kResultOk, "getClassInfo(0) failed");
    k.expect(field(ci.category, 32) == kCategory, "category \"" + field(ci.category, 32) + "\"");
    k.expect(field(ci.name, 64) == kClassName, "name \"" + field(ci.name, 64) + "\"");
    k.expect(idText(ci.cid) == kClassIdText, "class id " + idText(ci.cid));
    k.expect(ci.cardinality == kManyInstances, "cardinality " + std::to_string(ci.cardinality));
    PClassInfo none{};
    // With one class, index 0 is the only valid one; 1 and -1 try the first index past each end.
    k.expect(f->getClassInfo(1, &none) != kResultOk, "getClassInfo(1) succeeded");
    k.expect(f->getClassInfo(-1, &none) != kResultOk, "getClassInfo(-1) succeeded");
    k.expect(f->getClassInfo(0, nullptr) != kResultOk, "getClassInfo(0, null) succeeded");
  }
  {
    Check k(c.report, std::string("class: PClassInfo2 and PClassInfoW: \"Fx|Reverb\", \"") + kVersion +
                         "\", \"VST 3.8.1\", simple mode");
    IPluginFactory2* f2 = query<IPluginFactory2>(f, IPluginFactory2::iid);
    IPluginFactory3* f3 = query<IPluginFactory3>(f, IPluginFactory3::iid);
    // The remaining tests need both interfaces. The releases stand outside this block, so that if
    // only one was found its reference is still returned.
    if (k.expect(f2 && f3, "no IPluginFactory2/3")) {
      PClassInfo2 a{};
      PClassInfoW w{};
      k.expect(f2->getClassInfo2(0, &a) == kResultOk, "getClassInfo2(0) failed");
      k.expect(f3->getClassInfoUnicode(0, &w) == kResultOk, "getClassInfoUnicode(0) failed");
      // Each row holds the same fact from the 8-bit and the Unicode record, and both must match
      // the wanted text. Category, sub-categories and the class id are 8-bit in both records, so
      // they go through the same helper twice.
      struct Row {
        const char* what;
        std::string got8, got16, want;
      } rows[] = {
          {"category", field(a.category, 32), field(w.category, 32), kCategory},
          {"name", field(a.name, 64), utf8(w.name, 64), kClassName},
          {"sub-categories", field(a.subCategories, 128), field(w.subCategories, 128), kSubCategories},
          {"vendor", field(a.vendor, 64), utf8(w.vendor, 64), ""},
          {"version", field(a.version, 64), utf8(w.version, 64), kVersion},
          {"sdk version", field(a.sdkVersion, 64), utf8(w.sdkVersion, 64), kSdkVersion},
          {"class id", idText(a.cid), idText(w.cid), kClassIdText},
      };
      for (const Row& r : rows) {
        k.expect(r.got8 == r.want, std::string(r.what) + " \"" + r.got8 + "\"");
        k.expect(r.got16 == r.want, std::string(r.what) + " (unicode) \"" + r.got16 + "\"");
      }
      k.expect(a.classFlags == kSimpleModeSupported && w.classFlags == kSimpleModeSupported,
               "class flags " + std::to_string(a.classFlags) + "/" + std::to_string(w.classFlags));
      k.expect(a.cardinality == kManyInstances && w.cardinality == kManyInstances, "cardinality");
      // The calls with a bad index reuse a and w, so they have to come after everything that reads
      // those two.
      k.expect(f2->getClassInfo2(1, &a) != kResultOk, "getClassInfo2(1) succeeded");
      k.expect(f3->getClassInfoUnicode(1, &w) != kResultOk, "getClassInfoUnicode(1) succeeded");
      k.expect(f3->setHostContext(&c.hostApp) == kResultOk, "setHostContext failed");
    }
    if (f2) f2->release();
    if (f3) f3->release();
  }
  {
    Check k(c.report, "factory: createInstance refuses unknown classes and interfaces");
    // An arbitrary id that matches nothing the module offers. It serves once as the class and once
    // as the interface, so each refusal is tried with the other argument valid.
    Uid other = Uid::fromWords(0x12345678, 0x9ABCDEF0, 0x0F1E2D3C, 0x4B5A6978);
    struct Case {
      const char* what;
      const char* cid;
      const char* iid;
    } cases[] = {
        {"unknown class", other.bytes, IComponent::iid.bytes},
        {"unknown interface", c.cid, other.bytes},
        {"null class", nullptr, IComponent::iid.bytes},
        {"null interface", c.cid, nullptr},
    };
    for (const Case& cs : cases) {
      // The address of the Check only serves as a non-null marker, to show whether a refusal
      // clears the output.
      void* sentinel = &k;
      void* obj = sentinel;
      const tresult r = f->createInstance(cs.cid, cs.iid, &obj);
      k.expect(r != kResultOk, std::string(cs.what) + " accepted");
      k.expect(obj == nullptr, std::string(cs.what) + ": output not cleared");
      // If a bad request is accepted after all, the object is released so that it doesn't leak.
      // The comparison with the marker keeps release from being called on the Check.
      if (r == kResultOk && obj && obj != sentinel) static_cast<FUnknown*>(obj)->release();
    }
    k.expect(f->createInstance(c.cid, IComponent::iid.bytes, nullptr) != kResultOk,
             "null output accepted");
  }
  {
    Check k(c.report, "factory: createInstance for IAudioProcessor and IEditController");
    // A host may ask for either interface first, so creation must work through each and still lead
    // to IComponent.
    for (const Uid* iid : {&IAudioProcessor::iid, &IEditController::iid}) {
      void* obj = nullptr;
      const tresult r = f->createInstance(c.cid, iid->bytes, &obj);
      if (!k.expect(r == kResultOk && obj, "createInstance(" + idText(iid->bytes) + ") " + code(r)))
        continue;
      auto* unknown = static_cast<FUnknown*>(obj);
      IComponent* comp = query<IComponent>(unknown, IComponent::iid);
      k.expect(comp != nullptr, "no IComponent from it");
      if (comp) comp->release();
      // The queried component has already been returned, so this is the one reference from
      // createInstance and the count must reach 0. Any other answer means a reference was left
      // behind inside the module.
      const uint32 left = unknown->release();
      k.expect(left == 0, "last release answered " + std::to_string(left));
    }
  }
}

// Starts from each of the three interfaces in turn and asks for all the others, so a
// queryInterface that works from only one side is caught.
void checkInterfaces(Context& c) {
  Check k(c.report, "instance: component, processor and controller are one object");
  Instance in;
  if (!k.expect(in.create(c.factory, c.cid, &c.hostApp), in.error())) return;
  FUnknown* parts[3] = {in.component, static_cast<FUnknown*>(in.processor),
                        static_cast<FUnknown*>(in.controller)};
  // Compared as untyped addresses, because three base interfaces of one object each have their own
  // place in it. Equal addresses would mean that one pointer was handed out under the wrong type.
  k.expect(static_cast<void*>(in.component) != static_cast<void*>(in.processor) &&
               static_cast<void*>(in.processor) != static_cast<void*>(in.controller),
           "the same address for different interfaces");
  void* identity = nullptr;
  for (FUnknown* p : parts) {
    FUnknown* u = query<FUnknown>(p, FUnknown::iid);
    if (!k.expect(u != nullptr, "no FUnknown")) continue;
    // The first answer becomes the reference for the other two. By the COM rule, asking for
    // FUnknown must give the same pointer from any interface of an object. It is used after its
    // release only for comparing, never for a call.
    if (!identity) identity = u;
    k.expect(u == identity, "FUnknown differs between interfaces");
    u->release();
    // A null expected pointer means that only presence is tested. IPluginBase is a base of both
    // the component and the controller, so either address would be a valid answer.
    struct Want {
      const Uid* iid;
      void* expected;
    } wants[] = {{&IComponent::iid, in.component},
                 {&IAudioProcessor::iid, in.processor},
                 {&IEditController::iid, in.controller},
                 {&IPluginBase::iid, nullptr}};
    for (const Want& w : wants) {
      FUnknown* q = query<FUnknown>(p, *w.iid);
      if (!k.expect(q != nullptr, "missing " + idText(w.iid->bytes))) continue;
      if (w.expected) k.expect(q == w.expected, "another sub-object for " + idText(w.iid->bytes));
      q->release();
    }
    tresult r = kResultOk;
    FUnknown* cp = query<FUnknown>(p, IConnectionPoint::iid, &r);
    // Both the null pointer and the exact code are required; another error code fails too.
    k.expect(cp == nullptr && r == kNoInterface, "IConnectionPoint answered " + code(r));
    if (cp) cp->release();
  }
  TUID cls{};
  const tresult r = in.component->getControllerClassId(cls);
  k.expect(r != kResultOk, "getControllerClassId answered kResultOk for a single component");
  const uint32 a = in.component->addRef();
  const uint32 b = in.component->release();
  // addRef answers the count after adding and release the count after removing. Starting from 3
  // they answer 4 and 3, so the first must be one higher, whatever the count was before.
  k.expect(a == b + 1, "addRef/release counts " + std::to_string(a) + "/" + std::to_string(b));
}

// The four blocks share one instance, created in the first, and the function ends if that fails.
// No block sets a parameter, so the current values read later are still those of a fresh instance.
void checkParameters(Context& c) {
  Instance in;
  {
    Check k(c.report, "parameters: 24 plus bypass, unique ids in the plug-in's range");
    if (!k.expect(in.create(c.factory, c.cid, &c.hostApp), in.error())) return;
    const int32 n = in.controller->getParameterCount();
    // The table rows come first and bypass takes the one index after them, kNumParams, where the
    // third block looks for it.
    k.expect(n == kNumParams + 1, "count " + std::to_string(n));
    std::vector<ParamID> ids;
    for (int32 i = 0; i < n; ++i) {
      ParameterInfo p{};
      if (!k.expect(in.controller->getParameterInfo(i, p) == kResultOk,
                    "no info for " + std::to_string(i)))
        continue;
      // VST 3 leaves ids from 0x80000000 upwards to the host, so a plug-in's own ids must stay
      // below.
      k.expect(p.id < 0x80000000u, "id " + std::to_string(p.id) + " in the host's range");
      for (ParamID seen : ids) k.expect(seen != p.id, "id " + std::to_string(p.id) + " twice");
      ids.push_back(p.id);
    }
    ParameterInfo none{};
    k.expect(in.controller->getParameterInfo(-1, none) != kResultOk, "info for index -1");
    k.expect(in.controller->getParameterInfo(n, none) != kResultOk, "info for index count");
  }
  {
    Check k(c.report, "parameters: names, units, step counts, defaults, list and automation flags");
    for (int i = 0; i < kNumParams; ++i) {
      const ParamDef& d = kParamDefs[i];
      ParameterInfo p{};
      if (!k.expect(in.controller->getParameterInfo(i, p) == kResultOk, std::string(d.name) + ": no info"))
        continue;
      const std::string who = std::string(d.name) + ": ";
      // For the sound parameters, index, id and table row are the same number. The later blocks
      // rely on this when they look up kParamDefs by id.
      k.expect(p.id == static_cast<ParamID>(i), who + "id " + std::to_string(p.id));
      k.expect(utf8(p.title) == d.name, who + "title \"" + utf8(p.title) + "\"");
      // The value texts carry the unit; a units field beside them would show it twice.
      k.expect(utf8(p.units).empty(), who + "units \"" + utf8(p.units) + "\"");
      k.expect(p.stepCount == expectedSteps(d), who + "steps " + std::to_string(p.stepCount));
      k.expect(std::fabs(p.defaultNormalizedValue - normalisedDefault(d)) < 1e-9,
               who + "default " + num(p.defaultNormalizedValue));
      // Switches count as lists too, so only continuous parameters may go without the flag.
      const bool list = d.kind != ParamKind::kContinuous;
      k.expect(((p.flags & kIsList) != 0) == list, who + "flags " + flagNames(p.flags));
      k.expect((p.flags & kCanAutomate) != 0, who + "not automatable");
      k.expect((p.flags & (kIsReadOnly | kIsHidden | kIsBypass | kIsProgramChange)) == 0,
               who + "flags " + flagNames(p.flags));
      k.expect(p.unitId == kRootUnitId, who + "unit " + std::to_string(p.unitId));
      // Compares the live value with the declared default, which would reveal a controller that
      // starts somewhere other than where it says.
      const double now = in.controller->getParamNormalized(p.id);
      k.expect(std::fabs(now - p.defaultNormalizedValue) < 1e-9, who + "value " + num(now));
    }
  }
  {
    Check k(c.report, "parameters: bypass is an automatable switch, off by default");
    ParameterInfo p{};
    if (k.expect(in.controller->getParameterInfo(kNumParams, p) == kResultOk, "no info")) {
      k.expect((p.flags & kIsBypass) && (p.flags & kCanAutomate), "flags " + flagNames(p.flags));
      k.expect(p.stepCount == 1, "steps " + std::to_string(p.stepCount));
      k.expect(p.defaultNormalizedValue == 0.0, "default " + num(p.defaultNormalizedValue));
      k.expect(in.controller->getParamNormalized(p.id) == 0.0, "on at start");
      // Bypass has no row in the table, so an id below kNumParams would collide with a sound
      // parameter.
      k.expect(p.id >= static_cast<ParamID>(kNumParams), "id inside the 24 sound parameters");
    }
  }
  {
    Check k(c.report, "parameters: value texts and plain values");
    // Each row is tried both ways: the normalised value must print exactly this text, and the text
    // must read back as that value.
    struct Text {
      ParamID id;
      double normalised;
      const char* text;
    } texts[] = {{kMode, 0.0, "Cloudy"},  {kMode, 0.5, "Full Sun"}, {kMode, 1.0, "Eclipse"},
                 {kFreeze, 0.0, "off"},   {kFreeze, 1.0, "on"},     {kFlare, 1.0, "on"},
                 {kPreDelay, 0.08, "20 ms"}, {kMix, 0.3, "30 %"},   {ParamId::kOutput, 0.0, "-24.0 dB"},
                 {kDecay, 0.0, "0.20 s"},  {kGravityFreq, 1.0, "1.20 kHz"}};
    for (const Text& t : texts) {
      String128 s{};
      const tresult r = in.controller->getParamStringByValue(t.id, t.normalised, s);
      k.expect(r == kResultOk && utf8(s) == t.text,
               kParamDefs[t.id].name + std::string(" at ") + num(t.normalised) + ": \"" + utf8(s) +
                   "\" " + code(r));
      // Lies outside the 0..1 range, so a call that writes nothing fails the comparison.
      ParamValue back = -1.0;
      TChar wide[128];
      utf16(wide, 128, t.text);
      in.controller->getParamValueByString(t.id, wide, back);
      // Far looser than the 1e-9 used for plain values, because a displayed text is rounded and
      // can't carry the full value back.
      k.expect(std::fabs(back - t.normalised) < 1e-3,
               std::string("\"") + t.text + "\" read back as " + num(back));
    }
    // The values at 0 and 1 pin the ends of a range and those at 0.5 pin the curve: for Decay, 0.2
    // + 29.8 * 0.5^3 = 3.925, where a straight line would give 15.1.
    struct Plain {
      ParamID id;
      double normalised, plain;
    } plains[] = {{kDecay, 0.5, 3.925},  {kDecay, 0.0, 0.2},    {kDecay, 1.0, 30.0},
                  {ParamId::kOutput, 0.0, -24.0}, {ParamId::kOutput, 1.0, 12.0},  {kMode, 1.0, 2.0},
                  {kWindTime, 0.5, 3.375}, {kFlareRise, 0.5, 508.75}};
    for (const Plain& p : plains) {
      const double v = in.controller->normalizedParamToPlain(p.id, p.normalised);
      k.expect(std::fabs(v - p.plain) < 1e-9, kParamDefs[p.id].name + std::string(" ") +
                                                  num(p.normalised) + " -> " + num(v));
      // The inverse is fed the plain value from the table and not v, so an error in one direction
      // can't hide an equal one in the other.
      const double n = in.controller->plainParamToNormalized(p.id, p.plain);
      k.expect(std::fabs(n - p.normalised) < 1e-9, kParamDefs[p.id].name + std::string(" ") +
                                                       num(p.plain) + " -> normalised " + num(n));
    }
  }
}

}  // namespace host
