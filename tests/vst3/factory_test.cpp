// The module as a host first meets it: entry points, the factory, its one class, instance
// creation, the interfaces an instance answers and its reference count.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "framework/vst3/Vst3Factory.h"
#include "framework/vst3/Vst3Host.h"
#include "host_fakes.h"

namespace {

using namespace vst3test;

// The 16 bytes an identifier must have in memory, from its 32-digit text: the digits in order
// on Linux, a GUID (first three fields little-endian) on Windows.
std::string expectedBytes(const char* text) {
  // Holds the sixteen bytes in text order; the platform's memory order is applied afterwards, when
  // they are copied into the result.
  unsigned char b[16];
  for (int i = 0; i < 16; ++i) {
    unsigned v = 0;
    // Two digits make one byte, and the width in "%2x" stops the scan from running into the next
    // pair: for "E831FF31..." the first pass reads "E8" and gives 0xE8, the second starts two
    // characters on and gives 0x31.
    std::sscanf(text + 2 * i, "%2x", &v);
    b[i] = static_cast<unsigned char>(v);
  }
#if defined(_WIN32)
  // Entry i names the text byte that belongs at memory position i. The four-byte field and the two
  // two-byte fields are reversed and the last eight bytes stay put, so E831FF31 F2D5 4301 becomes
  // 31 FF 31 E8, D5 F2, 01 43.
  const int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
#else
  const int order[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
#endif
  std::string s;
  for (int i = 0; i < 16; ++i) s += static_cast<char>(b[order[i]]);
  return s;
}

// The length is given because identifiers contain zero bytes: built as a C string, FUnknown's
// would end at its first byte and compare as empty.
std::string bytesOf(const char* p) { return std::string(p, 16); }

TEST(Vst3Identifiers, are_laid_out_for_the_platform) {
  const struct {
    Uid iid;
    const char* text;
  } cases[] = {
      {FUnknown::iid, "0000000000000000C000000000000046"},
      {vst3::IPluginBase::iid, "22888DDB156E45AE8358B34808190625"},
      {IPluginFactory::iid, "7A4D811C52114A1FAED9D2EE0B43BF9F"},
      {IPluginFactory2::iid, "0007B650F24B4C0BA464EDB9F00B2ABB"},
      {IPluginFactory3::iid, "4555A2ABC1234E579B12291036878931"},
      {IComponent::iid, "E831FF31F2D54301928EBBEE25697802"},
      {IAudioProcessor::iid, "42043F99B7DA453CA569E79D9AAEC33D"},
      {IProcessContextRequirements::iid, "2A654303EF764E3D95B5FE83730EF6D0"},
      {IEditController::iid, "DCD7BBE37742448DA874AACC979C759E"},
      {IConnectionPoint::iid, "70A4156F6E6E4026989148BFAA60D8D1"},
      {IBStream::iid, "C3BF6EA2309947529B6BF9901EE33E9B"},
      {ISizeableStream::iid, "04F9549EE02F4E6E87E86A8747F4E17F"},
      {IParameterChanges::iid, "A47796630BB64A56B44384A8466FEB9D"},
      {IParamValueQueue::iid, "01263A18ED074F6F98C9D3564686F9BA"},
      {IComponentHandler::iid, "93A0BEA30BD045DB8E890B0CC1E46AC6"},
      {IComponentHandler2::iid, "F040B4B3A36045ECABCDC045B4D5A2CC"},
      {IHostApplication::iid, "58E595CCDB2D49698B6AAF8C36A664E5"},
  };
  // Each identifier is checked in both directions. The memory layout must match the platform's
  // order, and toText must undo that order, so the digits come back the same on Windows and Linux.
  // The 33 characters are 32 digits and the terminator.
  for (const auto& c : cases) {
    EXPECT_EQ(bytesOf(c.iid.bytes), expectedBytes(c.text)) << c.text;
    char back[33];
    c.iid.toText(back);
    EXPECT_STREQ(back, c.text);
  }
}

// The return values below are exact counts, so this holds only if no module entry and no factory
// reference is outstanding when the test begins.
TEST(Vst3Module, entry_and_exit_pair_up_and_the_factory_is_shared_while_it_lives) {
#if defined(_WIN32)
  auto enter = [] { return InitDll(); };
  auto leave = [] { return ExitDll(); };
#else
  auto enter = [] { return ModuleEntry(nullptr); };
  auto leave = [] { return ModuleExit(); };
#endif
  EXPECT_TRUE(enter());
  EXPECT_TRUE(enter());
  EXPECT_TRUE(leave());
  EXPECT_TRUE(leave());
  // Two entries and two exits have brought the count back to zero, so a third exit has nothing to
  // pair with and must report failure.
  EXPECT_FALSE(leave()) << "an exit without an entry";

  IPluginFactory* a = GetPluginFactory();
  IPluginFactory* b = GetPluginFactory();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  // Both calls returned one object holding two references, so giving back b's leaves the one held
  // through a.
  EXPECT_EQ(b->release(), 1u);
  void* f3 = nullptr;
  ASSERT_EQ(a->queryInterface(tuid(IPluginFactory3::iid), &f3), kResultOk);
  // Casting down to PluginFactory and up again yields the address of its IPluginFactory3 part.
  // Both sides are compared as void pointers, so a pointer to some other base of the object would
  // not pass.
  EXPECT_EQ(f3, static_cast<void*>(static_cast<IPluginFactory3*>(static_cast<PluginFactory*>(a))));
  // The query added a reference, making two; this returns it, and the release through a that
  // follows is the last.
  EXPECT_EQ(static_cast<FUnknown*>(f3)->release(), 1u);
  EXPECT_EQ(a->release(), 0u);

  // Gone with its last reference: the next call builds a working one.
  IPluginFactory* c = GetPluginFactory();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->countClasses(), 1);
  EXPECT_EQ(c->release(), 0u);
}

// The one class is described through three generations of info structure, and each must carry the
// same class identifier, names and versions wherever it has the field.
TEST(Vst3Factory, describes_one_reverb_effect_class) {
  IPluginFactory* f = factory();
  PFactoryInfo fi{};
  ASSERT_EQ(f->getFactoryInfo(&fi), kResultOk);
  EXPECT_STREQ(fi.vendor, "Orvenne Audio");
  EXPECT_STRNE(fi.url, "");
  EXPECT_STREQ(fi.email, "");
  EXPECT_EQ(fi.flags, 16);
  EXPECT_EQ(f->countClasses(), 1);

  // Derived from the text form rather than written as bytes, so the same expectation serves both
  // platform layouts.
  const std::string cid = expectedBytes("F2AEE70D00DE4F4E43766E6D43766E70");
  PClassInfo c1{};
  ASSERT_EQ(f->getClassInfo(0, &c1), kResultOk);
  EXPECT_EQ(bytesOf(c1.cid), cid);
  EXPECT_EQ(c1.cardinality, 0x7FFFFFFF);
  EXPECT_STREQ(c1.category, "Audio Module Class");
  EXPECT_STREQ(c1.name, "Corvane");

  void* obj = nullptr;
  ASSERT_EQ(f->queryInterface(tuid(IPluginFactory2::iid), &obj), kResultOk);
  auto* f2 = static_cast<IPluginFactory2*>(obj);
  PClassInfo2 c2{};
  ASSERT_EQ(f2->getClassInfo2(0, &c2), kResultOk);
  EXPECT_EQ(bytesOf(c2.cid), cid);
  EXPECT_STREQ(c2.category, "Audio Module Class");
  EXPECT_EQ(c2.classFlags, 2u) << "simple mode, never distributable";
  EXPECT_STREQ(c2.subCategories, "Fx|Reverb");
  // The class's own vendor field is expected to be blank; the name is asked of the factory info
  // above.
  EXPECT_STREQ(c2.vendor, "");
  EXPECT_STREQ(c2.version, "1.0.0");
  EXPECT_STREQ(c2.sdkVersion, "VST 3.8.1");
  f2->release();

  ASSERT_EQ(f->queryInterface(tuid(IPluginFactory3::iid), &obj), kResultOk);
  auto* f3 = static_cast<IPluginFactory3*>(obj);
  PClassInfoW cw{};
  ASSERT_EQ(f3->getClassInfoUnicode(0, &cw), kResultOk);
  EXPECT_EQ(bytesOf(cw.cid), cid);
  // The text fields here are 16-bit, so they are converted to UTF-8 before comparing; 64 is the
  // length of the arrays. The subcategories remain plain chars and are compared directly.
  EXPECT_EQ(toUtf8(cw.name, 64), "Corvane");
  EXPECT_EQ(toUtf8(cw.version, 64), "1.0.0");
  EXPECT_EQ(toUtf8(cw.sdkVersion, 64), "VST 3.8.1");
  EXPECT_STREQ(cw.subCategories, "Fx|Reverb");
  EXPECT_EQ(cw.classFlags, 2u);

  // A host context is kept until replaced, and given back.
  HostObject<FUnknown> context;
  // The context starts with one reference, and the factory's makes two. Passing null must drop it
  // before the test ends, because the context is a local object and the factory would otherwise
  // keep a pointer to it.
  EXPECT_EQ(f3->setHostContext(&context), kResultOk);
  EXPECT_EQ(context.refs, 2u);
  EXPECT_EQ(f3->setHostContext(nullptr), kResultOk);
  EXPECT_EQ(context.refs, 1u);

  // With one class only index 0 is valid: -1 lies below the range, 1 is the first index past the
  // end and 7 is well beyond it.
  for (int32 bad : {-1, 1, 7}) {
    EXPECT_EQ(f->getClassInfo(bad, &c1), kInvalidArgument) << bad;
    EXPECT_EQ(f2->getClassInfo2(bad, &c2), kInvalidArgument) << bad;
    EXPECT_EQ(f3->getClassInfoUnicode(bad, &cw), kInvalidArgument) << bad;
  }
  EXPECT_EQ(f->getClassInfo(0, nullptr), kInvalidArgument);
  EXPECT_EQ(f->getFactoryInfo(nullptr), kInvalidArgument);
  f3->release();
  f->release();
}

// Covers the three outcomes of createInstance: an offered interface of the known class, a refusal
// with kNoInterface, and kInvalidArgument for a missing pointer.
TEST(Vst3Factory, creates_instances_only_of_its_class_and_only_as_offered_interfaces) {
  IPluginFactory* f = factory();
  PClassInfo info{};
  ASSERT_EQ(f->getClassInfo(0, &info), kResultOk);

  const struct {
    Uid iid;
    tresult expected;
    const char* name;
  } cases[] = {
      {FUnknown::iid, kResultOk, "FUnknown"},
      {vst3::IPluginBase::iid, kResultOk, "IPluginBase"},
      {IComponent::iid, kResultOk, "IComponent"},
      {IAudioProcessor::iid, kResultOk, "IAudioProcessor"},
      {IEditController::iid, kResultOk, "IEditController"},
      {IProcessContextRequirements::iid, kResultOk, "IProcessContextRequirements"},
      // A single component must not look like one half of a split plug-in.
      {IConnectionPoint::iid, kNoInterface, "IConnectionPoint"},
      {Uid::fromWords(0x7F4EFE59, 0xF3204967, 0xAC27A3AE, 0xAFB63038), kNoInterface,
       "IEditController2"},
      {Uid::fromWords(0xDF0FF9F7, 0x49B74669, 0xB63AB732, 0x7ADBF5E5), kNoInterface,
       "IMidiMapping"},
      {Uid::fromWords(0x3D4BD6B5, 0x913A4FD2, 0xA886E768, 0xA5EB92C1), kNoInterface, "IUnitInfo"},
      {IPluginFactory::iid, kNoInterface, "IPluginFactory"},
  };
  for (const auto& c : cases) {
    // Starts as a non-null marker, so a refused call that leaves the output untouched is caught by
    // the null check below.
    void* obj = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(f->createInstance(info.cid, tuid(c.iid), &obj), c.expected) << c.name;
    if (c.expected == kResultOk) {
      ASSERT_NE(obj, nullptr) << c.name;
      // A count of zero shows that creation kept no reference of its own. It also destroys the
      // instance, so obj must not be used after this.
      EXPECT_EQ(static_cast<FUnknown*>(obj)->release(), 0u) << c.name << ": the host's is the only reference";
    } else {
      EXPECT_EQ(obj, nullptr) << c.name;
    }
  }

  void* obj = reinterpret_cast<void*>(0x1);
  // Differs from the real class identifier only in the last digit, 71 instead of 70, so a
  // comparison that stopped short of the sixteenth byte would wrongly accept it.
  const Uid other = Uid::fromWords(0xF2AEE70D, 0x00DE4F4E, 0x43766E6D, 0x43766E71);
  EXPECT_EQ(f->createInstance(other.bytes, tuid(IComponent::iid), &obj), kNoInterface);
  EXPECT_EQ(obj, nullptr);
  // Each of the three pointers is left out in turn while the other two stay valid, so every
  // refusal has a single cause.
  EXPECT_EQ(f->createInstance(nullptr, tuid(IComponent::iid), &obj), kInvalidArgument);
  EXPECT_EQ(f->createInstance(info.cid, nullptr, &obj), kInvalidArgument);
  EXPECT_EQ(f->createInstance(info.cid, tuid(IComponent::iid), nullptr), kInvalidArgument);
  f->release();
}

TEST(Vst3Instance, each_interface_is_its_own_sub_object_of_one_counted_object) {
  Instance inst(/*init=*/false);
  // Each successful query adds a reference that the test must release itself; the fixture gives
  // back only its own three.
  auto query = [](FUnknown* from, const Uid& iid) {
    void* obj = nullptr;
    EXPECT_EQ(from->queryInterface(tuid(iid), &obj), kResultOk);
    return obj;
  };
  // The same interface reached from two different starting points must give one address.
  void* viaComponent = query(inst.component, IEditController::iid);
  void* viaProcessor = query(inst.processor, IEditController::iid);
  EXPECT_EQ(viaComponent, viaProcessor);
  EXPECT_EQ(viaComponent, static_cast<void*>(inst.controller));
  // Compared as raw addresses: the component, processor and controller interfaces are separate
  // parts of the object, so a pointer to one cannot stand in for another without a query.
  EXPECT_NE(static_cast<void*>(inst.component), static_cast<void*>(inst.processor));
  EXPECT_NE(static_cast<void*>(inst.component), static_cast<void*>(inst.controller));

  // FUnknown and IPluginBase are the same pointer whichever interface is asked.
  void* unknowns[] = {query(inst.component, FUnknown::iid), query(inst.processor, FUnknown::iid),
                      query(inst.controller, FUnknown::iid),
                      query(inst.controller, vst3::IPluginBase::iid)};
  for (void* u : unknowns) EXPECT_EQ(u, unknowns[0]);

  // Three interfaces from the fixture, two queries above and four here hold references.
  EXPECT_EQ(inst.component->addRef(), 3u + 2u + 4u + 1u);
  EXPECT_EQ(inst.component->release(), 3u + 2u + 4u);
  // Gives back the two controller queries and then the four in the array, 9 - 2 - 4 = 3, which
  // leaves the fixture's own references.
  static_cast<FUnknown*>(viaComponent)->release();
  static_cast<FUnknown*>(viaProcessor)->release();
  for (void* u : unknowns) static_cast<FUnknown*>(u)->release();
  // The count is the object's, whichever interface moves it.
  EXPECT_EQ(inst.processor->addRef(), 4u);
  EXPECT_EQ(inst.controller->release(), 3u);

  // A refused query must clear the marker and add no reference, since the caller has nothing to
  // release.
  void* obj = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(inst.component->queryInterface(tuid(IConnectionPoint::iid), &obj), kNoInterface);
  EXPECT_EQ(obj, nullptr);
  EXPECT_EQ(inst.component->queryInterface(nullptr, &obj), kInvalidArgument);
  EXPECT_EQ(inst.component->queryInterface(tuid(IComponent::iid), nullptr), kInvalidArgument);
}

// The steps share one object and depend on each other: it is created only, then initialised, never
// activated, and finally terminated through both interfaces.
TEST(Vst3Instance, life_cycle_calls_out_of_order_answer_with_a_result_code) {
  Instance inst(/*init=*/false);
  // Allowed before initialise.
  TUID cid;
  // The pattern makes any write visible. 0x5A also fits a signed char, so the comparison below
  // holds whether char is signed or not.
  std::memset(cid, 0x5A, 16);
  EXPECT_NE(inst.component->getControllerClassId(cid), kResultOk);
  for (char b : cid) EXPECT_EQ(b, 0x5A) << "the buffer is left alone";
  EXPECT_EQ(inst.component->setIoMode(kAdvanced), kResultOk);

  // Initialised once, however many times asked and through whichever interface.
  EXPECT_EQ(inst.component->initialize(nullptr), kResultOk);
  // Both interfaces belong to one object, which the line above has already initialised; the repeat
  // is answered with kResultFalse, not an error.
  EXPECT_EQ(inst.controller->initialize(nullptr), kResultFalse);

  // Processing before activation: refused, and a process call gives silence, not a crash.
  EXPECT_EQ(inst.processor->setProcessing(true), kResultFalse);
  // The output starts at -7 and the input at 0.5, so neither an untouched buffer nor a copied
  // input could be mistaken for the silence expected.
  Bus<float> in(2, 64, 0.5f), out(2, 64, -7.0f);
  ProcessData d = processData(&in, &out, 64);
  EXPECT_NE(inst.processor->process(d), kResultOk);
  for (auto& c : out.channels)
    for (float s : c) ASSERT_EQ(s, 0.0f);

  ComponentHandler handler;
  EXPECT_EQ(inst.controller->setComponentHandler(&handler), kResultOk);
  // The handler begins with one reference of its own, so two means the plug-in holds exactly one.
  // It is declared after inst and dies first, so the plug-in must have let go of it before the
  // scope ends.
  EXPECT_EQ(handler.refs, 2u);
  EXPECT_EQ(inst.controller->setComponentHandler(&handler), kResultOk);
  EXPECT_EQ(handler.refs, 2u) << "the same handler again takes no second reference";
  EXPECT_EQ(inst.component->terminate(), kResultOk);
  EXPECT_EQ(handler.refs, 1u) << "terminate gives the handler back";
  // The object is already terminated, and asking again through the other interface still succeeds;
  // the fixture's destructor relies on this when it terminates once more.
  EXPECT_EQ(inst.controller->terminate(), kResultOk);
  EXPECT_EQ(inst.controller->setComponentHandler(nullptr), kResultOk);
}

}  // namespace
