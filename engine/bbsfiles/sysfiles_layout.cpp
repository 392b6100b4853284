// The layouts of CONFIG.RA, LIMITS.RA, LANGUAGE.RA, PROTOCOL.RA and PAGESTAT.RA, and the
// in-memory records.
#include <iterator>

#include "engine/bbsfiles/records.h"
#include "engine/bbsfiles/sysfiles.h"

namespace vantor {

namespace configra {
// Each namespace expands its own field list into a table of this name. kLayout keeps only a
// pointer to it, so the table needs static storage and must come first.
constexpr FieldDesc kFields[] = {VANTOR_CONFIGRA_FIELDS(VANTOR_FIELD_ENTRY)};
const Layout kLayout = {"CONFIG.RA", kConfigSize, kFields, std::size(kFields)};
}  // namespace configra

namespace limitsra {
constexpr FieldDesc kFields[] = {VANTOR_LIMITSRA_FIELDS(VANTOR_FIELD_ENTRY)};
const Layout kLayout = {"LIMITS.RA", kLimitsSize, kFields, std::size(kFields)};

// The reference is to a namespace-scope constant, so it stays valid, and LimitsNumber accepts it
// directly.
const WordField& DownloadLimitField(std::uint32_t baudRate) {
    // Highest speed of each band, in ascending order, with its field.
    struct Band {
        std::uint32_t upTo;
        const WordField* field;
    };
    // The first match wins, so rows must stay ascending by speed, not by record offset: 31200 lies
    // at offset 63, 38400 at 24. Only 0 matches the local row; 26401 falls through to 28800.
    static const Band kBands[] = {
        {0, &DownloadLocal},     {300, &Download300},     {1200, &Download1200},
        {2400, &Download2400},   {4800, &Download4800},   {7200, &Download7200},
        {9600, &Download9600},   {12000, &Download12000}, {14400, &Download14400},
        {16800, &Download16800}, {19200, &Download19200}, {21600, &Download21600},
        {24000, &Download24000}, {26400, &Download26400}, {28800, &Download28800},
        {31200, &Download31200}, {33600, &Download33600}, {38400, &Download38400},
        {57600, &Download57600},
    };
    for (const Band& b : kBands)
        if (baudRate <= b.upTo) return *b.field;
    // Reached only above 57600, for example at 115200.
    return DownloadAbove57600;
}
}  // namespace limitsra

namespace languagera {
constexpr FieldDesc kFields[] = {VANTOR_LANGUAGERA_FIELDS(VANTOR_FIELD_ENTRY)};
const Layout kLayout = {"LANGUAGE.RA", kLanguageSize, kFields, std::size(kFields)};
}  // namespace languagera

namespace protocolra {
// Name takes 16 bytes, a length byte plus 15 characters, which puts HotKey at offset 16.
constexpr FieldDesc kFields[] = {VANTOR_PROTOCOLRA_FIELDS(VANTOR_FIELD_ENTRY)};
const Layout kLayout = {"PROTOCOL.RA", kProtocolSize, kFields, std::size(kFields)};
}  // namespace protocolra

namespace pagestatra {
constexpr FieldDesc kFields[] = {VANTOR_PAGESTATRA_FIELDS(VANTOR_FIELD_ENTRY)};
const Layout kLayout = {"PAGESTAT.RA", 1, kFields, std::size(kFields)};
}  // namespace pagestatra

std::uint32_t ConfigNumber(UnsignedField f) {
    return GetNumber(Engine().Records.ConfigRa.bytes, f);
}

std::string ConfigString(const StrField& f) {
    return GetString(Engine().Records.ConfigRa.bytes, f);
}

// The index is not checked against the field's count. PagingStart elements are 6 bytes wide, so
// index 2, Tuesday, is read at 595 + 2 * 6 = 607.
std::string ConfigString(const StrArray& f, unsigned index) {
    return GetString(Engine().Records.ConfigRa.bytes, ElementOf(f, index));
}

std::uint32_t LimitsNumber(UnsignedField f) {
    return GetNumber(Engine().Records.LimitsRa.bytes, f);
}

// A zeroed record has length byte 0 in each field and so gives empty text.
std::string LanguageString(const StrField& f) {
    return GetString(Engine().Records.LanguageRa.bytes, f);
}

}  // namespace vantor
