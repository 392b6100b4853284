// The board's records as the engine holds them in memory for the whole run: the caller's
// EXITINFO.BBS, the system files and the area and node files. Each is one copy, reached
// through Engine().Records; the binary ones are byte arrays read and written byte for byte.
#pragma once

#include <cstdint>
#include <string>

#include "engine/bbsfiles/areafiles.h"
#include "engine/bbsfiles/exitinfo.h"
#include "engine/bbsfiles/sysfiles.h"
#include "engine/state/session.h"

namespace vantor {

struct BoardRecords {
    ExitInfoRecord ExitInfo;

    ConfigRecord ConfigRa;
    LimitsRecord LimitsRa;
    LanguageRecord LanguageRa;
    // The name of the caller's default protocol, set by FindProtocolName.
    std::string ProtocolName;
    // The sysop's paging switch: '1' paging hours, '2' paging off, '3' paging on; 0 while
    // it is unknown. PagingModeKnown is set once it was loaded or set, and only then is it
    // written back.
    std::uint8_t PagingMode = 0;
    bool PagingModeKnown = false;

    MsgInfoRecord MsgInfo;
    // The number of records in USERSXI.BBS.
    std::uint32_t UserRecordCount = 0;
    UserOnRecord UserOn;
    MsgAreaRecord MsgArea;
    FileAreaRecord FileArea;
    GroupRecord MsgGroup;
    GroupRecord FileGroup;
    // TAGLIST.RA was read; the caller's tagged files, and their total size.
    bool TagListRead = false;
    std::uint8_t TaggedCount = 0;  // wraps past 255
    std::uint16_t TaggedK = 0;     // total size / 1024, the fraction dropped
};

// Every part of the engine's state back to its value at program start.
void ResetEngine();

}  // namespace vantor
