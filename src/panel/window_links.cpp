/*
 * Converts window positions between stored twips and pixels, using the host's own ratio for each
 * axis; at 15 twips per pixel, 100 pixels become 1500 twips.
 */
#include "panel/window_links.h"

#include <cmath>

namespace zephyra {

int PixelsToTwipsX(platform::Host& host, double pixels) {
  return static_cast<int>(std::lround(pixels * host.twipsPerPixelX()));
}
int PixelsToTwipsY(platform::Host& host, double pixels) {
  return static_cast<int>(std::lround(pixels * host.twipsPerPixelY()));
}
int TwipsToPixelsX(platform::Host& host, double twips) {
  return ui::twipsToPixels(twips, host.twipsPerPixelX());
}
int TwipsToPixelsY(platform::Host& host, double twips) {
  return ui::twipsToPixels(twips, host.twipsPerPixelY());
}

}  // namespace zephyra
