// Readers of the area, group, node and tag files, and the USERON.BBS writer.
#include <string>

#include "engine/bbsfiles/areafiles.h"
#include "engine/bbsfiles/doorsys.h"
#include "engine/bbsfiles/exitinfo.h"
#include "engine/bbsfiles/fileio.h"
#include "engine/bbsfiles/records.h"
#include "engine/bbsfiles/sysfiles.h"
#include "engine/state/session.h"
#include "engine/util/text.h"
#include "platform/platform.h"

namespace vantor {

namespace {

// MsgBasePath with its closing backslash, which is also kept in the CONFIG.RA record in
// memory (within the field's capacity).
std::string MsgBaseDir() {
    std::string dir = AddBackslash(ConfigString(configra::MsgBasePath));
    SetString(Engine().Records.ConfigRa.bytes, configra::MsgBasePath, dir);
    return dir;
}

// The record of area or group `number` through its index: the index entry names the
// record in the .RA file. An area number the index does not hold (0, past its end, or an
// entry of 0) is a failure; an entry past the end of the .RA file is a read error.
bool LoadIndexed(std::uint32_t number, const Layout& index, const Layout& records,
                 std::uint8_t* out) {
    if (number == 0) return true;
    int h = plat::FileOpen(Engine().Session.SystemDir + index.name, plat::OpenMode::Read);
    if (h < 0) return true;
    std::uint8_t entry[kRdxEntrySize] = {};
    bool got = false;
    std::int64_t at = static_cast<std::int64_t>(number - 1) * kRdxEntrySize;
    if (at + static_cast<std::int64_t>(kRdxEntrySize) <= plat::FileSize(h)) {
        plat::FileSeek(h, at);
        got = ReadUpTo(h, entry, kRdxEntrySize) == kRdxEntrySize;
    }
    plat::FileClose(h);
    if (!got) return true;
    std::uint32_t record = GetNumber(entry, rdx::RecordNumber);
    if (record == 0) return true;

    h = plat::FileOpen(Engine().Session.SystemDir + records.name, plat::OpenMode::Read);
    if (h < 0) return true;
    std::int64_t start =
        static_cast<std::int64_t>(record - 1) * static_cast<std::int64_t>(records.length);
    if (start + static_cast<std::int64_t>(records.length) > plat::FileSize(h)) {
        plat::FileClose(h);
        ReadFailure(records.name);
    }
    plat::FileSeek(h, start);
    ReadExact(h, out, records.length, records.name);
    plat::FileClose(h);
    return false;
}

}  // namespace

bool LoadMsgInfo() {
    int h = plat::FileOpen(MsgBaseDir() + "MSGINFO.BBS", plat::OpenMode::Read);
    if (h < 0) return true;
    ReadExact(h, Engine().Records.MsgInfo.bytes, kMsgInfoSize, "MSGINFO.BBS");
    plat::FileClose(h);
    return false;
}

bool CountUsersXi() {
    // Read only: other programs may hold the file open for writing.
    int h = plat::FileOpen(MsgBaseDir() + "USERSXI.BBS", plat::OpenMode::Read);
    if (h < 0) return true;
    std::uint8_t rec[kUsersXiSize];
    std::uint32_t n = 0;
    while (ReadUpTo(h, rec, kUsersXiSize) == kUsersXiSize) ++n;
    plat::FileClose(h);
    Engine().Records.UserRecordCount = n;
    return false;
}

bool LoadMsgArea() {
    return LoadIndexed(ExitNumber(exitinfo::LastMsgArea), rdx::kMessages, msgarea::kLayout,
                       Engine().Records.MsgArea.bytes);
}

bool LoadFileArea() {
    return LoadIndexed(ExitNumber(exitinfo::LastFileArea), rdx::kFiles, filearea::kLayout,
                       Engine().Records.FileArea.bytes);
}

bool LoadMsgGroup() {
    return LoadIndexed(ExitNumber(exitinfo::LastMsgGroup), rdx::kMsgGroups, grouprec::kMsgLayout,
                       Engine().Records.MsgGroup.bytes);
}

bool LoadFileGroup() {
    return LoadIndexed(ExitNumber(exitinfo::LastFileGroup), rdx::kFileGroups, grouprec::kFileLayout,
                       Engine().Records.FileGroup.bytes);
}

bool ReadTagList() {
    int h = plat::FileOpen(Engine().Session.NodeDir + "TAGLIST.RA", plat::OpenMode::Read);
    if (h < 0) {
        Engine().Records.TagListRead = false;
        return true;
    }
    Engine().Records.TagListRead = true;
    std::uint8_t rec[kTagSize];
    std::uint8_t count = 0;
    std::int64_t total = 0;
    while (ReadUpTo(h, rec, kTagSize) == kTagSize) {
        ++count;
        total += GetSigned(rec, taglist::FileSize);
    }
    plat::FileClose(h);
    Engine().Records.TaggedCount = count;
    Engine().Records.TaggedK = static_cast<std::uint16_t>(total / 1024);
    return false;
}

bool TransferUserOn(Transfer direction) {
    int h = plat::FileOpen(Engine().Session.SystemDir + "USERON.BBS", plat::OpenMode::ReadWrite);
    if (h < 0) return true;
    // The node number only places the record (a number of at most 999), never a name.
    int node = NodeNumberValue();
    std::int64_t start =
        node < 2 ? 0 : static_cast<std::int64_t>(node - 1) * static_cast<std::int64_t>(kUserOnSize);
    if (direction == Transfer::Read) {
        // A node that has no record yet reads like a missing file: the record stays as
        // it was, and a later write creates the node's record.
        if (start + static_cast<std::int64_t>(kUserOnSize) > plat::FileSize(h)) {
            plat::FileClose(h);
            return true;
        }
        plat::FileSeek(h, start);
        ReadExact(h, Engine().Records.UserOn.bytes, kUserOnSize, "USERON.BBS");
    } else if (!Engine().Session.LocalView) {  // a local view never writes the board's node record
        plat::FileSeek(h, start);
        plat::FileWrite(h, Engine().Records.UserOn.bytes, kUserOnSize);
    }
    plat::FileClose(h);
    return false;
}

}  // namespace vantor
