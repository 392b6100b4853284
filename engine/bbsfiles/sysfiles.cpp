// Readers of CONFIG.RA, LIMITS.RA, LANGUAGE.RA and PROTOCOL.RA, and the reader and writer
// of PAGESTAT.RA. None is ever created; only PAGESTAT.RA, which is written back, is opened
// for writing, so a sysop may make the others read-only.
#include <cstring>

#include "engine/bbsfiles/exitinfo.h"
#include "engine/bbsfiles/fileio.h"
#include "engine/bbsfiles/sysfiles.h"
#include "engine/state/session.h"
#include "engine/util/text.h"
#include "platform/platform.h"

namespace vantor {

namespace {

plat::Result<plat::File> OpenSystemFile(const char* name,
                                        plat::OpenMode mode = plat::OpenMode::Read) {
    return plat::FileOpen(SystemDir + name, mode);
}

char Upper(char c) {
    return UpperCase(std::string_view(&c, 1))[0];
}

}  // namespace

Status LoadConfig() {
    auto file = OpenSystemFile("CONFIG.RA");
    if (!file.Ok()) return file.Problem();
    ReadExact(*file, ConfigRa.bytes, kConfigSize, "CONFIG.RA");
    return {};
}

Status LoadLimits(std::uint16_t securityLevel) {
    auto file = OpenSystemFile("LIMITS.RA");
    if (!file.Ok()) return file.Problem();
    // Records are in ascending order of level: the scan stops at the first one above the
    // caller's level and keeps the one before it. A trailing part record is not a record.
    std::uint8_t rec[kLimitsSize];
    ReadExact(*file, rec, kLimitsSize, "LIMITS.RA");
    std::memcpy(LimitsRa.bytes, rec, kLimitsSize);
    while (GetNumber(rec, limitsra::LimitSecurity) <= securityLevel) {
        std::memcpy(LimitsRa.bytes, rec, kLimitsSize);
        if (ReadUpTo(*file, rec, kLimitsSize) != kLimitsSize) break;
    }
    return {};
}

Status LoadLanguage() {
    auto file = OpenSystemFile("LANGUAGE.RA");
    if (!file.Ok()) return file.Problem();
    std::uint32_t n = ExitNumber(exitinfo::Language);
    if (n > 0) {
        // Records 1 to n are read in turn; the file must hold all of them.
        if (file->Size() < static_cast<std::int64_t>(n * kLanguageSize)) ReadFailure("LANGUAGE.RA");
        file->Seek(static_cast<std::int64_t>((n - 1) * kLanguageSize));
        ReadExact(*file, LanguageRa.bytes, kLanguageSize, "LANGUAGE.RA");
    }
    return {};
}

Status FindProtocolName() {
    struct BuiltIn {
        char key;
        const char* name;
    };
    static const BuiltIn kBuiltIn[] = {
        {'1', "Xmodem/1K"}, {'G', "Ymodem-G"}, {'Q', "Xmodem/1K-G"},
        {'X', "Xmodem"},    {'Y', "Ymodem"},   {'Z', "Zmodem"},
    };
    ProtocolName.clear();
    char key = Upper(ExitChar(exitinfo::Protocol));
    for (const BuiltIn& b : kBuiltIn) {
        if (b.key == key) {
            ProtocolName = b.name;
            return {};
        }
    }
    auto file = OpenSystemFile("PROTOCOL.RA");
    if (!file.Ok()) return file.Problem();
    std::uint8_t rec[kProtocolSize];
    while (ReadUpTo(*file, rec, kProtocolSize) == kProtocolSize) {
        if (Upper(GetChar(rec, protocolra::HotKey)) == key) {
            ProtocolName = GetString(rec, protocolra::Name);
            break;
        }
    }
    return {};
}

Status LoadPagingMode() {
    auto file = OpenSystemFile("PAGESTAT.RA");
    if (!file.Ok()) return file.Problem();
    ReadExact(*file, &PagingMode, 1, "PAGESTAT.RA");
    PagingModeKnown = true;
    return {};
}

void SetPagingMode(std::uint8_t mode) {
    PagingMode = mode;
    PagingModeKnown = true;
}

Status SavePagingMode() {
    if (!PagingModeKnown || LocalView) return {};
    auto file = OpenSystemFile("PAGESTAT.RA", plat::OpenMode::ReadWrite);
    if (!file.Ok()) return file.Problem();
    file->Write(&PagingMode, 1);
    return {};
}

}  // namespace vantor
