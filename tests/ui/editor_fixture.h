#pragma once
// A test fixture around uitest::Editor (the plug-in with an off-screen editor and a host
// that records edit gestures), for tests of single controls.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ui/UiTestSupport.h"

namespace uitest {

struct EditorFixture : ::testing::Test {
  std::unique_ptr<Editor> editor;
  IGraphics* g = nullptr;

  void Make(float scale = 1.f) {
    editor.reset();  // one plug-in and editor at a time
    editor = std::make_unique<Editor>(scale);
    g = editor->g.get();
  }
  void SetUp() override { Make(); }

  FakeHost& Host() { return editor->host; }
  void SetPlain(int param, double v) { editor->SetPlain(param, v); }
  // Values the host received for the parameter, in order.
  std::vector<double> Performed(int param) const {
    std::vector<double> v;
    for (const auto& e : editor->host.events)
      if (e.kind == 'P' && e.param == param) v.push_back(e.value);
    return v;
  }
  void Click(float x, float y, const IMouseMod& mod = IMouseMod(true)) { editor->Click(x, y, mod); }
  IColor At(float x, float y) const { return editor->At(x, y); }
};

inline int Luma(const IColor& c) { return (c.R * 3 + c.G * 6 + c.B) / 10; }

}  // namespace uitest
