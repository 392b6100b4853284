// Hang-up and lock-out: the local screen is not saved, since the program ends here.
#include "engine/sysop/hangup.h"

#include <string>

#include "engine/bbsfiles/exitinfo.h"
#include "engine/dialogs/box.h"
#include "engine/display/displayfile.h"
#include "engine/display/prompts.h"
#include "engine/state/hooks.h"
#include "engine/statusbar/statusbar.h"
#include "engine/term/fossil.h"
#include "engine/term/output.h"
#include "platform/platform.h"

namespace vantor {

namespace {

// Puts the notice on the sysop's terminal at once: the screen is otherwise mirrored only
// at the next pause, and the shut-down clears it before then.
void ShowNow() {
    plat::RefreshScreen();
}

}  // namespace

void HangUp() {
    DrawNotice("", "Terminating Call");
    ShowNow();
    SetDtr(false);
    EndSession();
}

void LockOut() {
    ShowDisplayFile("LOCKOUT", 0);
    OutputText("\r\n");
    OutputText(LanguagePrompt(kPromptLockedOut));
    OutputText("\r\n");
    OutputText(LanguagePrompt(kPromptLockedOutReason));
    OutputText("\r\n");
    DrawNotice("", "Locking Out User");
    SetExitNumber(exitinfo::Security, 0);
    DrawStatusBar();
    ShowNow();
    SetDtr(false);
    EndSession();
}

}  // namespace vantor
