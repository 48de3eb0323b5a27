/*
 * Finds the binary inside a bundle, loads it and runs its entry function, and undoes this in
 * unload. The handle is stored as soon as the library is open, so unload, or the destructor
 * through it, also closes a library whose load failed later. The exit pointer is kept only if the
 * entry function succeeded, which keeps entry and exit paired. Everything obtained through
 * getPluginFactory has its code in the library and must be released before unload.
 */
#include "tools/host/Module.h"

#include <sys/stat.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <sys/utsname.h>
#endif

namespace host {

namespace {

// A path that does not exist answers false, so load treats it as a binary and the loader reports
// the error. Symbolic links are followed.
bool isDirectory(const std::string& p) {
  struct stat st {};
  return stat(p.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == S_IFDIR;
}

// The last character is kept so that the root "/" survives. Without the stripping,
// "dir/Name.vst3/" would give bundleName an empty name.
std::string stripSlashes(std::string p) {
  while (p.size() > 1 && (p.back() == '/' || p.back() == '\\')) p.pop_back();
  return p;
}

// "dir/Name.vst3" -> "Name".
std::string bundleName(const std::string& bundle) {
  const size_t slash = bundle.find_last_of("/\\");
  std::string name = slash == std::string::npos ? bundle : bundle.substr(slash + 1);
  // A name that is just ".vst3" is left as it is, so the result does not become empty.
  if (name.size() > 5 && name.compare(name.size() - 5, 5, ".vst3") == 0) name.resize(name.size() - 5);
  return name;
}

}  // namespace

bool Module::load(const std::string& path) {
  const std::string p = stripSlashes(path);
  if (isDirectory(p)) {
    mBundle = p;
#if defined(_WIN32)
    mBinary = p + "/Contents/x86_64-win/" + bundleName(p) + ".vst3";
#else
    // The folder follows the running machine: on x86_64, Name.vst3 leads to
    // Contents/x86_64-linux/Name.so.
    utsname u{};
    uname(&u);
    mBinary = p + "/Contents/" + u.machine + "-linux/" + bundleName(p) + ".so";
#endif
  } else {
    mBinary = p;
  }

#if defined(_WIN32)
  // The path is UTF-8 on our side; the wide loader takes any name the file system holds.
  std::wstring wide(MultiByteToWideChar(CP_UTF8, 0, mBinary.c_str(), -1, nullptr, 0), L'\0');
  // The length asked for above includes the terminator, because -1 was passed as the source
  // length. Zero means the conversion failed.
  if (!wide.empty())
    MultiByteToWideChar(CP_UTF8, 0, mBinary.c_str(), -1, wide.data(), static_cast<int>(wide.size()));
  HMODULE h = wide.empty() ? nullptr : LoadLibraryW(wide.c_str());
  if (!h) {
    mError = "cannot load " + mBinary + " (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  mHandle = h;
  auto sym = [h](const char* name) { return reinterpret_cast<void*>(GetProcAddress(h, name)); };
  auto init = reinterpret_cast<bool (*)()>(sym("InitDll"));
  mExit = reinterpret_cast<bool (*)()>(sym("ExitDll"));
  getPluginFactory = reinterpret_cast<vst3::IPluginFactory* (*)()>(sym("GetPluginFactory"));
  if (!init || !mExit || !getPluginFactory) {
    mExit = nullptr;
    mError = "missing InitDll, ExitDll or GetPluginFactory";
    return false;
  }
  if (!init()) {
    mExit = nullptr;  // never entered: no exit either
    mError = "InitDll failed";
    return false;
  }
#else
  // RTLD_NOW makes unresolved symbols fail here and not in the middle of a later call; RTLD_LOCAL
  // keeps the module's symbols from resolving those of libraries loaded afterwards.
  void* h = dlopen(mBinary.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    const char* e = dlerror();
    mError = std::string("cannot load ") + mBinary + ": " + (e ? e : "?");
    return false;
  }
  mHandle = h;
  auto entry = reinterpret_cast<bool (*)(void*)>(dlsym(h, "ModuleEntry"));
  mExit = reinterpret_cast<bool (*)()>(dlsym(h, "ModuleExit"));
  getPluginFactory = reinterpret_cast<vst3::IPluginFactory* (*)()>(dlsym(h, "GetPluginFactory"));
  if (!entry || !mExit || !getPluginFactory) {
    mExit = nullptr;
    mError = "missing ModuleEntry, ModuleExit or GetPluginFactory";
    return false;
  }
  if (!entry(h)) {
    mExit = nullptr;
    mError = "ModuleEntry failed";
    return false;
  }
#endif
  return true;
}

bool Module::unload() {
  if (!mHandle) return true;
  // Has to run while the code is still mapped. Without an exit pointer there is nothing to leave,
  // which counts as success.
  const bool exited = !mExit || mExit();
#if defined(_WIN32)
  FreeLibrary(static_cast<HMODULE>(mHandle));
#elif defined(__SANITIZE_ADDRESS__)
  // Left mapped: the leak check at exit can then name the module's own frames.
#else
  dlclose(mHandle);
#endif
  mHandle = nullptr;
  mExit = nullptr;
  getPluginFactory = nullptr;
  return exited;
}

}  // namespace host
