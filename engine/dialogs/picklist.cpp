// The pick list: the labels are all written again whenever the selection changes.
#include "engine/dialogs/picklist.h"

#include "engine/bbsfiles/sysfiles.h"
#include "engine/dialogs/box.h"
#include "engine/dialogs/keyboard.h"
#include "engine/term/keycodes.h"
#include "engine/util/colour.h"

namespace vantor {

namespace {

using key::kEnter;
using key::kEscape;

void DrawLabels(std::span<const std::string_view> labels, int x, int y, int selected) {
    const std::uint8_t normal = ColourPair(ConfigNumber(configra::WindowTextColour),
                                           ConfigNumber(configra::WindowBackColour));
    const std::uint8_t bar =
        ColourPair(ConfigNumber(configra::BarTextColour), ConfigNumber(configra::BarBackColour));
    for (std::size_t i = 0; i < labels.size(); ++i) {
        // A label's bar is only as wide as its text, and rewriting every label is what removes the
        // bar from the one selected before.
        WriteWindowCells(x, y + static_cast<int>(i), labels[i],
                         static_cast<int>(i) == selected ? bar : normal);
    }
}

}  // namespace

PickResult PickList(std::span<const std::string_view> labels, int x, int y, int initial) {
    const int count = static_cast<int>(labels.size());
    int selected = (initial >= 0 && initial < count) ? initial : -1;
    DrawLabels(labels, x, y, selected);
    for (;;) {
        const DialogKey k = WaitLocalKey();
        // Escape also returns the current selection, so the key must be checked before the choice
        // is used.
        if (k.ch == kEnter || k.ch == kEscape) return PickResult{k.ch, selected};
        // An empty list stops here, before the remainder by count below could divide by zero; only
        // Enter or Escape ends it, with choice -1.
        if (k.ch != 0 || count == 0) continue;
        int next = selected;
        // Both directions wrap: with three labels, Down from 2 gives 3 % 3 = 0, and Up from 0
        // gives 2.
        if (k.scan == scan::kDown) next = selected < 0 ? 0 : (selected + 1) % count;
        if (k.scan == scan::kUp) next = selected <= 0 ? count - 1 : selected - 1;
        if (next != selected) {
            selected = next;
            DrawLabels(labels, x, y, selected);
        }
    }
}

}  // namespace vantor
