// Canvas drawing.
#include "platform/gfx/batcher.h"

namespace vorn {

void LayoutScreenCanvases(Engine&) {}
void DrawCanvases(Engine&, Batcher&, Camera*) {}

}  // namespace vorn
