// The display pipeline on any text, with any board data behind it. Input:
//   byte 0   bits 0-1 the caller's graphics mode (ASCII, ANSI, AVATAR, ANSI and AVATAR
//            flags both set); bits 2-3 the way in (DisplayChunk, OutputText, a display
//            file, a stoppable display file); bit 4 AllowRunCode; bit 5 the timer runs,
//            so waits for Enter also run the watchdog's status bar and minute steps;
//            bit 6 a local call; bit 7 the status-bar window
//   byte 1-2 n, the length of the board data (little-endian)
//   n bytes  the board data, repeated to fill ExitInfo, CONFIG.RA, LIMITS.RA, LANGUAGE.RA,
//            MSGINFO.BBS and the area and group records in turn
//   the rest the text shown
// The scratch board holds a prompt file and a few display files (one that shows itself,
// and FUZZ.ASC, the text itself) for the codes that reach them. Waits for Enter are answered by the
// caller, commands do nothing. The shut-down that Ctrl-K X (hang-up) leads to is an expected end.
// A text whose only control bytes are value codes sends the caller no control byte at
// all, whatever the records hold: a value from the caller's record is shown as text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/bbsfiles/areafiles.h"
#include "engine/bbsfiles/exitinfo.h"
#include "engine/bbsfiles/promptfile.h"
#include "engine/bbsfiles/records.h"
#include "engine/bbsfiles/sysfiles.h"
#include "engine/display/displayfile.h"
#include "engine/state/session.h"
#include "engine/term/output.h"
#include "fuzz/harness.h"
#include "platform/platform.h"

namespace {

using namespace vantor;
using vantor_fuzz::Check;

// Prompts 1 to 3, 117, 118, 476-480 and 651-653, some with codes of their own; prompt
// 3 shows itself.
std::string PromptFile() {
    const std::pair<std::uint16_t, std::string> prompts[] = {
        {1,
         "\x1e"
         "Plain prompt"},
        {2,
         "\x0f"
         "Value \x0b"
         "O and \x06"
         "A\x0b[1F colour"},
        {3,
         "\x07"
         "Again \x0b]003 and again"},
        {117,
         "\x0a"
         "Yes"},
        {118,
         "\x0c"
         "No"},
        {476,
         "\x07"
         "DD-MM-YY"},
        {477,
         "\x07"
         "MM-DD-YY"},
        {651,
         "\x07"
         "Unknown"},
        {652,
         "\x07"
         "MaleN"},
        {653,
         "\x07"
         "YN Female\xff"},
    };
    const std::uint16_t last = 700;
    std::string index(2 + 2 * last, '\0');
    std::string body;
    auto put = [&](std::size_t at, std::uint16_t w) {
        index[at] = static_cast<char>(w & 0xFF);
        index[at + 1] = static_cast<char>(w >> 8);
    };
    put(0, last);
    for (std::uint16_t n = 1; n <= last; ++n) {
        put(2 * n, PromptStoredStartFor(static_cast<std::uint32_t>(index.size() + body.size())));
        std::string text = std::string(1, '\0');
        for (const auto& [number, t] : prompts) {
            if (number == n) text = t;
        }
        body += text;
    }
    return index + body;
}

// The same board for every input, whatever the last one left behind (a log, a drop file).
void PrepareBoard(std::string_view text) {
    static const std::string prompts = PromptFile();
    vantor_fuzz::ClearBoard();
    vantor_fuzz::WriteHostFile(vantor_fuzz::SysPath("PROMPTS.RAL"), prompts);
    // The text itself as a display file, so that it can also show itself.
    vantor_fuzz::WriteHostFile(vantor_fuzz::ProgPath("FUZZ.ASC"), text);
    vantor_fuzz::WriteHostFile(vantor_fuzz::ProgPath("SELF.ASC"),
                               "Self \x0b!SELF|again\x02\x0b[1E\x1b[2J");
    vantor_fuzz::WriteHostFile(vantor_fuzz::ProgPath("NEWS.ANS"),
                               "\x1b[1;33mNews\x1b[0m \x0b"
                               "B\x1b[s\x1b[5;5H*\x1b[u");
    vantor_fuzz::WriteHostFile(vantor_fuzz::ProgPath("NEWS.AVT"),
                               "\x16\x01\x1e"
                               "News\x16\x08\x05\x0a"
                               "*\x19-\x28\x0c");
    vantor_fuzz::WriteHostFile(vantor_fuzz::ProgPath("NEWS.ASC"),
                               "News \x01 \x17 \x06W\x1a hidden");
}

// Fills the records from the board data, repeated; nothing when there is none.
void FillRecords(const std::uint8_t* data, std::size_t n) {
    if (n == 0) return;
    std::uint8_t* const records[] = {
        Engine().Records.ExitInfo.bytes, Engine().Records.ConfigRa.bytes,
        Engine().Records.LimitsRa.bytes, Engine().Records.LanguageRa.bytes,
        Engine().Records.MsgInfo.bytes,  Engine().Records.MsgArea.bytes,
        Engine().Records.FileArea.bytes, Engine().Records.MsgGroup.bytes,
        Engine().Records.FileGroup.bytes};
    const std::size_t sizes[] = {kExitInfoSize, kConfigSize,  kLimitsSize,
                                 kLanguageSize, kMsgInfoSize, kMsgAreaSize,
                                 kFileAreaSize, kGroupSize,   kGroupSize};
    // The data repeated over all records at once, then cut into them in turn.
    std::size_t total = 0;
    for (std::size_t size : sizes) total += size;
    std::string filler(reinterpret_cast<const char*>(data), n);
    while (filler.size() < total) filler += filler;
    std::size_t at = 0;
    for (std::size_t r = 0; r < std::size(records); ++r) {
        std::memcpy(records[r], filler.data() + at, sizes[r]);
        at += sizes[r];
    }
}

// True when the text's only control bytes are the lead bytes of value codes: Ctrl-F, or
// Ctrl-K with a letter that stands for a value, each with the dots of a field width.
bool OnlyValueCodes(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b >= 32 && b != 127) continue;
        if (b != 6 && b != 11) return false;
        std::size_t dots = 0;
        while (i + 1 + dots < text.size() && text[i + 1 + dots] == '.') ++dots;
        if (dots == 1) {
            ++i;  // a lone dot is the code's letter, and stands for nothing
            continue;
        }
        const std::size_t at = i + 1 + dots;
        if (at >= text.size()) return false;
        char letter = text[at];
        // A control byte as the letter: how the code's field width is read decides whether
        // it is the letter or the text after the code, so the text is not checked.
        const auto l = static_cast<unsigned char>(letter);
        if (l < 32 || l == 127) return false;
        if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
        if (b == 11 && std::string_view("![]/X").find(letter) != std::string_view::npos)
            return false;
        i = at;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const std::uint8_t options = data[0];
    const std::size_t boardBytes = std::min<std::size_t>(data[1] | (data[2] << 8), size - 3);
    const std::string text(reinterpret_cast<const char*>(data + 3 + boardBytes),
                           size - 3 - boardBytes);

