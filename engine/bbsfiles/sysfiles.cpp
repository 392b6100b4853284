// Readers of CONFIG.RA, LIMITS.RA, LANGUAGE.RA and PROTOCOL.RA, and the reader and writer
// of PAGESTAT.RA. None is ever created; only PAGESTAT.RA, which is written back, is opened
// for writing, so a sysop may make the others read-only.
#include <cstring>

#include "engine/bbsfiles/exitinfo.h"
#include "engine/bbsfiles/fileio.h"
#include "engine/bbsfiles/records.h"
#include "engine/bbsfiles/sysfiles.h"
#include "engine/state/session.h"
#include "engine/util/text.h"
#include "platform/platform.h"

namespace vantor {

namespace {

int OpenSystemFile(const char* name, plat::OpenMode mode = plat::OpenMode::Read) {
    return plat::FileOpen(Engine().Session.SystemDir + name, mode);
}

char Upper(char c) {
    return UpperCase(std::string_view(&c, 1))[0];
}

}  // namespace

bool LoadConfig() {
    int h = OpenSystemFile("CONFIG.RA");
    if (h < 0) return true;
    ReadExact(h, Engine().Records.ConfigRa.bytes, kConfigSize, "CONFIG.RA");
    plat::FileClose(h);
    return false;
}

bool LoadLimits(std::uint16_t securityLevel) {
    int h = OpenSystemFile("LIMITS.RA");
    if (h < 0) return true;
    // Records are in ascending order of level: the scan stops at the first one above the
    // caller's level and keeps the one before it. A trailing part record is not a record.
    std::uint8_t rec[kLimitsSize];
    ReadExact(h, rec, kLimitsSize, "LIMITS.RA");
    std::memcpy(Engine().Records.LimitsRa.bytes, rec, kLimitsSize);
    while (GetNumber(rec, limitsra::LimitSecurity) <= securityLevel) {
        std::memcpy(Engine().Records.LimitsRa.bytes, rec, kLimitsSize);
        if (ReadUpTo(h, rec, kLimitsSize) != kLimitsSize) break;
    }
    plat::FileClose(h);
    return false;
}

bool LoadLanguage() {
    int h = OpenSystemFile("LANGUAGE.RA");
    if (h < 0) return true;
    std::uint32_t n = ExitNumber(exitinfo::Language);
    if (n > 0) {
        // Records 1 to n are read in turn; the file must hold all of them.
        if (plat::FileSize(h) < static_cast<std::int64_t>(n * kLanguageSize)) {
            plat::FileClose(h);
            ReadFailure("LANGUAGE.RA");
        }
        plat::FileSeek(h, static_cast<std::int64_t>((n - 1) * kLanguageSize));
        ReadExact(h, Engine().Records.LanguageRa.bytes, kLanguageSize, "LANGUAGE.RA");
    }
    plat::FileClose(h);
    return false;
}

bool FindProtocolName() {
    struct BuiltIn {
        char key;
        const char* name;
    };
    static const BuiltIn kBuiltIn[] = {
        {'1', "Xmodem/1K"}, {'G', "Ymodem-G"}, {'Q', "Xmodem/1K-G"},
        {'X', "Xmodem"},    {'Y', "Ymodem"},   {'Z', "Zmodem"},
    };
    Engine().Records.ProtocolName.clear();
    char key = Upper(ExitChar(exitinfo::Protocol));
    for (const BuiltIn& b : kBuiltIn) {
        if (b.key == key) {
            Engine().Records.ProtocolName = b.name;
            return false;
        }
    }
    int h = OpenSystemFile("PROTOCOL.RA");
    if (h < 0) return true;
    std::uint8_t rec[kProtocolSize];
    while (ReadUpTo(h, rec, kProtocolSize) == kProtocolSize) {
        if (Upper(GetChar(rec, protocolra::HotKey)) == key) {
            Engine().Records.ProtocolName = GetString(rec, protocolra::Name);
            break;
        }
    }
    plat::FileClose(h);
    return false;
}

bool LoadPagingMode() {
    int h = OpenSystemFile("PAGESTAT.RA");
    if (h < 0) return true;
    ReadExact(h, &Engine().Records.PagingMode, 1, "PAGESTAT.RA");
    plat::FileClose(h);
    Engine().Records.PagingModeKnown = true;
    return false;
}

void SetPagingMode(std::uint8_t mode) {
    Engine().Records.PagingMode = mode;
    Engine().Records.PagingModeKnown = true;
}

bool SavePagingMode() {
    if (!Engine().Records.PagingModeKnown || Engine().Session.LocalView) return false;
    int h = OpenSystemFile("PAGESTAT.RA", plat::OpenMode::ReadWrite);
    if (h < 0) return true;
    plat::FileWrite(h, &Engine().Records.PagingMode, 1);
    plat::FileClose(h);
    return false;
}

}  // namespace vantor
