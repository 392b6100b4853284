// Generated ANSI art for throughput figures: screens of colour changes, CP437 block and
// shade glyphs, words, cursor-forward and cursor-position sequences and line ends, the way
// a drawing program saves a menu screen. Only ESC, CR and LF appear as control bytes, so
// nothing in it is taken for a text control code or ends the file early.
#pragma once

#include <cstddef>
#include <string>

namespace bench {

// The text that ends every generated file, so a reader can tell when all of it arrived.
inline constexpr char kArtEndMarker[] = "<<end of the bench art>>";

// About `bytes` bytes of art (never less), the same for the same seed, ending in the
// marker.
std::string MakeAnsiArt(std::size_t bytes, unsigned seed = 1);

}  // namespace bench
