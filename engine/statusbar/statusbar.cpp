// The status bar. For now it only keeps ScreenLayout and the local window right (a page
// 1-9 gives the bar rows 24-25, so the window is rows 1-23); the pages themselves are not
// drawn yet.
#include "engine/statusbar/statusbar.h"

#include "engine/bbsfiles/exitinfo.h"
#include "engine/core/session.h"
#include "engine/term/output.h"
#include "platform/platform.h"

namespace vantor {

void DrawStatusBar() {
    const std::uint8_t attr = plat::TextAttr();
    const int x = plat::WhereX();
    const int y = plat::WhereY();
    const std::uint32_t page = ExitNumber(exitinfo::StatusPage);
    if (page >= 1 && page <= 9 && ScreenLayout != 2 && ScreenLayout != 3) ScreenLayout = 1;
    SelectLocalWindow();
    plat::GotoXY(x, y);
    plat::SetTextAttr(attr);
}

}  // namespace vantor
