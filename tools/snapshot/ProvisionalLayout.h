#pragma once
// Places the editor's controls that exist so far, at their final rectangles, bindings and
// tags, for the snapshot tool, its tests and the editor benchmark. The plug-in's own
// editor layout replaces this function once it exists.

class Corvane;
class IGraphics;

// Attaches the controls to g (drawer controls hidden unless plug.mDrawerOpen) and applies
// the Mode-dependent visibility.
void LayoutSnapshotEditor(IGraphics& g, Corvane& plug);
