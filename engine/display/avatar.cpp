// Local AVATAR emulation. Each code is carried out on the local text window; an AVATAR
// caller receives the code's bytes as they stand, any other caller the same effect in its
// own graphics mode (nothing at all in plain ASCII), so both screens show the same.
#include "engine/display/avatar.h"

#include <cstddef>
#include <cstdint>

#include "engine/bbsfiles/exitinfo.h"
#include "engine/display/sequences.h"
#include "engine/term/output.h"
#include "engine/util/beep.h"
#include "engine/util/colour.h"
#include "platform/platform.h"

namespace vantor {

namespace {

constexpr std::uint8_t kCtrlV = 22;
constexpr std::uint8_t kCtrlY = 25;
constexpr std::uint8_t kFormFeed = 12;
constexpr std::uint8_t kFormFeedAttr = 0x03;  // cyan on black

std::uint8_t At(const std::string& text, std::size_t i) {
    return static_cast<std::uint8_t>(text[i]);
}

// Sends the current colour to a caller that does not speak AVATAR, blink included.
void TranslateColour() {
    const std::uint8_t attr = plat::TextAttr();
    RemoteSetColour(attr & 0x0F, (attr >> 4) & 0x07);
}

void TranslateCursor() {
    RemoteMoveCursor(-1, -1);
}

void SetAttribute(const std::string& text) {
    plat::SetTextAttr(At(text, 2));
    if (text.size() > 3 && At(text, 3) == kFormFeed) Beep();
}

void BlinkOn(const std::string&) {
    plat::SetTextAttr(plat::TextAttr() | kBlinkBit);
}

void Up(const std::string&) {
    plat::GotoXY(plat::WhereX(), plat::WhereY() - 1);
}
void Down(const std::string&) {
    plat::GotoXY(plat::WhereX(), plat::WhereY() + 1);
}
void Left(const std::string&) {
    plat::GotoXY(plat::WhereX() - 1, plat::WhereY());
}
void Right(const std::string&) {
    plat::GotoXY(plat::WhereX() + 1, plat::WhereY());
}
void ClearToEol(const std::string&) {
    plat::ClrEol();
}
void Locate(const std::string& text) {
    plat::GotoXY(At(text, 3), At(text, 2));
}

struct AvatarCode {
    std::uint8_t second;  // the byte after Ctrl-V
    std::uint8_t length;  // bytes of the whole code
    void (*apply)(const std::string& text);
    void (*translate)();  // the same effect for a caller without AVATAR
};

// The Ctrl-V codes: colour, blink, the four cursor steps, clear to the end of the line
// and cursor positioning.
constexpr AvatarCode kCtrlVCodes[] = {
    {1, 3, SetAttribute, TranslateColour}, {2, 2, BlinkOn, TranslateColour},
    {3, 2, Up, TranslateCursor},           {4, 2, Down, TranslateCursor},
    {5, 2, Left, TranslateCursor},         {6, 2, Right, TranslateCursor},
    {7, 2, ClearToEol, RemoteClearToEol},  {8, 4, Locate, TranslateCursor},
};

const AvatarCode* FindCtrlV(std::uint8_t second) {
    for (const AvatarCode& code : kCtrlVCodes) {
        if (code.second == second) return &code;
    }
    return nullptr;
}

// Bytes the colour code wants to see: its own three and the one after it, which decides
// the beep.
constexpr std::size_t kColourLookahead = 4;

// Sends the first n bytes on to an AVATAR caller, or their effect to any other caller,
// and removes them.
void Finish(std::string& text, std::size_t n, void (*translate)()) {
    if (CallerGraphicsMode() == GraphicsMode::Avatar) {
        SendRemote(std::string_view(text).substr(0, n));
    } else {
        translate();
    }
    text.erase(0, n);
}

void ClearScreenEffect() {
    RemoteClearScreen();
    RemoteMoveCursor(1, 1);
}

bool FormFeed(std::string& text) {
    plat::SetTextAttr(kFormFeedAttr);
    plat::ClrScr();
    Finish(text, 1, ClearScreenEffect);
    return true;
}

// The three bytes become `count` copies of the character at the head of the text, which
// the pipeline then passes on as text to every caller.
bool Repeat(std::string& text) {
    // A repeat cut short by the end of the text repeats nothing.
    if (text.size() < 3) {
        text.clear();
        return true;
    }
    const std::uint8_t ch = At(text, 1);
    const std::size_t count = At(text, 2);
    text.erase(0, 3);
    // Copies of the repeat code itself would expand without end; they are dropped.
    if (ch != kCtrlY) text.insert(0, count, static_cast<char>(ch));
    return true;
}

bool CtrlV(std::string& text) {
    // A Ctrl-V at the very end of the text is a code cut short: it is dropped.
    if (text.size() < 2) {
        text.clear();
        return true;
    }
    const AvatarCode* code = FindCtrlV(At(text, 1));
    if (code == nullptr) return false;
    if (text.size() < code->length) {
        // The code's parameters are missing: nothing to carry out, and nothing is sent, so
        // the caller's terminal does not take the following text as parameters.
        text.clear();
        return true;
    }
    code->apply(text);
    Finish(text, code->length, code->translate);
    return true;
}

struct AvatarLead {
    std::uint8_t lead;
    bool (*handle)(std::string& text);
};

const AvatarLead kLeads[] = {{kFormFeed, FormFeed}, {kCtrlY, Repeat}, {kCtrlV, CtrlV}};

}  // namespace

bool AvatarLeadByte(std::uint8_t c) {
    for (const AvatarLead& lead : kLeads) {
        if (lead.lead == c) return true;
    }
    return false;
}

bool AvatarSequenceIncomplete(std::string_view text) {
    if (text.empty()) return false;
    const std::uint8_t lead = static_cast<std::uint8_t>(text[0]);
    if (lead == kCtrlY) return text.size() < 3;
    if (lead != kCtrlV) return false;
    if (text.size() < 2) return true;
    const AvatarCode* code = FindCtrlV(static_cast<std::uint8_t>(text[1]));
    if (code == nullptr) return false;
    const std::size_t wanted = code->second == 1 ? kColourLookahead : code->length;
    return text.size() < wanted;
}

bool LocalAvatarSequence(std::string& text) {
    if (text.empty()) return false;
    for (const AvatarLead& lead : kLeads) {
        if (lead.lead == At(text, 0)) return lead.handle(text);
    }
    return false;
}

}  // namespace vantor
