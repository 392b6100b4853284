// The layouts of the area, group, node and tag files, and their in-memory records.
#include "engine/bbsfiles/areafiles.h"

namespace vantor {

MsgInfoRecord MsgInfo;
std::uint32_t UserRecordCount = 0;
UserOnRecord UserOn;
MsgAreaRecord MsgArea;
FileAreaRecord FileArea;
GroupRecord MsgGroup;
GroupRecord FileGroup;
bool TagListRead = false;
std::uint8_t TaggedCount = 0;
std::uint16_t TaggedK = 0;

namespace {
constexpr std::size_t Count(std::size_t bytes) {
    return bytes / sizeof(FieldDesc);
}
}  // namespace

namespace msginfo {
constexpr FieldDesc LowMsg = {"LowMsg", 0, FieldType::Word, 0};
constexpr FieldDesc HighMsg = {"HighMsg", 2, FieldType::Word, 0};
constexpr FieldDesc TotalActive = {"TotalActive", 4, FieldType::Word, 0};
constexpr FieldDesc ActiveMsgs = {"ActiveMsgs", 6, FieldType::Word, 0, 200};
constexpr FieldDesc kFields[] = {LowMsg, HighMsg, TotalActive, ActiveMsgs};
const Layout kLayout = {"MSGINFO.BBS", kMsgInfoSize, kFields, Count(sizeof kFields)};
}  // namespace msginfo

namespace usersxi {
const Layout kLayout = {"USERSXI.BBS", kUsersXiSize, nullptr, 0};
}

namespace useron {
constexpr FieldDesc Name = {"Name", 0, FieldType::Str, 35};
constexpr FieldDesc Handle = {"Handle", 36, FieldType::Str, 35};
constexpr FieldDesc Line = {"Line", 72, FieldType::Byte, 0};
constexpr FieldDesc Baud = {"Baud", 73, FieldType::Word, 0};
constexpr FieldDesc City = {"City", 75, FieldType::Str, 25};
constexpr FieldDesc NodeStatus = {"NodeStatus", 101, FieldType::Byte, 0};
constexpr FieldDesc NodeStatusText = {"NodeStatusText", 103, FieldType::Str, 10};
constexpr FieldDesc kFields[] = {Name, Handle, Line, Baud, City, NodeStatus, NodeStatusText};
const Layout kLayout = {"USERON.BBS", kUserOnSize, kFields, Count(sizeof kFields)};
}  // namespace useron

namespace msgarea {
constexpr FieldDesc Name = {"Name", 4, FieldType::Str, 40};
constexpr FieldDesc kFields[] = {Name};
const Layout kLayout = {"MESSAGES.RA", kMsgAreaSize, kFields, Count(sizeof kFields)};
}  // namespace msgarea

namespace filearea {
constexpr FieldDesc Name = {"Name", 4, FieldType::Str, 40};
constexpr FieldDesc FilePath = {"FilePath", 46, FieldType::Str, 40};
constexpr FieldDesc kFields[] = {Name, FilePath};
const Layout kLayout = {"FILES.RA", kFileAreaSize, kFields, Count(sizeof kFields)};
}  // namespace filearea

namespace grouprec {
constexpr FieldDesc Name = {"Name", 2, FieldType::Str, 40};
constexpr FieldDesc kFields[] = {Name};
const Layout kMsgLayout = {"MGROUPS.RA", kGroupSize, kFields, Count(sizeof kFields)};
const Layout kFileLayout = {"FGROUPS.RA", kGroupSize, kFields, Count(sizeof kFields)};
}  // namespace grouprec

namespace rdx {
constexpr FieldDesc RecordNumber = {"RecordNumber", 0, FieldType::Word, 0};
constexpr FieldDesc kFields[] = {RecordNumber};
const Layout kMessages = {"MESSAGES.RDX", kRdxEntrySize, kFields, Count(sizeof kFields)};
const Layout kFiles = {"FILES.RDX", kRdxEntrySize, kFields, Count(sizeof kFields)};
const Layout kMsgGroups = {"MGROUPS.RDX", kRdxEntrySize, kFields, Count(sizeof kFields)};
const Layout kFileGroups = {"FGROUPS.RDX", kRdxEntrySize, kFields, Count(sizeof kFields)};
}  // namespace rdx

namespace taglist {
constexpr FieldDesc FileSize = {"FileSize", 34, FieldType::LongInt, 0};
constexpr FieldDesc kFields[] = {FileSize};
const Layout kLayout = {"TAGLIST.RA", kTagSize, kFields, Count(sizeof kFields)};
}  // namespace taglist

}  // namespace vantor
