// The area, group, node and tag files: MSGINFO.BBS (message base counts), USERSXI.BBS
// (counted only), USERON.BBS (one record per node), MESSAGES.RA/.RDX and FILES.RA/.RDX
// (the caller's current message and file areas), MGROUPS.RA/.RDX and FGROUPS.RA/.RDX (the
// caller's current groups) and TAGLIST.RA (the files the caller has tagged). Each is read
// into one record in memory; a file that cannot be read leaves its record all zero.
#pragma once

#include <cstdint>

#include "engine/bbsfiles/fileio.h"
#include "engine/bbsfiles/record.h"

namespace vantor {

// ---- MSGINFO.BBS, in MsgBasePath ------------------------------------------------------

constexpr std::size_t kMsgInfoSize = 406;
struct MsgInfoRecord {
    std::uint8_t bytes[kMsgInfoSize];
};
extern MsgInfoRecord MsgInfo;

#define VANTOR_MSGINFO_FIELDS(F) \
    F(LowMsg, WordField, 0)      \
    F(HighMsg, WordField, 2)     \
    F(TotalActive, WordField, 4) \
    F(ActiveMsgs, WordArray, 6, 200) /* messages of areas 1 to 200 */

namespace msginfo {
VANTOR_MSGINFO_FIELDS(VANTOR_FIELD_CONSTANT)
extern const Layout kLayout;
}  // namespace msginfo

// ---- USERSXI.BBS, in MsgBasePath: only its whole 200-byte records are counted ---------

constexpr std::size_t kUsersXiSize = 200;
namespace usersxi {
extern const Layout kLayout;
}
extern std::uint32_t UserRecordCount;

// ---- USERON.BBS, in the system directory: one 214-byte record per node ------------------

constexpr std::size_t kUserOnSize = 214;
struct UserOnRecord {
    std::uint8_t bytes[kUserOnSize];
};
extern UserOnRecord UserOn;

#define VANTOR_USERON_FIELDS(F)   \
    F(Name, StrField, 0, 35)      \
    F(Handle, StrField, 36, 35)   \
    F(Line, ByteField, 72)        \
    F(Baud, WordField, 73)        \
    F(City, StrField, 75, 25)     \
    F(NodeStatus, ByteField, 101) \
    F(NodeStatusText, StrField, 103, 10)

namespace useron {
VANTOR_USERON_FIELDS(VANTOR_FIELD_CONSTANT)
extern const Layout kLayout;
}  // namespace useron

// ---- Areas and groups, in the system directory ----------------------------------------
// Each .RDX index holds one word per area or group number: the 1-based number of its
// record in the matching .RA file.

constexpr std::size_t kRdxEntrySize = 2;
constexpr std::size_t kMsgAreaSize = 224;
constexpr std::size_t kFileAreaSize = 168;
constexpr std::size_t kGroupSize = 153;

struct MsgAreaRecord {
    std::uint8_t bytes[kMsgAreaSize];
};
struct FileAreaRecord {
    std::uint8_t bytes[kFileAreaSize];
};
struct GroupRecord {
    std::uint8_t bytes[kGroupSize];
};
extern MsgAreaRecord MsgArea;
extern FileAreaRecord FileArea;
extern GroupRecord MsgGroup;
extern GroupRecord FileGroup;

#define VANTOR_MSGAREA_FIELDS(F) F(Name, StrField, 4, 40)
#define VANTOR_FILEAREA_FIELDS(F) \
    F(Name, StrField, 4, 40)      \
    F(FilePath, StrField, 46, 40) /* the area's file directory */
#define VANTOR_GROUP_FIELDS(F) F(Name, StrField, 2, 40)
#define VANTOR_RDX_FIELDS(F) F(RecordNumber, WordField, 0)

namespace msgarea {
VANTOR_MSGAREA_FIELDS(VANTOR_FIELD_CONSTANT)
extern const Layout kLayout;  // MESSAGES.RA
}  // namespace msgarea
namespace filearea {
VANTOR_FILEAREA_FIELDS(VANTOR_FIELD_CONSTANT)
extern const Layout kLayout;  // FILES.RA
}  // namespace filearea
namespace grouprec {
VANTOR_GROUP_FIELDS(VANTOR_FIELD_CONSTANT)
extern const Layout kMsgLayout;   // MGROUPS.RA
extern const Layout kFileLayout;  // FGROUPS.RA
}  // namespace grouprec
// The .RDX index files: one word per area or group number.
namespace rdx {
VANTOR_RDX_FIELDS(VANTOR_FIELD_CONSTANT)
extern const Layout kMessages;
extern const Layout kFiles;
extern const Layout kMsgGroups;
extern const Layout kFileGroups;
}  // namespace rdx

// ---- TAGLIST.RA, in the node directory ------------------------------------------------

constexpr std::size_t kTagSize = 50;
#define VANTOR_TAGLIST_FIELDS(F) F(FileSize, LongIntField, 34) /* bytes of the tagged file */

namespace taglist {
VANTOR_TAGLIST_FIELDS(VANTOR_FIELD_CONSTANT)
extern const Layout kLayout;
}  // namespace taglist
extern bool TagListRead;
extern std::uint8_t TaggedCount;  // wraps past 255
extern std::uint16_t TaggedK;     // total size / 1024, the fraction dropped

// ---- Readers; each says why when its file (or one of its two files) could not be
// opened, or the index entry could not be read. ----------------------------------------

Status LoadMsgInfo();
Status CountUsersXi();
Status LoadMsgArea();
Status LoadFileArea();
Status LoadMsgGroup();
Status LoadFileGroup();
Status ReadTagList();

enum class Transfer { Read, Write };
// Reads or writes this node's USERON.BBS record; a node number below 2 is the first.
// A read of a node whose record the file does not hold yet fails like a missing file.
Status TransferUserOn(Transfer direction);

}  // namespace vantor
