// Reading, writing and clearing position files.
#include "menu/position.h"

#include <iterator>
#include <vector>

#include "engine/vantor.h"

namespace lumora {

std::string PositionFile;

namespace position {
constexpr vantor::FieldDesc kFields[] = {LUMORA_POSITION_FIELDS(VANTOR_FIELD_ENTRY)};
const vantor::Layout kLayout = {"position file", kPositionRecordSize, kFields, std::size(kFields)};
}  // namespace position

vantor::Status ReadPositionFile(std::string_view path, PositionRecord& rec) {
    auto file = vantor::FileOpen(path, vantor::OpenMode::Read);
    if (!file.Ok()) return file.Problem();
    if (vantor::ReadUpTo(*file, rec.bytes, kPositionRecordSize) < kPositionRecordSize)
        return vantor::Status::Failure(std::string(path), "it holds less than one record");
    return {};
}

vantor::Status WritePositionFile(std::string_view path, std::uint8_t hotkey,
                                 std::string_view userName) {
    if (vantor::LocalView) return {};  // a local view leaves no position behind
    PositionRecord rec{};
    vantor::SetChar(rec.bytes, position::Hotkey, static_cast<char>(hotkey));
    vantor::SetString(rec.bytes, position::UserName, userName);
    // A fresh file renamed into place when closed: a link planted under the name is
    // replaced, never followed. Can what a caller typed reach this? His name, but as a
    // counted field of a binary record, kept as it is so that the next start can match
    // it; a control byte in it shifts nothing.
    auto file = vantor::FileOpen(path, vantor::OpenMode::Create);
    if (!file.Ok()) return file.Problem();
    file->Write(rec.bytes, kPositionRecordSize);
    file->Commit();
    return {};
}

PositionCheck CheckPositionFile(std::string_view path, std::string_view userName,
                                std::uint8_t& startKey) {
    PositionRecord rec{};
    if (!ReadPositionFile(path, rec).Ok()) return PositionCheck::None;
    if (vantor::GetString(rec.bytes, position::UserName) != userName)
        return PositionCheck::Mismatch;
    startKey = static_cast<std::uint8_t>(vantor::GetChar(rec.bytes, position::Hotkey));
    return PositionCheck::Match;
}

int DeletePositionFiles(std::string_view nodeDir) {
    int deleted = 0;
    for (const std::string& name : vantor::ListFiles(nodeDir, "*.POS")) {
        if (vantor::FileDelete(std::string(nodeDir) + name).Ok()) ++deleted;
    }
    return deleted;
}

}  // namespace lumora
