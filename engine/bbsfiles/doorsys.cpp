// The DOOR.SYS reader.
#include "engine/bbsfiles/doorsys.h"

#include <string>
#include <vector>

#include "engine/state/session.h"
#include "engine/util/text.h"
#include "platform/numbers.h"
#include "platform/platform.h"

namespace vantor {

namespace {

constexpr int kLinesRead = 8;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The first lines of a DOS text file.
std::vector<std::string> TextLines(const std::vector<std::uint8_t>& data, int maxLines) {
    const std::string_view text =
        BeforeEndOfFile(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
    std::vector<std::string> lines;
    std::size_t pos = 0;
    std::string_view line;
    while (static_cast<int>(lines.size()) < maxLines && NextDosLine(text, pos, line))
        lines.emplace_back(line);
    lines.resize(static_cast<std::size_t>(maxLines));  // missing lines read as empty texts
    return lines;
}

}  // namespace

std::uint16_t PortFromComLine(std::string_view line) {
    // The port number is the one just before the closing colon. Boards also write the
    // line without its colon or with trailing blanks; those still name the same port.
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    if (!line.empty() && line.back() == ':') line.remove_suffix(1);
    std::size_t start = line.size();
    while (start > 0 && IsDigit(line[start - 1])) --start;
    const int number = plat::LeadingDigits(line.substr(start), 10000);
    return static_cast<std::uint16_t>(number - 1);
}

Status ReadDoorSys() {
    auto data = plat::ReadWholeFile(NodeDir + "DOOR.SYS");
    if (!data.Ok()) return data.Problem();
    std::vector<std::string> lines = TextLines(*data, kLinesRead);
    FossilPort = PortFromComLine(lines[0]);
    // The line is the board's, but it is outside text: it becomes part of a file name
    // only through FileNameText, and a number only through NodeNumberValue.
    NodeNumber = lines[3].substr(0, 3);
    return {};
}

int NodeNumberValue() {
    return plat::LeadingDigits(NodeNumber, 10000);
}

}  // namespace vantor
