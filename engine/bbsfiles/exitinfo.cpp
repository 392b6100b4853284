// Loading and saving EXITINFO.BBS: one 2363-byte transfer between the file's start and the
// in-memory record, so every byte the engine does not use goes back unchanged.
#include <string>

#include "engine/bbsfiles/exitinfo.h"
#include "engine/bbsfiles/fileio.h"
#include "engine/state/session.h"
#include "engine/util/text.h"
#include "platform/platform.h"

namespace vantor {

namespace {

enum class Direction { Load, Save };

Status TransferExitInfo(Direction dir) {
    // A local view's record lives in memory only; the node's file is neither read nor written.
    if (LocalView) return {};
    // The drop file belongs to the board: it is opened, never created.
    auto file = plat::FileOpen(NodeDir + "EXITINFO.BBS", plat::OpenMode::ReadWrite);
    if (!file.Ok()) return file.Problem();
    if (dir == Direction::Load) {
        ReadExact(*file, ExitInfo.bytes, kExitInfoSize, "EXITINFO.BBS");
    } else {
        // Only the first 2363 bytes are overwritten; a longer file keeps its tail.
        file->Write(ExitInfo.bytes, kExitInfoSize);
    }
    return {};
}

}  // namespace

std::uint32_t PasswordCrcOf(std::string_view password) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (char ch : password) {
        crc ^= static_cast<std::uint8_t>(ch);
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ ((crc & 1u) ? 0xEDB88320u : 0u);
    }
    return crc;
}

Status LoadExitInfo() {
    return TransferExitInfo(Direction::Load);
}

Status SaveExitInfo() {
    return TransferExitInfo(Direction::Save);
}

std::int16_t MinutesToEvent() {
    if (ExitNumber(exitinfo::EventStatus) != 1) return 0;
    const std::string when = ExitString(exitinfo::EventTime);
    std::int32_t hour = static_cast<std::int32_t>(NumberValue(when.substr(0, 2), 0x10000));
    const std::int32_t minute = static_cast<std::int32_t>(
        NumberValue(when.size() >= 2 ? when.substr(when.size() - 2) : when, 0x10000));
    if (hour == 0) hour = 24;
    const plat::DateTime now = plat::Now();
    return static_cast<std::int16_t>((hour - now.hour) * 60 + minute - now.minute);
}

}  // namespace vantor
