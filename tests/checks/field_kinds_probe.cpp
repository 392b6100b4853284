// Uses of record fields for tests/checks/check_field_kinds.sh: with FIELD_CASE 0 every
// accessor with a field of its own kind, which must compile; with FIELD_CASE n the one
// line under its case, a field handed to an accessor of another kind, which must not.
#include <cstdint>
#include <string>

#include "engine/bbsfiles/areafiles.h"
#include "engine/bbsfiles/exitinfo.h"
#include "engine/bbsfiles/sysfiles.h"

namespace probe {

using namespace vantor;

std::string Use(std::uint8_t* rec) {
    std::string out;
#if FIELD_CASE == 0
    out = GetString(rec, exitinfo::UserName);
    SetString(rec, exitinfo::Handle, out);
    SetNumber(rec, exitinfo::BaudRate, GetNumber(rec, exitinfo::Security));
    SetNumber(rec, exitinfo::Credit, GetSigned(rec, exitinfo::Pending));
    SetNumber(rec, exitinfo::Attributes1, GetValue(rec, exitinfo::Credit));
    SetBool(rec, exitinfo::WantsChat, GetBool(rec, exitinfo::RipMode));
    SetChar(rec, exitinfo::Protocol, GetChar(rec, protocolra::HotKey));
    SetNumber(rec, ElementOf(exitinfo::FlagSets, 3), 0x81);
    SetNumber(rec, ElementOf(msginfo::ActiveMsgs, 199), 1);
    out += ExitString(exitinfo::Location) + ConfigString(configra::PagingStart, 6) +
           ConfigString(configra::MsgBasePath) + LanguageString(languagera::Name);
    SetExitNumber(exitinfo::TimeRemaining, ExitNumber(exitinfo::Security));
    SetExitBool(exitinfo::SysopNextOn, ExitBool(exitinfo::IemsiSession));
    out += std::to_string(ExitSigned(exitinfo::Credit) + ConfigNumber(configra::LogStyle) +
                          LimitsNumber(limitsra::DailyTimeLimit));
    out += byname::GetString(rec, DescOf(exitinfo::UserName));
#elif FIELD_CASE == 1
    out = GetString(rec, exitinfo::BaudRate);  // a word read as a string
#elif FIELD_CASE == 2
    SetString(rec, exitinfo::Credit, out);  // a string written into a longint
#elif FIELD_CASE == 3
    SetNumber(rec, exitinfo::WantsChat, 1);  // a flag through the number setter
#elif FIELD_CASE == 4
    out = std::to_string(GetNumber(rec, exitinfo::Credit));  // a signed number as unsigned
#elif FIELD_CASE == 5
    out = std::to_string(GetSigned(rec, exitinfo::Security));  // an unsigned one as signed
#elif FIELD_CASE == 6
    out = ExitString(exitinfo::BaudRate);  // the same through a shorthand
#elif FIELD_CASE == 7
    SetExitNumber(exitinfo::UserName, 0);  // a number written into a string
#elif FIELD_CASE == 8
    out = ConfigString(configra::PagingStart);  // an array read without naming an element
#elif FIELD_CASE == 9
    out = GetString(rec, ElementOf(configra::MsgBasePath, 1));  // an element of a non-array
#elif FIELD_CASE == 10
    out = std::to_string(GetBool(rec, exitinfo::Attributes1));  // a byte read as a flag
#elif FIELD_CASE == 11
    out = byname::GetString(rec, exitinfo::BaudRate);  // a typed field taken as untyped
#endif
    return out;
}

}  // namespace probe
