#pragma once
// The checks corvane-host runs against a loaded module, grouped by subject.

#include <string>

#include "tools/host/HostObjects.h"
#include "tools/host/Instance.h"
#include "tools/host/Report.h"

namespace host {

struct Context {
  Report& report;
  IPluginFactory* factory = nullptr;
  char cid[16] = {};
  HostApplication& hostApp;
  ComponentHandler& handler;
};

// The factory, its class and the parameters, as a host's scan shows them.
void listModule(Context& c);

void checkFactory(Context& c);
void checkInterfaces(Context& c);
void checkParameters(Context& c);
void checkBuses(Context& c);
void checkSetup(Context& c);
void checkProcessing(Context& c);
void checkParameterChanges(Context& c);
void checkTailLatencyBypass(Context& c);
void checkState(Context& c);
void checkMisuse(Context& c);
void checkLifecycle(Context& c);

}  // namespace host
