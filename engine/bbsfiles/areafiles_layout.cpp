// The layouts of the area, group, node and tag files, and their in-memory records.
#include <iterator>

#include "engine/bbsfiles/areafiles.h"

namespace vantor {

namespace msginfo {
constexpr FieldDesc kFields[] = {VANTOR_MSGINFO_FIELDS(VANTOR_FIELD_ENTRY)};
const Layout kLayout = {"MSGINFO.BBS", kMsgInfoSize, kFields, std::size(kFields)};
}  // namespace msginfo

namespace usersxi {
// No field table, since CountUsersXi only counts records and looks at no field.
const Layout kLayout = {"USERSXI.BBS", kUsersXiSize, nullptr, 0};
}

namespace useron {
constexpr FieldDesc kFields[] = {VANTOR_USERON_FIELDS(VANTOR_FIELD_ENTRY)};
const Layout kLayout = {"USERON.BBS", kUserOnSize, kFields, std::size(kFields)};
}  // namespace useron

namespace msgarea {
constexpr FieldDesc kFields[] = {VANTOR_MSGAREA_FIELDS(VANTOR_FIELD_ENTRY)};
const Layout kLayout = {"MESSAGES.RA", kMsgAreaSize, kFields, std::size(kFields)};
}  // namespace msgarea

namespace filearea {
constexpr FieldDesc kFields[] = {VANTOR_FILEAREA_FIELDS(VANTOR_FIELD_ENTRY)};
const Layout kLayout = {"FILES.RA", kFileAreaSize, kFields, std::size(kFields)};
}  // namespace filearea

namespace grouprec {
constexpr FieldDesc kFields[] = {VANTOR_GROUP_FIELDS(VANTOR_FIELD_ENTRY)};
const Layout kMsgLayout = {"MGROUPS.RA", kGroupSize, kFields, std::size(kFields)};
const Layout kFileLayout = {"FGROUPS.RA", kGroupSize, kFields, std::size(kFields)};
}  // namespace grouprec

namespace rdx {
constexpr FieldDesc kFields[] = {VANTOR_RDX_FIELDS(VANTOR_FIELD_ENTRY)};
// Area 5 has its entry at byte (5 - 1) * 2 = 8; an entry of 3 selects the MESSAGES.RA record at (3
// - 1) * 224 = 448.
const Layout kMessages = {"MESSAGES.RDX", kRdxEntrySize, kFields, std::size(kFields)};
const Layout kFiles = {"FILES.RDX", kRdxEntrySize, kFields, std::size(kFields)};
const Layout kMsgGroups = {"MGROUPS.RDX", kRdxEntrySize, kFields, std::size(kFields)};
const Layout kFileGroups = {"FGROUPS.RDX", kRdxEntrySize, kFields, std::size(kFields)};
}  // namespace rdx

namespace taglist {
constexpr FieldDesc kFields[] = {VANTOR_TAGLIST_FIELDS(VANTOR_FIELD_ENTRY)};
const Layout kLayout = {"TAGLIST.RA", kTagSize, kFields, std::size(kFields)};
}  // namespace taglist

}  // namespace vantor
