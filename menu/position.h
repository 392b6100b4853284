// The position file: NodeDir + menu name + ".POS", one 37-byte record that says through
// which item (by its hotkey) a caller last left the menu on this node, and whose position
// it is. The record is a byte array with typed fields, like every record of the board.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/vantor.h"

namespace lumora {

constexpr std::size_t kPositionRecordSize = 37;

struct PositionRecord {
    std::uint8_t bytes[kPositionRecordSize];
};

#define LUMORA_POSITION_FIELDS(F)   \
    F(Hotkey, vantor::CharField, 0) \
    F(UserName, vantor::StrField, 1, 35)

namespace position {
LUMORA_POSITION_FIELDS(VANTOR_FIELD_CONSTANT)
extern const vantor::Layout kLayout;
}  // namespace position

// Path of the caller's position file for this menu.
extern std::string PositionFile;

// Reads the first record. A failure when the file could not be opened or holds less than
// one whole record; a short file is a stale leftover and counts as no position.
vantor::Status ReadPositionFile(std::string_view path, PositionRecord& rec);
// Creates the file anew with one record: the hotkey and the user name cut to 35
// characters. A failure when the file could not be created.
vantor::Status WritePositionFile(std::string_view path, std::uint8_t hotkey,
                                 std::string_view userName);

enum class PositionCheck {
    None,      // no file, or one too short to hold a record
    Match,     // the caller's own position: the start key is set
    Mismatch,  // another caller's position
};

// Looks at a position file for `userName` (compared exactly, with case) and sets
// `startKey` from it when it is the caller's own. The file is left in place.
PositionCheck CheckPositionFile(std::string_view path, std::string_view userName,
                                std::uint8_t& startKey);

// Deletes the position files of every menu in a node directory (ending in its separator),
// in place of handing "DEL <dir>*.POS" to a DOS command interpreter. Returns how many
// files were deleted.
int DeletePositionFiles(std::string_view nodeDir);

}  // namespace lumora
