/*
 * Builds the bundle's Turtle texts from the product description, a plug-in instance and the
 * presets: a manifest that points to the other files, the full description of ports and UI, and
 * the preset values. Each text grows by appending, so a piece depends on how the one before it
 * ended, above all in the port list. Port indices come from the same constants and helpers the
 * DSP's connect() uses, which keeps text and binary on one layout. Presets name their ports by
 * symbol instead, through portSymbol().
 */
#include "framework/lv2/Lv2Turtle.h"

#include <charconv>
#include <cmath>
#include <map>

namespace lv2 {

namespace {

// Starts all three documents, since each is parsed by itself; a prefix used anywhere below has to
// be declared here.
constexpr const char* kPrefixes =
    "@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n"
    "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
    "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
    "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix opts: <http://lv2plug.in/ns/ext/options#> .\n"
    "@prefix bufsz: <http://lv2plug.in/ns/ext/buf-size#> .\n"
    "@prefix param: <http://lv2plug.in/ns/ext/parameters#> .\n"
    "@prefix pprops: <http://lv2plug.in/ns/ext/port-props#> .\n"
    "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
    "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
    "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
    "@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n"
    "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
    "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n"
    "@prefix xsd: <http://www.w3.org/2001/XMLSchema#> .\n\n";

// Makes a Turtle string literal. Quotes and backslashes get a backslash and a line break becomes
// \n, as a short literal can't span lines: 5" wide becomes "5\" wide".
std::string quoted(const std::string& text) {
  std::string s = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') s += '\\';
    if (c == '\n') {
      s += "\\n";
      continue;
    }
    s += c;
  }
  return s + "\"";
}

// Nothing is escaped here, so the text must already be a valid IRI or relative file name, without
// spaces or angle brackets.
std::string iri(const std::string& text) { return "<" + text + ">"; }

// The units extension's own units for the labels it knows; others get a unit of their own.
std::string unitOf(const std::string& label) {
  static const std::map<std::string, std::string> known = {
      {"ms", "units:ms"}, {"s", "units:s"},   {"%", "units:pc"}, {"dB", "units:db"},
      {"Hz", "units:hz"}, {"kHz", "units:khz"}, {"st", "units:semitone12TET"}};
  if (const auto it = known.find(label); it != known.end()) return it->second;
  // A label such as "oct" becomes an unnamed unit that renders as "%f oct".
  return "[ a units:Unit ; rdfs:label " + quoted(label) + " ; units:symbol " + quoted(label) +
         " ; units:render " + quoted("%f " + label) + " ]";
}

// Leaves its block open: the next call closes it with "] , [" and pluginTurtle() closes the last
// one. `first` must be true for the first port alone. `rest` continues straight after the name, so
// it has to begin with " ;" if it adds properties.
void port(std::string& out, bool first, int index, const char* classes, const std::string& symbol,
          const std::string& name, const std::string& rest) {
  out += first ? "  lv2:port [\n" : "  ] , [\n";
  out += "    a " + std::string(classes) + " ;\n";
  out += "    lv2:index " + std::to_string(index) + " ;\n";
  out += "    lv2:symbol " + quoted(symbol) + " ;\n";
  out += "    lv2:name " + quoted(name) + rest;
}

}  // namespace

std::string turtleNumber(double v) {
  char text[40];
  // Shortest form that reads back as the same double, always with a point as decimal separator
  // whatever the locale; 40 characters hold any double.
  const auto r = std::to_chars(text, text + sizeof text, v);
  std::string s(text, r.ptr);
  // Turtle reads "3" as an integer and "3e-05" as a double; both are fine for numbers, but a
  // decimal point keeps every value a decimal.
  if (s.find_first_of(".e") == std::string::npos) s += ".0";
  return s;
}

std::string manifestTurtle(const PluginDescription& d, const std::vector<PresetRecord>& presets,
                           const BundleNames& names) {
  std::string out = kPrefixes;
  // The file names are relative IRIs, which resolve against the manifest's own place in the
  // bundle.
  out += iri(d.uri) + "\n  a lv2:Plugin ;\n  lv2:binary " + iri(names.binary) +
         " ;\n  rdfs:seeAlso " + iri(names.pluginTtl) + " .\n\n";
  out += iri(d.uiUri) + "\n  a ui:X11UI ;\n  ui:binary " + iri(names.uiBinary) +
         " ;\n  rdfs:seeAlso " + iri(names.pluginTtl) + " .\n";
  for (const PresetRecord& p : presets) {
    out += '\n';
    // The same IRI is built in presetsTurtle(); if the two differ, the host lists a preset but
    // finds no values for it.
    out += iri(std::string(d.uri) + "#preset-" + p.key) + "\n  a pset:Preset ;\n  lv2:appliesTo " +
           iri(d.uri) + " ;\n  rdfs:seeAlso " + iri(names.presetsTtl) + " .\n";
  }
  return out;
}

