// The menu script reader on any text: it must not fault, and what it builds stays within
// the menu's limits (at most 50 items, texts within the string cap, notes on real lines).
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/util/text.h"
#include "fuzz/harness.h"
#include "menu/script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lumora;
    using vantor_fuzz::Check;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    static MenuScript menu;  // large: kept out of the fuzzer's stack
    menu = MenuScript{};
    std::vector<ScriptNote> notes;
    ParseMenuScriptText(text, menu, &notes);

    Check(menu.LastItem >= -1 && menu.LastItem < kMaxItems, "item count within the table");
    Check(menu.StartFile.size() <= vantor::kMaxText && menu.ExemptKeys.size() <= vantor::kMaxText,
          "settings within the string cap");
    for (int i = 0; i <= menu.LastItem; ++i) {
        const MenuItem& item = menu.Item(i);
        for (const std::string* s :
             {&item.Text, &item.Flags, &item.Display, &item.Spawn, &item.Info}) {
            Check(s->size() <= vantor::kMaxText, "item text within the string cap");
        }
    }
    // Lines end at CR LF, LF or CR: no note may name a line past the last.
    std::size_t lines = 1;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == '\n' || (data[i] == '\r' && !(i + 1 < size && data[i + 1] == '\n'))) ++lines;
    }
    for (const ScriptNote& n : notes) {
        Check(n.Line >= 0 && static_cast<std::size_t>(n.Line) <= lines, "note on a real line");
        Check(ScriptNoteText(n.Kind) != nullptr, "every note kind has a text");
    }

    // Reading is deterministic: the same text gives the same menu.
    static MenuScript again;
    again = MenuScript{};
    ParseMenuScriptText(text, again, nullptr);
    Check(again.LastItem == menu.LastItem && again.StartFile == menu.StartFile,
          "the same text reads the same");
    for (int i = 0; i <= menu.LastItem; ++i) {
        Check(
            again.Item(i).Text == menu.Item(i).Text && again.Item(i).Hotkey == menu.Item(i).Hotkey,
            "the same items");
    }
    return 0;
}
