// RA.LOG lines and the user-activity file.
#include "engine/bbsfiles/activitylog.h"

#include <string>

#include "engine/bbsfiles/doorsys.h"
#include "engine/bbsfiles/sysfiles.h"
#include "engine/state/session.h"
#include "engine/util/datetime.h"
#include "engine/util/text.h"
#include "platform/platform.h"

namespace vantor {

namespace {

// The line without its line end, as LogStyle 0 (with date and node tag) or any other
// style (time only) lays it out.
std::string LogLine(char prefix, std::string_view text) {
    const plat::DateTime now = plat::Now();
    std::string line(1, prefix);
    line += ' ';
    const bool longStyle = ConfigNumber(configra::LogStyle) == 0;
    if (longStyle) {
        line += NumberText(now.day, true) + "-" + MonthName(now.month) + " ";
    }
    line += NumberText(now.hour, true) + ":" + NumberText(now.minute, true) + ":" +
            NumberText(now.second, true);
    if (longStyle) {
        line += " RA" + NumberText(NodeNumberValue(), true) + " ";
    } else {
        line += "  ";
    }
    line += text;
    return line;
}

}  // namespace

int WriteLogLine(char prefix, std::string_view text) {
    if (LocalView) return 0;  // a local view logs nothing
    const std::string path = NodeDir + "RA.LOG";
    // Append, never AppendCreate: a system without a log keeps having none. A link in the
    // log's place is the sysop's way of sharing one log between nodes, and is followed.
    auto log = plat::FileOpen(path, plat::OpenMode::Append);
    if (!log.Ok()) return plat::FileExists(path) ? kDosAccessDenied : kDosFileNotFound;
    // Can what a caller typed reach this? Not today (the texts are the program's own and
    // the sysop's command lines before expansion), but every program of the system reads
    // the log line by line, so whatever is logged loses its control bytes.
    // One write for the whole line, so lines of nodes logging at once never interleave.
    const std::string line = LogLine(prefix, TextFileField(text)) + "\r\n";
    // A log line that finds no room (a full disk) is dropped rather than ending the
    // program: the shut-down after it must still write the caller's drop file back.
    return log->TryWrite(line.data(), line.size()).Ok() ? 0 : kDosWriteFault;
}

void WriteUserDoes(std::string_view text) {
    if (LocalView) return;
    // Can what a caller typed reach this? The node number is the board's, but it comes
    // from a drop file line, so it may not name another directory.
    const std::string path = SystemDir + "USERDOES." + FileNameText(NodeNumber);
    // Written under a fresh name and renamed into place, so a link planted here is
    // replaced rather than followed.
    auto file = plat::FileOpen(path, plat::OpenMode::Create);
    if (!file.Ok()) {
        // The usual cause is a system directory that does not exist.
        plat::RuntimeError(kDosPathNotFound, "cannot create " + path);
    }
    // Can what a caller typed reach this? Not today (the text is the menu's), but the file
    // is read as one line by the rest of the system, so it stays one.
    const std::string line = TextFileField(text) + "\r\n";
    file->Write(line.data(), line.size());
    file->Commit();
}

}  // namespace vantor
