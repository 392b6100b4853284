// The sysop's security and paging dialogs, and the minutes left before the next event.
#pragma once

#include <cstdint>

namespace vantor {

// Lets the sysop change the caller's security level and moves the remaining time along
// with the new level's daily limit, cut at the next event; writes EXITINFO.BBS. With
// refreshStatusBar the status bar shows page 1 afresh when the level was edited.
void SecurityDialog(bool refreshStatusBar);

// Lets the sysop choose the paging mode: paging hours, off or on.
void PagingDialog();

}  // namespace vantor