    vantor_fuzz::Run run;
    run.AnswerWaitsWithEnter();
    PrepareBoard(text);
    FillRecords(data + 3, boardBytes);

    const unsigned mode = options & 3;
    const std::uint32_t attr1 = ExitNumber(exitinfo::Attributes1);
    const std::uint32_t attr2 = ExitNumber(exitinfo::Attributes2);
    SetExitNumber(exitinfo::Attributes1, (mode & 1) ? (attr1 | 0x08) : (attr1 & ~0x08u));
    SetExitNumber(exitinfo::Attributes2, (mode & 2) ? (attr2 | 0x02) : (attr2 & ~0x02u));
    SetNumber(Engine().Records.ConfigRa.bytes, configra::AllowRunCode, (options & 0x10) ? 1 : 0);
    SetString(Engine().Records.LanguageRa.bytes, languagera::LanguageDefFile,
              vantor_fuzz::SysPath("PROMPTS.RAL"));
    if (options & 0x20) {
        // A running timer: enough minutes for any input, and no inactivity hang-up.
        Engine().Session.TimerFrozen = false;
        if (ExitNumber(exitinfo::TimeRemaining) < 1000)
            SetExitNumber(exitinfo::TimeRemaining, 1000);
        SetNumber(Engine().Records.ConfigRa.bytes, configra::InactivityLimit, 0);
    }
    if (options & 0x40) {
        // A local call: no link, and a baud rate of 0.
        Engine().Session.RemoteActive = false;
        SetExitNumber(exitinfo::BaudRate, 0);
    }
    Engine().Session.ScreenLayout = (options & 0x80) ? 1 : 0;
    SelectLocalWindow();

    const unsigned way = (options >> 2) & 3;
    const int code = vantor_fuzz::Trapped([&] {
        std::uint8_t stop = 0;
        switch (way) {
            case 0:
                DisplayChunk(text, stop);
                break;
            case 1:
                OutputText(text);
                break;
            default:
                ShowDisplayFile("FUZZ", way == 3 ? 1 : 0);
                break;
        }
    });
    Check(code == -1 || code == 0, "a display ends only through the ordinary shut-down");
    if (way < 2 && OnlyValueCodes(text)) {
        for (char c : run.fake().CallerReceived()) {
            const auto b = static_cast<unsigned char>(c);
            Check(b >= 32 && b != 127, "a value reaches the caller as text, without controls");
        }
    }
    const plat::Rect w = plat::Window();
    Check(w.left >= 1 && w.top >= 1 && w.right <= plat::kScreenCols &&
              w.bottom <= plat::kScreenRows && w.left <= w.right && w.top <= w.bottom,
          "the text window stays on the screen");
    Check(plat::WhereX() >= 1 && plat::WhereX() <= w.right - w.left + 1 && plat::WhereY() >= 1 &&
              plat::WhereY() <= w.bottom - w.top + 1,
          "the cursor stays inside the window");
    return 0;
}
