#pragma once
// Opening an editor for a plug-in and keeping it in step with the plug-in, whatever format
// wrapper hosts it. Every call on the UI thread.

#include <memory>

#include "framework/graphics/IGraphics.h"

class IPluginBase;

// The plug-in's editor graphics at the size and draw scale it last had (or the project
// holds), laid out and attached as the plug-in's current editor; every later size or scale
// change is remembered. Null when the plug-in makes none or an editor is open already.
std::unique_ptr<IGraphics> OpenEditorGraphics(IPluginBase& plug, float screenScale);
// Detaches the graphics from the plug-in, remembering their size.
void CloseEditorGraphics(IPluginBase& plug, IGraphics& graphics);
// The plug-in's editor record changed (a project was loaded): size, scale and the layout
// follow it.
void ApplyEditorState(IPluginBase& plug, IGraphics& graphics);
// Values change from many places: host automation (on the audio thread), the host's own
// writes, a restored state, another control bound to the same parameter. Every control shows
// what its parameter holds; the control under a drag is left alone, it is the one changing it.
void ShowParameterValues(IGraphics& graphics);
