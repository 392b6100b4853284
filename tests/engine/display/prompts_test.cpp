// The language prompt reader: positions from the stored starts, the colour code in front,
// the markers at the end, and a safe result for prompts the file does not hold.
#include <gtest/gtest.h>

#include <string>

#include "engine/bbsfiles/records.h"
#include "engine/bbsfiles/sysfiles.h"
#include "engine/display/prompts.h"
#include "tests/engine/display/display_fixture.h"

namespace vantor_test {
namespace {

using namespace vantor;

// Expected results start with this byte, then "[" and two hex digits, background before text:
// background 1 with text 14 gives "[1E".
const std::string kK = "\x0b";

class Prompts : public DisplayTest {};

// Gives the two bytes of a 16-bit number, low byte first, as the count and the starts in a prompt
// file's index are stored.
std::string Word(std::uint16_t w) {
    return std::string{static_cast<char>(w & 0xFF), static_cast<char>(w >> 8)};
}

// 200 is 0x00C8, whose high byte 0 takes nothing off; 300 is 0x012C, whose high byte 1 moves the
// position back to 299.
TEST_F(Prompts, StoredStartLessItsHighByteIsThePosition) {
    // Prompt 1 stored at 200 lies at 200; prompt 2 stored at 300 lies at 299.
    std::string file = Word(2) + Word(200) + Word(300);
    // The index fills only 6 bytes, so zeros pad the file until prompt 1's colour byte falls at
    // offset 200.
    file.resize(200, '\0');
    file +=
        "\x1e"
        "first";
    // The colour byte and "first" fill 200 to 205. The x bytes from 206 to 298 belong to prompt 1
    // too, since a prompt runs up to the next one's position.
    file.resize(299, 'x');
    file +=
        "\x4f"
        "second";
    const std::string path = WriteFile("p.ral", file);
    SetString(Engine().Records.LanguageRa.bytes, languagera::LanguageDefFile, path);
    EXPECT_EQ(LanguagePrompt(1), kK + "[1E" + "first" + std::string(299 - 206, 'x'));
    EXPECT_EQ(LanguagePrompt(2), kK + "[4F" + "second") << "the last prompt runs to the end";
}

TEST_F(Prompts, ColourCodeAndMarkers) {
    SetNumber(Engine().Records.ConfigRa.bytes, configra::PromptTextColour, 14);
    SetNumber(Engine().Records.ConfigRa.bytes, configra::PromptBackColour, 1);
    // The count is 9 but only eight prompts have text, which leaves prompt 9 counted and empty.
    WritePromptFile(9, {
                           {1, {0x1E, "plain"}},
                           {2, {0x8F, "blinking"}},
                           {3, {0x00, "default colours"}},
                           {4, {0x07, "Continue Y"}},
                           {5, {0x07, "Lights ON"}},
                           {6, {0x07, "Star*"}},
                           {7, {0x07, "YN Continue?\xff"}},
                           {8, {0x07, "NoBlank\xff"}},
                       });
    EXPECT_EQ(LanguagePrompt(1), kK + "[1Eplain");
    EXPECT_EQ(LanguagePrompt(2), kK + "[8Fblinking");
    // A colour byte of 0 selects the configured colours, here 1 and 14.
    EXPECT_EQ(LanguagePrompt(3), kK + "[1Edefault colours");
    EXPECT_EQ(LanguagePrompt(4), kK + "[07Continue ");
    // A final Y, N or star is a marker and is dropped, even where it ends a word, as in "Lights
    // ON".
    EXPECT_EQ(LanguagePrompt(5), kK + "[07Lights O");
    EXPECT_EQ(LanguagePrompt(6), kK + "[07Star");
    // A final 0xFF also takes the text up to the first blank with it; prompt 8 has no blank and
    // loses only the marker.
    EXPECT_EQ(LanguagePrompt(7), kK + "[07Continue?");
    EXPECT_EQ(LanguagePrompt(8), kK + "[07NoBlank");
    EXPECT_EQ(LanguagePrompt(9), kK + "[1E") << "an empty prompt in the default colours";
}

TEST_F(Prompts, LongPromptIsCutAt255) {
    WritePromptFile(2, {{1, {0x07, std::string(300, 'a')}}, {2, {0x07, "next"}}});
    // The limit of 255 counts the text without its colour code, and cutting prompt 1 does not
    // shift where prompt 2 is read.
    EXPECT_EQ(LanguagePrompt(1), kK + "[07" + std::string(255, 'a'));
    EXPECT_EQ(LanguagePrompt(2), kK + "[07next");
}

TEST_F(Prompts, PromptsTheFileDoesNotHoldGiveTheColourCodeAlone) {
    SetNumber(Engine().Records.ConfigRa.bytes, configra::PromptTextColour, 14);
    SetNumber(Engine().Records.ConfigRa.bytes, configra::PromptBackColour, 1);
    const std::string none = kK + "[1E";
    EXPECT_EQ(LanguagePrompt(5), none) << "no prompt file named";

    SetString(Engine().Records.LanguageRa.bytes, languagera::LanguageDefFile,
              Dir("") + "missing.ral");
    EXPECT_EQ(LanguagePrompt(5), none) << "a missing prompt file";

    WritePromptFile(3, {{3, {0x07, "three"}}});
    // Numbers start at 1: the entry of prompt n lies at offset 2n, so 0 would land on the count
    // itself.
    EXPECT_EQ(LanguagePrompt(0), none);
    EXPECT_EQ(LanguagePrompt(4), none);
    EXPECT_EQ(LanguagePrompt(65535), none);
    EXPECT_EQ(LanguagePrompt(3), kK + "[07three");

    // An index shorter than its count, and a start beyond the end of the file.
    std::string path = WriteFile("short.ral", Word(50) + Word(6));
    SetString(Engine().Records.LanguageRa.bytes, languagera::LanguageDefFile, path);
    // The count admits prompt 40, but its entry would lie at offset 80 of a 4-byte file.
    EXPECT_EQ(LanguagePrompt(40), none);
    path = WriteFile("beyond.ral", Word(1) + Word(9000));
    SetString(Engine().Records.LanguageRa.bytes, languagera::LanguageDefFile, path);
    EXPECT_EQ(LanguagePrompt(1), none);
    // A next prompt that starts before this one leaves this one empty.
    path = WriteFile("backwards.ral", Word(2) + Word(6) + Word(4) +
                                          "\x1e"
                                          "text");
    SetString(Engine().Records.LanguageRa.bytes, languagera::LanguageDefFile, path);
    // The start is 6 and the next is 4, so the length would be negative; it counts as no text.
    EXPECT_EQ(LanguagePrompt(1), kK + "[1E");
}

}  // namespace
}  // namespace vantor_test
