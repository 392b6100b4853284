// The sysop's full-screen editor of the caller's user record, started with ALT-E.
#pragma once

namespace vantor {

// Lets the sysop view and change the caller's record in ExitInfo; on leaving with changes,
// "n" reads the record again from EXITINFO.BBS and puts the remaining time back.
void UserEditor();

// The sub-dialog of the sixteen yes/no attribute flags of the record.
void EditFlags();

}  // namespace vantor
