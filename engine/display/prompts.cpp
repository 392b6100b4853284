// The language prompt reader. The prompt file holds the number of its last prompt, an
// index of stored starts and, for each prompt, a colour byte and the text; every call
// opens, reads and closes the file, so nothing is cached.
#include "engine/display/prompts.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/bbsfiles/promptfile.h"
#include "engine/bbsfiles/sysfiles.h"
#include "engine/util/colour.h"
#include "engine/util/text.h"
#include "platform/numbers.h"
#include "platform/platform.h"

namespace vantor {

namespace {

constexpr char kCtrlK = 11;
constexpr char kMarkerWord = static_cast<char>(255);

// The colour code that starts every prompt: background digit, then text-colour digit.
std::string ColourCode(std::uint8_t colour) {
    std::uint8_t attr = colour;
    if (colour == 0) {
        // The board's default prompt colours.
        attr = ColourPair(ConfigNumber(configra::PromptTextColour),
                          ConfigNumber(configra::PromptBackColour));
    }
    std::string code;
    code += kCtrlK;
    code += '[';
    code += plat::HexDigitChar(attr >> 4);
    code += plat::HexDigitChar(attr);
    return code;
}

bool ReadWord(plat::File& file, std::int64_t size, std::int64_t position, std::uint16_t& word) {
    if (position < 0 || position + 2 > size) return false;
    std::uint8_t bytes[2];
    file.Seek(position);
    if (file.Read(bytes, 2) != 2) return false;
    word = static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
    return true;
}

// Reads prompt n's colour byte and text; false when the file does not hold prompt n.
bool ReadPrompt(std::uint16_t n, std::uint8_t& colour, std::string& text) {
    auto file = plat::FileOpen(LanguageString(languagera::LanguageDefFile), plat::OpenMode::Read);
    if (!file.Ok()) return false;
    const std::int64_t size = file->Size();
    std::uint16_t last = 0;
    std::uint16_t stored = 0;
    std::uint16_t storedNext = 0;
    bool ok = n >= 1 && ReadWord(*file, size, 0, last) && n <= last &&
              ReadWord(*file, size, 2 * std::int64_t{n}, stored) &&
              (n == last || ReadWord(*file, size, 2 * std::int64_t{n} + 2, storedNext));
    if (ok) {
        const std::int64_t start = PromptPositionOf(stored);
        const std::int64_t end = n == last ? size : PromptPositionOf(storedNext);
        ok = start < size;
        if (ok) {
            std::uint8_t bytes[1 + kMaxText];
            std::int64_t length = end - (start + 1);
            if (length < 0) length = 0;
            if (length > static_cast<std::int64_t>(kMaxText)) length = kMaxText;
            file->Seek(start);
            const std::size_t got = file->Read(bytes, 1 + static_cast<std::size_t>(length));
            ok = got >= 1;
            if (ok) {
                colour = bytes[0];
                text.assign(reinterpret_cast<const char*>(bytes + 1), got - 1);
            }
        }
    }
    return ok;
}

// Takes off the marker at the end of a prompt's text, and with the byte 255 also the word
// the text begins with, up to and including its first blank.
void DropMarker(std::string& text) {
    if (text.empty()) return;
    const char marker = text.back();
    if (marker == 'Y' || marker == 'N' || marker == '*') {
        text.pop_back();
    } else if (marker == kMarkerWord) {
        text.pop_back();
        const std::size_t blank = text.find(' ');
        if (blank != std::string::npos) text.erase(0, blank + 1);
    }
}

}  // namespace

std::string LanguagePrompt(std::uint16_t n) {
    std::uint8_t colour = 0;
    std::string text;
    // A prompt the file does not hold shows as nothing, in the default prompt colours.
    if (!ReadPrompt(n, colour, text)) return ColourCode(0);
    DropMarker(text);
    return ColourCode(colour) + text;
}

}  // namespace vantor
