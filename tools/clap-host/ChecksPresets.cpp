// Presets: the discovery factory's listing (no instance needed) and loading into an
// instance, whose values reach the host as edits.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <vector>

#include "tools/clap-host/Checks.h"
#include "tools/clap-host/Runner.h"

namespace clap_host_tool {

using host::Check;

namespace {

// In C++20 u8string returns char8_t elements, which don't convert to std::string, hence the copy
// byte by byte. Going through UTF-8 keeps non-ASCII paths intact on Windows, where path::string
// would use the local code page.
std::string utf8(const std::filesystem::path& p) {
  const std::u8string s = p.u8string();
  return std::string(s.begin(), s.end());
}

// Collects what the provider reports through the two callback tables below. Both reach it through
// a raw pointer, so it has to outlive the provider and stay at the same address.
struct Found {
  std::vector<clap_preset_discovery_location> locations;
  // Runs parallel to locations: entry i is an owned copy of the path in locations[i], with a null
  // path stored as an empty string. The copied location structs still point at strings owned by
  // the provider.
  std::vector<std::string> locationPaths;
  std::vector<std::string> filetypes;
  struct Preset {
    std::string name, key, pluginId;
    uint32_t flags = 0;
  };
  std::vector<Preset> presets;
  int errors = 0;
};

// The callbacks are plain function pointers, so the lambdas capture nothing and find their target
// through indexer_data. The caller must keep both found and the returned struct alive while a
// provider made with it exists.
clap_preset_discovery_indexer makeIndexer(Found& found) {
  clap_preset_discovery_indexer ix{};
  ix.abi_version = CLAP_VERSION_BUILT;
  ix.name = "corvane-clap-host";
  ix.vendor = ix.url = "";
  ix.version = "1.0";
  ix.indexer_data = &found;
  ix.declare_filetype = [](const clap_preset_discovery_indexer* i, const clap_preset_discovery_filetype* t) {
    // A missing extension is stored as an empty string, so there is one entry per declaration and
    // a repeated one shows up in the count later.
    static_cast<Found*>(i->indexer_data)->filetypes.push_back(t && t->file_extension ? t->file_extension : "");
    return true;
  };
  ix.declare_location = [](const clap_preset_discovery_indexer* i, const clap_preset_discovery_location* l) {
    auto* f = static_cast<Found*>(i->indexer_data);
    // The two pushes belong together; checkPresets uses one index for both vectors.
    f->locations.push_back(*l);
    f->locationPaths.push_back(l->location ? l->location : "");
    return true;
  };
  ix.declare_soundpack = [](const clap_preset_discovery_indexer*, const clap_preset_discovery_soundpack*) {
    return true;
  };
  ix.get_extension = [](const clap_preset_discovery_indexer*, const char*) -> const void* { return nullptr; };
  return ix;
}

// Builds the receiver for get_metadata. begin_preset appends an entry and the calls after it fill
// in the last one, so the result depends on the provider's calling order.
clap_preset_discovery_metadata_receiver makeReceiver(Found& found) {
  clap_preset_discovery_metadata_receiver r{};
  r.receiver_data = &found;
  const auto self = [](const clap_preset_discovery_metadata_receiver* m) {
    return static_cast<Found*>(m->receiver_data);
  };
  (void)self;
  r.on_error = [](const clap_preset_discovery_metadata_receiver* m, int32_t, const char*) {
    ++static_cast<Found*>(m->receiver_data)->errors;
  };
  r.begin_preset = [](const clap_preset_discovery_metadata_receiver* m, const char* name, const char* key) {
    // The plug-in id starts empty and the flags at 0. A preset for which neither is reported later
    // fails the plug-in test and counts as neither factory nor user content.
    static_cast<Found*>(m->receiver_data)->presets.push_back({name ? name : "", key ? key : "", "", 0});
    return true;
  };
  r.add_plugin_id = [](const clap_preset_discovery_metadata_receiver* m, const clap_universal_plugin_id* id) {
    auto* f = static_cast<Found*>(m->receiver_data);
    // Ids of another plug-in format are ignored, so a preset offered under just those keeps an
    // empty pluginId. The empty test guards back(), which is undefined on an empty vector.
    if (!f->presets.empty() && id && id->abi && std::strcmp(id->abi, "clap") == 0) f->presets.back().pluginId = id->id;
  };
  r.set_soundpack_id = [](const clap_preset_discovery_metadata_receiver*, const char*) {};
  r.set_flags = [](const clap_preset_discovery_metadata_receiver* m, uint32_t flags) {
    auto* f = static_cast<Found*>(m->receiver_data);
    // Replaces the flags instead of adding to them, so the last call for a preset decides.
    if (!f->presets.empty()) f->presets.back().flags = flags;
  };
  // These callbacks do nothing but have to be set: the struct starts zeroed, and a provider
  // calling through a null pointer would crash.
  r.add_creator = [](const clap_preset_discovery_metadata_receiver*, const char*) {};
  r.set_description = [](const clap_preset_discovery_metadata_receiver*, const char*) {};
  r.set_timestamps = [](const clap_preset_discovery_metadata_receiver*, uint64_t, uint64_t) {};
  r.add_feature = [](const clap_preset_discovery_metadata_receiver*, const char*) {};
  r.add_extra_info = [](const clap_preset_discovery_metadata_receiver*, const char*, const char*) {};
  return r;
}

}  // namespace

// Runs in two stages: the first lists presets through the discovery factory and remembers a
// readable user file in userFile, the second loads a factory sound and then that file into an
// instance. Needs ctx.factory and ctx.descriptor from checkEntry.
void checkPresets(host::Report& report, Context& ctx) {
  const auto* factory = static_cast<const clap_preset_discovery_factory*>(
      ctx.module.entry()->get_factory(CLAP_PRESET_DISCOVERY_FACTORY_ID));
  // Returns without a message because checkEntry reports a missing discovery factory.
  if (!factory) return;
  Found found;
  std::string userFile;
  {
    Check c(report, "preset discovery: twenty factory sounds and the user folder's presets");
    c.expect(factory->count(factory) == 1, "not one provider");
    const clap_preset_discovery_provider_descriptor* d = factory->get_descriptor(factory, 0);
    if (!c.expect(d && d->id && *d->id, "no provider descriptor")) return;
    const clap_preset_discovery_indexer ix = makeIndexer(found);
    c.expect(factory->create(factory, &ix, "no.such.provider") == nullptr, "an unknown provider was made");
    const clap_preset_discovery_provider* prov = factory->create(factory, &ix, d->id);
    // init is where the provider declares its locations and file types, so found.locations is
    // empty until it has run. The && keeps init from being called on a null provider.
    if (!c.expect(prov && prov->init(prov), "the provider could not be made")) return;
    const clap_preset_discovery_metadata_receiver r = makeReceiver(found);
    for (size_t i = 0; i < found.locations.size(); ++i) {
      const clap_preset_discovery_location& l = found.locations[i];
      if (l.kind == CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN) {
        c.expect(l.location == nullptr, "a built-in location has a path");
        c.expect(prov->get_metadata(prov, l.kind, nullptr, &r), "the built-in listing failed");
      } else {
        // A host walks the folder and asks for each file of the declared type.
        std::error_code ec;
        // With the error code overload, a folder that can't be opened gives an empty loop instead
        // of an exception from the constructor.
        for (const auto& e : std::filesystem::directory_iterator(found.locationPaths[i], ec))
          if (e.path().extension() == ".corvane") {
            const size_t before = found.presets.size();
            const bool ok = prov->get_metadata(prov, l.kind, utf8(e.path()).c_str(), &r);
            // A file counts when the call succeeds and has added a preset, so a damaged one is
            // passed over. The last such file visited wins, and directory order is unspecified, so
            // the Decay expected at the end of this function supposes one readable preset in the
            // folder.
            if (ok && found.presets.size() > before) userFile = utf8(e.path());
          }
      }
    }
    // Strings the provider owns may go with it, so the code after this uses the copies in
    // locationPaths and presets, not the pointers in locations.
    prov->destroy(prov);
    int factorySounds = 0;
    std::map<std::string, int> keys;
    for (const Found::Preset& p : found.presets) {
      c.expect(p.pluginId == ctx.descriptor->id, p.name + ": not for this plug-in");
      if (p.flags & CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT) {
        ++factorySounds;
        // The first sight of a key raises its count to 1 and passes; a second raises it to 2 and
        // fails. User presets are left out, since they are loaded by file path and not by key.
        c.expect(++keys[p.key] == 1 && !p.key.empty(), p.name + ": key missing or used twice");
      }
    }
    c.expect(factorySounds == 20, std::to_string(factorySounds) + " factory sounds, not 20");
    c.expect(std::any_of(found.presets.begin(), found.presets.end(),
                         [](const Found::Preset& p) { return p.name == "Dawn Bloom"; }),
             "no Dawn Bloom");
    // These checks suppose a prepared folder that holds a preset called Night Hall and at least
    // one damaged file; with no folder given they are skipped.
    if (!ctx.userPresets.empty()) {
      // An exact string comparison: the provider has to declare the path in the same spelling as
      // ctx.userPresets.
      const bool declared = std::find(found.locationPaths.begin(), found.locationPaths.end(),
                                      ctx.userPresets) != found.locationPaths.end();
      c.expect(declared, "the user folder " + ctx.userPresets + " was not declared");
      c.expect(std::count(found.filetypes.begin(), found.filetypes.end(), "corvane") == 1,
               "no .corvane file type");
      const bool named = std::any_of(found.presets.begin(), found.presets.end(), [](const Found::Preset& p) {
        return p.name == "Night Hall" && (p.flags & CLAP_PRESET_DISCOVERY_IS_USER_CONTENT);
      });
      c.expect(named, "the user's Night Hall was not listed");
      c.expect(found.errors >= 1, "the damaged user file was not reported");
    }
  }
  {
    Check c(report, "preset-load: a factory sound and a user file arrive as host edits");
    Host host;
    std::string why;
    host.create(ctx.factory, ctx.descriptor->id, why);
    const clap_plugin* p = host.plugin();
    const auto* load = host.ext<clap_plugin_preset_load>(CLAP_EXT_PRESET_LOAD);
    c.expect(load && load == host.ext<clap_plugin_preset_load>(CLAP_EXT_PRESET_LOAD_COMPAT),
             "preset-load missing or its draft id differs");
    if (!load) return;
    const auto* params = host.ext<clap_plugin_params>(CLAP_EXT_PARAMS);
    Runner run(host);
    // A built-in sound has no path, so the location is null and the key alone picks it.
    c.expect(load->from_location(p, CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, "deep-space"),
             "Deep Space did not load");
    c.expect(host.log.presetsLoaded == 1 && host.log.rescanValues >= 1, "the host was not told");
    c.expect(host.log.requestFlush > 0, "no flush was asked for");
    OutputEvents out;
    // No events go in; the flush just gives the plug-in the chance to send the edits that the load
    // left waiting.
    run.flush({}, &out);
    double decay = 0, mode = 0;
    params->get_value(p, findParam(p, "Decay"), &decay);
    params->get_value(p, findParam(p, "Mode"), &mode);
    // Recall goes through the normalised form the editor uses: exact for steps, within
    // rounding for curves.
    c.expect(std::fabs(decay - 18.0) < 1e-9 && mode == 2.0, "Deep Space's values are not there");
    // Each parameter: begin, its value, end, in that order.
    std::map<clap_id, std::string> seq;
    for (const OutputEvents::Event& e : out.events)
      seq[e.param] += e.type == CLAP_EVENT_PARAM_GESTURE_BEGIN ? 'b' : e.type == CLAP_EVENT_PARAM_VALUE ? 'v' : 'e';
    // One fewer than the 25 parameters that checkPortsAndParams counts, so a preset must leave one
    // of them unannounced.
    c.expect(seq.size() == 24, std::to_string(seq.size()) + " parameters reached the host, not 24");
    const clap_id decayId = findParam(p, "Decay");
    // Events are appended in arrival order, so "bve" means exactly one begin, one value and one
    // end. A value sent twice would give "bvve".
    c.expect(seq[decayId] == "bve", "Decay's events were \"" + seq[decayId] + "\"");
    bool decayValue = false;
    // Exact equality is right here, unlike the tolerance above: both numbers come from the
    // plug-in, so the event must carry the very value get_value returns.
    for (const OutputEvents::Event& e : out.events)
      decayValue = decayValue || (e.type == CLAP_EVENT_PARAM_VALUE && e.param == decayId && e.value == decay);
    c.expect(decayValue, "Decay's value was not sent as the plug-in holds it");
    OutputEvents none;
    // The first flush must have emptied the queue, so a second one has nothing to send.
    run.flush({}, &none);
    c.expect(none.events.empty(), "edits were sent twice");

    c.expect(!load->from_location(p, CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, "no-such-sound"),
             "an unknown key loaded");
    c.expect(!load->from_location(p, CLAP_PRESET_DISCOVERY_LOCATION_FILE, "/nonexistent/x.corvane", nullptr),
             "a missing file loaded");
    // The count covers this host's whole life: the two refused loads above add one each, and the
    // successful one must have added none.
    c.expect(host.log.presetErrors == 2, "failures were not reported to the host");
    // userFile is empty when no readable user preset turned up, and the file load is then skipped.
    if (!userFile.empty()) {
      c.expect(load->from_location(p, CLAP_PRESET_DISCOVERY_LOCATION_FILE, userFile.c_str(), nullptr),
               "the user file did not load");
      params->get_value(p, findParam(p, "Decay"), &decay);
      c.expect(std::fabs(decay - 5.5) < 1e-9, "the user file's Decay is not there");
    }
  }
}

}  // namespace clap_host_tool
