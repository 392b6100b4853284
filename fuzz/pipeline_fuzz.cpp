// The display pipeline read from a file against the same text shown in one piece. A file
// is read in blocks and most of it takes shortcuts (spans sent as they stand, sequences
// recognised from before, runs written many cells at a time); whatever the text, both
// ways must send the caller the same bytes and leave the same screen, colour, cursor and
// saved cursor. Input:
//   byte 0   bits 0-1 the caller's graphics mode (ASCII, ANSI, AVATAR, both flags);
//            bit 2 the status-bar window instead of the whole screen
//   the rest the text. Control codes other than the emulations' own, which wait for keys
//            or read files, and Ctrl-Z, which ends a file but not a text, become "?".
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/bbsfiles/exitinfo.h"
#include "engine/display/ansi.h"
#include "engine/display/displayfile.h"
#include "engine/display/sequences.h"
#include "engine/state/session.h"
#include "engine/term/output.h"
#include "fuzz/harness.h"
#include "platform/platform.h"

namespace {

using namespace vantor;
using vantor_fuzz::Check;

struct Shown {
    std::string caller;
    std::string screen;
    int x, y;
    std::uint8_t attr;
    std::uint8_t savedColumn, savedRow;
};

void Start(vantor_fuzz::Run& run) {
    SelectLocalWindow();
    plat::SetTextAttr(0x07);
    plat::ClrScr();
    Engine().Display.SavedColumn = Engine().Display.SavedRow = 0;
    // Reverse video is the local screen's state too, and the run before may leave it on.
    Engine().Display.ReverseVideo = false;
    run.fake().ClearCallerReceived();
}

Shown Result(vantor_fuzz::Run& run) {
    return {run.fake().CallerReceived(),
            std::string(reinterpret_cast<const char*>(plat::VideoMemory()), plat::kVideoBytes),
            plat::WhereX(),
            plat::WhereY(),
            plat::TextAttr(),
            Engine().Display.SavedColumn,
            Engine().Display.SavedRow};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t options = data[0];
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    for (char& c : text) {
        const auto b = static_cast<std::uint8_t>(c);
        if (b == 0x1A || (ControlCodeLeadByte(b) && !AvatarLeadByte(b) && !AnsiLeadByte(b))) {
            c = '?';
        }
    }

    vantor_fuzz::Run run;
    vantor_fuzz::ClearBoard();
    vantor_fuzz::WriteHostFile(vantor_fuzz::ProgPath("FUZZ.ASC"), text);
    const unsigned mode = options & 3;
    SetExitNumber(exitinfo::Attributes1, (mode & 1) ? 0x08 : 0);
    SetExitNumber(exitinfo::Attributes2, (mode & 2) ? 0x02 : 0);
    Engine().Session.ScreenLayout = (options & 4) ? 1 : 0;

    Start(run);
    std::uint8_t stop = 0;
    Check(vantor_fuzz::Trapped([&] { DisplayChunk(text, stop); }) == -1,
          "a text without control codes is shown to its end");
    const Shown whole = Result(run);

    Start(run);
    Check(vantor_fuzz::Trapped([&] { ShowDisplayFile("FUZZ", 0); }) == -1,
          "a file without control codes is shown to its end");
    const Shown file = Result(run);

    Check(file.caller == whole.caller, "the caller gets the same bytes from the file");
    Check(file.screen == whole.screen, "the file leaves the same screen");
    Check(file.x == whole.x && file.y == whole.y, "the file leaves the cursor in the same place");
    Check(file.attr == whole.attr, "the file leaves the same colour");
    Check(file.savedColumn == whole.savedColumn && file.savedRow == whole.savedRow,
          "the file leaves the same saved cursor");
    return 0;
}
