/*
 * Supplies the instantiation that the header's extern template declaration relies on.
 */
#include "render/newton_basins.h"

namespace render {

template void drawNewtonBasins(ui::TControlCanvas& canvas);

}  // namespace render
