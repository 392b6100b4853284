// The language prompt reader over any prompt file. The first two input bytes are a
// prompt number; the rest is the file. Prompts around that number, the file's own last
// prompt and the numbers outside it are read: each result is the colour code and a text
// of at most 255 characters taken from the file in one piece, and none ends the program.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/bbsfiles/records.h"
#include "engine/bbsfiles/sysfiles.h"
#include "engine/display/prompts.h"
#include "fuzz/harness.h"

namespace {

using vantor_fuzz::Check;

bool HexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

void CheckPrompt(std::uint16_t n, std::string_view file) {
    const std::string p = vantor::LanguagePrompt(n);
    Check(p.size() >= 4 && p[0] == '\x0b' && p[1] == '[' && HexDigit(p[2]) && HexDigit(p[3]),
          "a prompt begins with its colour code");
    const std::string_view text = std::string_view(p).substr(4);
    Check(text.size() <= 255, "a prompt's text holds at most 255 characters");
    Check(text.empty() || file.find(text) != std::string_view::npos,
          "a prompt's text is a piece of the file");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const auto n = static_cast<std::uint16_t>(data[0] | (data[1] << 8));
    const std::string_view file(reinterpret_cast<const char*>(data + 2), size - 2);

    vantor_fuzz::Run run;
    const std::string path = vantor_fuzz::SysPath("PROMPTS.RAL");
    vantor_fuzz::WriteHostFile(path, file);
    vantor::SetString(vantor::Engine().Records.LanguageRa.bytes,
                      vantor::languagera::LanguageDefFile, path);
    // Default prompt colours from the file's first bytes, so colour 0 meets odd values.
    vantor::SetNumber(vantor::Engine().Records.ConfigRa.bytes, vantor::configra::PromptTextColour,
                      file.empty() ? 0 : static_cast<std::uint8_t>(file[0]));
    vantor::SetNumber(vantor::Engine().Records.ConfigRa.bytes, vantor::configra::PromptBackColour,
                      file.size() < 2 ? 0 : static_cast<std::uint8_t>(file[1]));
    const std::uint16_t last =
        file.size() < 2 ? 0
                        : static_cast<std::uint16_t>(static_cast<std::uint8_t>(file[0]) |
                                                     (static_cast<std::uint8_t>(file[1]) << 8));
    const int code = vantor_fuzz::Trapped([&] {
        for (std::uint16_t m :
             {n, static_cast<std::uint16_t>(n + 1), last, static_cast<std::uint16_t>(last + 1),
              std::uint16_t{0}, std::uint16_t{1}, std::uint16_t{0xFFFF}}) {
            CheckPrompt(m, file);
        }
    });
    Check(code == -1, "reading a prompt never ends the program");
    return 0;
}
