// Readers of the area, group, node and tag files, and the USERON.BBS writer.
#include <string>

#include "engine/bbsfiles/areafiles.h"
#include "engine/bbsfiles/doorsys.h"
#include "engine/bbsfiles/exitinfo.h"
#include "engine/bbsfiles/fileio.h"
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
    SetString(ConfigRa.bytes, configra::MsgBasePath, dir);
    return dir;
}

// The record of area or group `number` through its index: the index entry names the
// record in the .RA file. An area number the index does not hold (0, past its end, or an
// entry of 0) is a failure; an entry past the end of the .RA file is a read error.
Status LoadIndexed(std::uint32_t number, const Layout& index, const Layout& records,
                   std::uint8_t* out) {
    if (number == 0) return NoRecord();
    std::uint8_t entry[kRdxEntrySize] = {};
    {
        auto file = plat::FileOpen(SystemDir + index.name, plat::OpenMode::Read);
        if (!file.Ok()) return file.Problem();
        const std::int64_t at = static_cast<std::int64_t>(number - 1) * kRdxEntrySize;
        if (at + static_cast<std::int64_t>(kRdxEntrySize) > file->Size()) return NoRecord();
        file->Seek(at);
        if (ReadUpTo(*file, entry, kRdxEntrySize) != kRdxEntrySize) return NoRecord();
    }
    std::uint32_t record = GetNumber(entry, rdx::RecordNumber);
    if (record == 0) return NoRecord();

    auto file = plat::FileOpen(SystemDir + records.name, plat::OpenMode::Read);
    if (!file.Ok()) return file.Problem();
    std::int64_t start =
        static_cast<std::int64_t>(record - 1) * static_cast<std::int64_t>(records.length);
    if (start + static_cast<std::int64_t>(records.length) > file->Size()) ReadFailure(records.name);
    file->Seek(start);
    ReadExact(*file, out, records.length, records.name);
    return {};
}

}  // namespace

Status LoadMsgInfo() {
    auto file = plat::FileOpen(MsgBaseDir() + "MSGINFO.BBS", plat::OpenMode::Read);
    if (!file.Ok()) return file.Problem();
    ReadExact(*file, MsgInfo.bytes, kMsgInfoSize, "MSGINFO.BBS");
    return {};
}

Status CountUsersXi() {
    // Read only: other programs may hold the file open for writing.
    auto file = plat::FileOpen(MsgBaseDir() + "USERSXI.BBS", plat::OpenMode::Read);
    if (!file.Ok()) return file.Problem();
    std::uint8_t rec[kUsersXiSize];
    std::uint32_t n = 0;
    while (ReadUpTo(*file, rec, kUsersXiSize) == kUsersXiSize) ++n;
    UserRecordCount = n;
    return {};
}

Status LoadMsgArea() {
    return LoadIndexed(ExitNumber(exitinfo::LastMsgArea), rdx::kMessages, msgarea::kLayout,
                       MsgArea.bytes);
}

Status LoadFileArea() {
    return LoadIndexed(ExitNumber(exitinfo::LastFileArea), rdx::kFiles, filearea::kLayout,
                       FileArea.bytes);
}

Status LoadMsgGroup() {
    return LoadIndexed(ExitNumber(exitinfo::LastMsgGroup), rdx::kMsgGroups, grouprec::kMsgLayout,
                       MsgGroup.bytes);
}

Status LoadFileGroup() {
    return LoadIndexed(ExitNumber(exitinfo::LastFileGroup), rdx::kFileGroups, grouprec::kFileLayout,
                       FileGroup.bytes);
}

Status ReadTagList() {
    auto file = plat::FileOpen(NodeDir + "TAGLIST.RA", plat::OpenMode::Read);
    TagListRead = file.Ok();
    if (!file.Ok()) return file.Problem();
    std::uint8_t rec[kTagSize];
    std::uint8_t count = 0;
    std::int64_t total = 0;
    while (ReadUpTo(*file, rec, kTagSize) == kTagSize) {
        ++count;
        total += GetSigned(rec, taglist::FileSize);
    }
    TaggedCount = count;
    TaggedK = static_cast<std::uint16_t>(total / 1024);
    return {};
}

Status TransferUserOn(Transfer direction) {
    auto file = plat::FileOpen(SystemDir + "USERON.BBS", plat::OpenMode::ReadWrite);
    if (!file.Ok()) return file.Problem();
    // The node number only places the record (a number of at most 999), never a name.
    int node = NodeNumberValue();
    std::int64_t start =
        node < 2 ? 0 : static_cast<std::int64_t>(node - 1) * static_cast<std::int64_t>(kUserOnSize);
    if (direction == Transfer::Read) {
        // A node that has no record yet reads like a missing file: the record stays as
        // it was, and a later write creates the node's record.
        if (start + static_cast<std::int64_t>(kUserOnSize) > file->Size()) return NoRecord();
        file->Seek(start);
        ReadExact(*file, UserOn.bytes, kUserOnSize, "USERON.BBS");
    } else if (!LocalView) {  // a local view never writes the board's node record
        file->Seek(start);
        file->Write(UserOn.bytes, kUserOnSize);
    }
    return {};
}

}  // namespace vantor
