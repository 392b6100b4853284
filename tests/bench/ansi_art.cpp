// A deterministic generator of menu-screen-like ANSI art.
#include "tests/bench/ansi_art.h"

#include <cstdint>
#include <string_view>

namespace bench {

namespace {

// A small linear congruential generator: the same art on every machine.
struct Random {
    std::uint32_t state;
    unsigned Below(unsigned n) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % n;
    }
};

constexpr unsigned char kGlyphs[] = {176, 177, 178, 219, 220, 223, 221, 222, 254, 196, 205};
constexpr std::string_view kWords[] = {
    "Welcome", "to",      "the",        "Lumora",    "board", "files",  "messages", "doors",
    "chat",    "[F]iles", "[M]essages", "[G]oodbye", "Sysop", "online", "node",     "news",
};

void AddColour(std::string& out, Random& r) {
    switch (r.Below(3)) {
        case 0:  // full colour: intensity, foreground, background
            out += "\x1b[";
            out += r.Below(2) ? "1;" : "0;";
            out += std::to_string(30 + r.Below(8));
            out += ';';
            out += std::to_string(40 + r.Below(8));
            out += 'm';
            break;
        case 1:  // foreground only
            out += "\x1b[" + std::to_string(30 + r.Below(8)) + "m";
            break;
        default:  // intensity and foreground
            out += "\x1b[" + std::string(r.Below(2) ? "1" : "0") + ";" +
                   std::to_string(30 + r.Below(8)) + "m";
            break;
    }
}

// One line of at most 79 visible columns, ending in CR LF.
void AddLine(std::string& out, Random& r) {
    unsigned col = 0;
    while (col < 72) {
        const unsigned kind = r.Below(20);
        if (kind < 7) {
            AddColour(out, r);
            const unsigned run = 1 + r.Below(10);
            const unsigned char glyph = kGlyphs[r.Below(sizeof kGlyphs)];
            out.append(run, static_cast<char>(glyph));
            col += run;
        } else if (kind < 11) {
            const std::string_view w = kWords[r.Below(std::size(kWords))];
            out += w;
            out += ' ';
            col += static_cast<unsigned>(w.size()) + 1;
        } else if (kind < 13) {
            const unsigned n = 1 + r.Below(8);
            out += "\x1b[" + std::to_string(n) + "C";
            col += n;
        } else {
            const unsigned run = 1 + r.Below(6);
            out.append(run, ' ');
            col += run;
        }
    }
    if (r.Below(4) == 0) out += "\x1b[K";
    out += "\r\n";
}

}  // namespace

std::string MakeAnsiArt(std::size_t bytes, unsigned seed) {
    Random r{seed};
    std::string out;
    out.reserve(bytes + 256);
    unsigned line = 0;
    while (out.size() < bytes) {
        if (line % 23 == 0) out += "\x1b[0;37;40m\x1b[2J\x1b[1;1H";
        // Now and then a line starts at a place of its own, as in drawn art.
        if (r.Below(8) == 0)
            out += "\x1b[" + std::to_string(1 + line % 23) + ";" + std::to_string(1 + r.Below(4)) +
                   "H";
        AddLine(out, r);
        ++line;
    }
    out += "\x1b[0m\r\n";
    out += kArtEndMarker;
    return out;
}

}  // namespace bench
