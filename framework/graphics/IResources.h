#pragma once
// Resources embedded in the module (fonts, PNG artwork), found by file name, e.g.
// "Roboto-Regular.ttf". CMake's corvane_embed_resource() adds them; each registers itself
// before main runs.

#include <cstddef>

struct IResource {
  const unsigned char* data = nullptr;
  size_t size = 0;
  bool Valid() const { return data != nullptr && size > 0; }
};

// The resource of that name, or an invalid one.
IResource FindEmbeddedResource(const char* name);

// Registration (called by the generated code). The last registration of a name wins.
void RegisterEmbeddedResource(const char* name, const unsigned char* data, size_t size);

// Number of registered resources (for diagnostics).
int NEmbeddedResources();
