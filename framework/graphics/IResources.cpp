#include "framework/graphics/IResources.h"

#include <map>
#include <string>

namespace {
// Function-local, so registrations from other translation units' static initialisers
// always find it constructed.
std::map<std::string, IResource>& Registry() {
  static std::map<std::string, IResource> registry;
  return registry;
}
}  // namespace

IResource FindEmbeddedResource(const char* name) {
  if (!name) return {};
  auto it = Registry().find(name);
  return it == Registry().end() ? IResource{} : it->second;
}

void RegisterEmbeddedResource(const char* name, const unsigned char* data, size_t size) {
  Registry()[name] = IResource{data, size};
}

int NEmbeddedResources() { return static_cast<int>(Registry().size()); }
