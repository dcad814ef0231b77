// Built as a part of a layer that must know nothing of screens (the events, the modes without a
// terminal): the toolkit stands above them, so this include must not be found. The layer tests
// build it with each of those layers' include paths (the build fails) and with the screen
// layer's (it builds), so the failure is the layering's.
#include "base/Cp437.h"
#include "screen/Toolkit.h"

int ToolkitProbe() { return kalomer::Cp437Glyphs.size() > 0 ? 1 : 0; }
