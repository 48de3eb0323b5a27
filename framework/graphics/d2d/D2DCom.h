#pragma once
// A small owning pointer for COM interfaces (one reference held, released on reset).

#include <unknwn.h>

#include <utility>

template <typename T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(const ComPtr& o) : mP(o.mP) {
    if (mP) mP->AddRef();
  }
  ComPtr(ComPtr&& o) noexcept : mP(std::exchange(o.mP, nullptr)) {}
  ~ComPtr() { Reset(); }
  ComPtr& operator=(ComPtr o) noexcept {
    std::swap(mP, o.mP);
    return *this;
  }

  // Takes over a reference the caller already holds.
  static ComPtr Adopt(T* p) {
    ComPtr c;
    c.mP = p;
    return c;
  }

  void Reset() {
    if (mP) std::exchange(mP, nullptr)->Release();
  }
  T* Get() const { return mP; }
  T* operator->() const { return mP; }
  explicit operator bool() const { return mP != nullptr; }
  // For out-parameters: releases what is held and returns the slot.
  T** Put() {
    Reset();
    return &mP;
  }
  void** PutVoid() { return reinterpret_cast<void**>(Put()); }

  template <typename U>
  ComPtr<U> As() const {
    ComPtr<U> u;
    if (mP) mP->QueryInterface(__uuidof(U), u.PutVoid());
    return u;
  }

 private:
  T* mP = nullptr;
};