std::string pluginTurtle(const PluginDescription& d, const IPlug& plug, const BundleNames& names) {
  (void)names;
  const std::string project = std::string(d.uri) + "#project";
  std::string out = kPrefixes;
  out += iri(project) + "\n  a doap:Project ;\n  doap:name " + quoted(d.name) +
         " ;\n  doap:maintainer [\n    a foaf:Person ;\n    foaf:name " + quoted(d.maker);
  // The maker's name above has no terminator yet, so the homepage can be added or left out without
  // a stray separator.
  if (d.homepage && *d.homepage) out += " ;\n    foaf:homepage " + iri(d.homepage);
  out += "\n  ] .\n\n";

  const int n = plug.NParams();
  out += iri(d.uri) + "\n  a lv2:Plugin , lv2:" + d.pluginClass + " ;\n";
  out += "  lv2:project " + iri(project) + " ;\n";
  out += "  doap:name " + quoted(d.name) + " ;\n";
  out += "  lv2:minorVersion " + std::to_string(d.minorVersion) + " ;\n";
  out += "  lv2:microVersion " + std::to_string(d.microVersion) + " ;\n";
  out += "  lv2:requiredFeature urid:map ;\n";
  out += "  lv2:optionalFeature lv2:hardRTCapable , opts:options , bufsz:boundedBlockLength ;\n";
  out += "  opts:supportedOption bufsz:maxBlockLength , bufsz:nominalBlockLength , param:sampleRate ;\n";
  out += "  lv2:extensionData state:interface ;\n";
  out += "  ui:ui " + iri(d.uiUri) + " ;\n";

  const char* audioIn = "lv2:InputPort , lv2:AudioPort";
  const char* audioOut = "lv2:OutputPort , lv2:AudioPort";
  // The audio symbols are fixed text and, like the parameter symbols, part of what hosts may
  // store.
  port(out, true, kAudioInL, audioIn, "in_l", "Input L", " ;\n");
  port(out, false, kAudioInR, audioIn, "in_r", "Input R", " ;\n");
  port(out, false, kAudioOutL, audioOut, "out_l", "Output L", " ;\n");
  port(out, false, kAudioOutR, audioOut, "out_r", "Output R", " ;\n");
  for (int i = 0; i < n; ++i) {
    const IParam& p = *plug.GetParam(i);
    // Begins by ending the name line; each property below then ends in " ;" and a line break,
    // which the trim after the last one relies on.
    std::string rest = " ;\n";
    rest += "    lv2:default " + turtleNumber(p.GetDefault()) + " ;\n";
    rest += "    lv2:minimum " + turtleNumber(p.GetMin()) + " ;\n";
    rest += "    lv2:maximum " + turtleNumber(p.GetMax()) + " ;\n";
    // Collected first because all properties share one predicate, separated by commas; a plain
    // continuous parameter may have none and then gets no line.
    std::string props;
    auto addProp = [&props](const char* prop) { props += (props.empty() ? "" : " , ") + std::string(prop); };
    switch (p.Type()) {
      case IParam::kTypeBool: addProp("lv2:toggled"); break;
      case IParam::kTypeEnum: addProp("lv2:integer"); addProp("lv2:enumeration"); break;
      case IParam::kTypeInt: addProp("lv2:integer"); break;
      default: break;
    }
    // Curved rows put their resolution at the low end: a host's slider should do the same.
    if (p.GetShapeExponent() > 1.0 && p.GetMin() > 0.0) addProp("pprops:logarithmic");
    // Tells hosts that changing this value is costly and that they should not automate it.
    if (!p.GetCanAutomate()) addProp("pprops:expensive");
    if (!props.empty()) rest += "    lv2:portProperty " + props + " ;\n";
    if (p.Type() == IParam::kTypeEnum) {
      // One labelled point per step, with the predicate only before the first: a range of 0 to 2
      // gives three points joined by commas.
      for (int v = static_cast<int>(p.GetMin()); v <= static_cast<int>(p.GetMax()); ++v)
        rest += std::string(v == static_cast<int>(p.GetMin()) ? "    lv2:scalePoint " : " , ") +
                "[ rdfs:label " + quoted(p.GetDisplay(v)) + " ; rdf:value " + turtleNumber(v) + " ]";
      rest += " ;\n";
    }
    // An empty label means no unit.
    if (*p.GetLabel()) rest += "    units:unit " + unitOf(p.GetLabel()) + " ;\n";
    // Drops the final separator, exactly three characters (space, semicolon, line break), so the
    // block ends on a property.
    rest.resize(rest.size() - 3);
    rest += "\n";
    port(out, false, kFirstParamPort + i, "lv2:InputPort , lv2:ControlPort", portSymbol(p.GetName()),
         p.GetName(), rest);
  }
  // On by default. The DSP treats 0.5 and above as on, so both ends of this range are clear of the
  // threshold.
  port(out, false, enabledPort(n), "lv2:InputPort , lv2:ControlPort", "enabled", "Enabled",
       " ;\n    lv2:designation lv2:enabled ;\n    lv2:default 1 ;\n    lv2:minimum 0 ;\n"
       "    lv2:maximum 1 ;\n    lv2:portProperty lv2:toggled , lv2:integer\n");
  // The connection may be left out because run() writes latency only when the port has a buffer.
  port(out, false, latencyPort(n), "lv2:OutputPort , lv2:ControlPort", "latency", "Latency",
       " ;\n    lv2:designation lv2:latency ;\n    lv2:minimum 0 ;\n    lv2:maximum 192000 ;\n"
       "    lv2:portProperty lv2:reportsLatency , lv2:integer , lv2:connectionOptional ;\n"
       "    units:unit units:frame\n");
  // Monitors follow in the order of the description; run() uses the same position to pick the
  // reader, so reordering them changes the port numbers.
  for (size_t m = 0; m < d.monitors.size(); ++m) {
    const MonitorPort& mp = d.monitors[m];
    port(out, false, firstMonitorPort(n) + static_cast<int>(m), "lv2:OutputPort , lv2:ControlPort",
         mp.symbol, mp.name,
         std::string(" ;\n    lv2:minimum 0 ;\n    lv2:maximum 1 ;\n    lv2:portProperty ") +
             (mp.toggled ? "lv2:toggled , " : "") + "lv2:connectionOptional\n");
  }
  // Closes the last port's block and the whole plug-in statement.
  out += "  ] .\n\n";

  out += iri(d.uiUri) + "\n  a ui:X11UI ;\n";
  out += "  lv2:requiredFeature ui:idleInterface , ui:parent ;\n";
  out += "  lv2:optionalFeature ui:resize , ui:touch , ui:noUserResize ,\n"
         "    <http://lv2plug.in/ns/ext/instance-access> ;\n";
  // Left without a terminator: each notification below starts with its own " ;" and the full stop
  // comes after the loop.
  out += "  lv2:extensionData ui:idleInterface";
  // Asks the host to send the UI every parameter and monitor value, so a UI without instance
  // access can still follow them. Audio, enabled and latency ports are not requested.
  std::vector<std::string> watched;
  for (int i = 0; i < n; ++i) watched.push_back(portSymbol(plug.GetParam(i)->GetName()));
  for (const MonitorPort& mp : d.monitors) watched.push_back(mp.symbol);
  for (const std::string& s : watched)
    out += " ;\n  ui:portNotification [ ui:plugin " + iri(d.uri) + " ; lv2:symbol " + quoted(s) +
           " ; ui:protocol ui:floatProtocol ]";
  out += " .\n";
  return out;
}

std::string presetsTurtle(const PluginDescription& d, const IPlug& plug,
                          const std::vector<PresetRecord>& presets) {
  std::string out = kPrefixes;
  for (const PresetRecord& p : presets) {
    out += iri(std::string(d.uri) + "#preset-" + p.key) + "\n  a pset:Preset ;\n  lv2:appliesTo " +
           iri(d.uri) + " ;\n  rdfs:label " + quoted(p.label);
    // Stops at the shorter of the two lists, so a preset with fewer values leaves the remaining
    // ports unmentioned, and one with none gets no port list. Constrain() fits each value to its
    // parameter before it is written. Every entry closes its own bracket, unlike the blocks port()
    // writes.
    for (int i = 0; i < plug.NParams() && i < static_cast<int>(p.values.size()); ++i)
      out += std::string(i == 0 ? " ;\n  lv2:port [\n" : " , [\n") + "    lv2:symbol " +
             quoted(portSymbol(plug.GetParam(i)->GetName())) + " ;\n    pset:value " +
             turtleNumber(plug.GetParam(i)->Constrain(p.values[i])) + "\n  ]";
    out += " .\n\n";
  }
  return out;
}

}  // namespace lv2
