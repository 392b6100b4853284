// The statistics pages' lines, built from the caller's record, the language record and
// the tag list each time a page is shown. Every piece is fitted to a fixed column, so a
// long value is cut and never pushes the next piece along.
#include "engine/statusbar/statspages.h"

#include <cstdint>
#include <string_view>

#include "engine/bbsfiles/areafiles.h"
#include "engine/bbsfiles/exitinfo.h"
#include "engine/bbsfiles/flagsets.h"
#include "engine/bbsfiles/records.h"
#include "engine/bbsfiles/sysfiles.h"
#include "engine/state/session.h"
#include "engine/statusbar/statusbar.h"
#include "engine/util/datetime.h"
#include "engine/util/text.h"

namespace vantor {

namespace {

constexpr int kLineWidth = 80;
constexpr int kShownWidth = 79;  // the bar writes only this much of a second line

// A number field of ExitInfo in plain decimal: longints signed, the rest unsigned.
std::string Field(NumberField f) {
    return std::to_string(ExitValue(f));
}

// The text so far, fitted to n columns.
void Fit(std::string& text, int n) {
    text = FitToWidth(text, n);
}

// Appends `piece` to a line, keeping to the 255-character cap of engine strings.
void Add(std::string& text, std::string_view piece) {
    text = Capped(text + std::string(piece));
}

// Phone numbers and call dates.
void CallerPage(std::string& top, std::string& bottom) {
    top = "Voice#: " + ExitString(exitinfo::HomePhone);
    Fit(top, 22);
    Add(top, "   Last Call: " + ExitString(exitinfo::LastTime) + " on " +
                 MonthNameDate(ExitString(exitinfo::LastDate)));
    Fit(top, 58);
    Add(top, "First Call: " + MonthNameDate(ExitString(exitinfo::FirstDate)));
    Fit(top, kLineWidth);

    bottom = "Data #: " + ExitString(exitinfo::DataPhone);
    Fit(bottom, 22);
    Add(bottom, "Times Called: " + Field(exitinfo::NumberOfCalls));
    Fit(bottom, 47);
    Add(bottom, "Age: " + AgeText(ExitString(exitinfo::Birthdate)));
    Fit(bottom, 59);
    Add(bottom, "Birthdate: " + MonthNameDate(ExitString(exitinfo::Birthdate)));
    Fit(bottom, kLineWidth);
}

// Transfer counts, the tag list and the four flag sets.
void TransferPage(std::string& top, std::string& bottom) {
    top = "Uploads: " + Field(exitinfo::UploadsK) + "k (" + Field(exitinfo::Uploads) + ")";
    Fit(top, 24);
    Add(top,
        "Downloads: " + Field(exitinfo::DownloadsK) + "k (" + Field(exitinfo::Downloads) + ")");
    Fit(top, 49);
    if (Engine().Records.TagListRead) {
        Add(top, "Tagged: " + std::to_string(Engine().Records.TaggedK) + "k (" +
                     std::to_string(Engine().Records.TaggedCount) + ")");
    }
    Fit(top, kLineWidth);

    bottom = "Flags: ";
    for (int set = 1; set <= 4; ++set) {
        const char letter = static_cast<char>('A' + set - 1);
        Add(bottom, std::string("(") + letter + "):" + FlagSetText(set) + "  ");
    }
    Fit(bottom, kLineWidth);
}

// The last caller, the clock and the next event.
void SystemPage(std::string& top, std::string& bottom) {
    top = "Last Caller: " + ExitString(exitinfo::LastCaller);
    Fit(top, 32);
    Add(top, "Total System Calls: " + Field(exitinfo::TotalCalls));
    const std::string time = TimeText();
    Fit(top, kShownWidth - static_cast<int>(time.size()));
    Add(top, time + " ");

    bottom = "Next Event : ";
    if (ExitNumber(exitinfo::EventStatus) == 1) {
        Add(bottom, ExitString(exitinfo::EventTime) + " in " + std::to_string(MinutesToEvent()) +
                        " Minute(s), with Errorlevel " + Field(exitinfo::EventErrorLevel) + ".");
        const std::string date = DateText();
        Fit(bottom, kShownWidth - static_cast<int>(date.size()));
        Add(bottom, date + " ");
    } else {
        Add(bottom, "None.");
    }
    Fit(bottom, kShownWidth);
}

// Messages, language, group, credit and alias.
void MessagePage(std::string& top, std::string& bottom) {
    top = "Msgs Posted    : " + Field(exitinfo::MessagesPosted);
    Fit(top, 27);
    Add(top, "Highread : " + Field(exitinfo::HighMsgRead));
    Fit(top, 58);
    Add(top, LanguageString(languagera::Name));
    Fit(top, 69);
    Add(top, "Group " + Field(exitinfo::Group));
    Fit(top, kLineWidth);

    bottom = "Credit         : " + Field(exitinfo::Credit);
    Fit(bottom, 27);
    Add(bottom, "Handle   : " + ExitString(exitinfo::Handle));
    Fit(bottom, kLineWidth);
}

// The sysop's comment and the caller's chat request.
void CommentPage(std::string& top, std::string& bottom) {
    top = FitToWidth(ExitString(exitinfo::Comment), kLineWidth);
    bottom.clear();
    if (ExitBool(exitinfo::WantsChat)) {
        bottom =
            "Chat (" + ExitString(exitinfo::UserName) + "): " + ExitString(exitinfo::ChatReason);
    }
    Fit(bottom, kLineWidth);
}

// Takes the text before the first comma off `rest`, with the comma; without a comma the
// piece is empty and `rest` stays whole.
std::string NextPart(std::string& rest) {
    const std::size_t comma = rest.find(',');
    if (comma == std::string::npos) return std::string();
    std::string part = rest.substr(0, comma);
    rest.erase(0, comma + 1);
    return part;
}

// The caller's IEMSI terminal program: name and version, serial number, capabilities.
void TerminalPage(std::string& top, std::string& bottom) {
    if (!ExitBool(exitinfo::IemsiSession)) {
        top = FitToWidth("", kLineWidth);
        bottom = FitToWidth("", kShownWidth);
        return;
    }
    std::string rest = ExitString(exitinfo::IemsiSoftware);
    top = "Remote is using " + NextPart(rest);
    Add(top, " " + NextPart(rest));
    Fit(top, kLineWidth);

    // The capability list ends in the last column the bar shows of a second line, so none
    // of it is lost under the bar's corner cell.
    const std::string caps = ExitString(exitinfo::IemsiCapabilities);
    bottom = "Serial number " + rest;
    Fit(bottom, kShownWidth - static_cast<int>(caps.size()));
    Add(bottom, caps);
    Fit(bottom, kLineWidth);
}

}  // namespace

void BuildStatsPage(int page) {
    if (page < kFirstStatsPage || page > kLastStatsPage) return;
    std::string* lines = Engine().StatusBar.StatsPageLines[page - kFirstStatsPage];
    switch (page) {
        case 2:
            CallerPage(lines[0], lines[1]);
            break;
        case 3:
            TransferPage(lines[0], lines[1]);
            break;
        case 4:
            SystemPage(lines[0], lines[1]);
            break;
        case 5:
            MessagePage(lines[0], lines[1]);
            break;
        case 6:
            CommentPage(lines[0], lines[1]);
            break;
        default:
            TerminalPage(lines[0], lines[1]);
            break;
    }
}

}  // namespace vantor
