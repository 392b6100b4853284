// The readers of the board's binary files on files of any length. Input: a selector
// byte (which reader), four parameter bytes (security level, language, node or area
// number, and for the indexed readers the length of the .RDX part), then the file.
// Each reader must read its record byte for byte, or end with run-time error 100 exactly
// when the file is too short for what it must read; any other end, or a sanitizer report,
// is a fault. The inspector's text of the drop files, and the node number where it
// becomes part of a file name, must hold nothing that acts on a terminal or a path.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/bbsfiles/areafiles.h"
#include "engine/bbsfiles/doorsys.h"
#include "engine/bbsfiles/exitinfo.h"
#include "engine/bbsfiles/layouts.h"
#include "engine/bbsfiles/sysfiles.h"
#include "engine/state/session.h"
#include "engine/util/text.h"
#include "fuzz/harness.h"
#include "tools/inspect.h"

namespace {

using namespace vantor;
using vantor_fuzz::Check;

// Both constants are results of Trapped. A run-time error gives the number parsed from its
// "Runtime error " console line, so a read error arrives here as 100.
constexpr int kReadError = 100;
// RunTrapped starts its result at -1 and leaves it so when the body comes back without a jump or a
// session end.
constexpr int kReturned = -1;

// One input split up, borrowed from the fuzzer's buffer and not copied. p2 is also the low byte of
// p23, so a reader uses one or the other: parameter bytes 2 and 3 holding 02 01 give p2 = 2 and
// p23 = 0x0102 = 258.
struct Input {
    const std::uint8_t* file;
    std::size_t size;
    std::uint16_t p01;  // parameter bytes 0 and 1 as a word
    std::uint8_t p2;
    std::uint16_t p23;  // parameter bytes 2 and 3 as a word
};

// Compares exactly n bytes without knowing either length, so a caller must first have shown that
// the input holds n bytes at that place.
bool Same(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
    return std::memcmp(a, b, n) == 0;
}

// The inspector's lines go to the sysop's terminal: printable ASCII only.
bool Printable(const std::vector<std::string>& lines) {
    // Tabs and line ends are refused too, so a line must not carry its own newline. The casts give
    // bytes from 0x80 up the same answer whether char is signed or not.
    for (const std::string& line : lines)
        for (char c : line)
            if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126)
                return false;
    return true;
}

// Works on the raw input and not on the loaded record, so it also covers lengths at which the
// loader ends with an error.
void InspectedExitInfo(const Input& in) {
    for (const Layout* layout : AllLayouts()) {
        if (std::string(layout->name) != "EXITINFO.BBS") continue;
        Check(Printable(
                  InspectRecords(*layout, std::vector<std::uint8_t>(in.file, in.file + in.size))),
              "the inspector prints no byte that acts on a terminal");
    }
}

// A fixed-size record read from the start of its file.
template <class Load>
void WholeRecord(const Input& in, const std::string& path, std::size_t length,
                 const std::uint8_t* record, Load load) {
    vantor_fuzz::WriteHostFile(path, in.file, in.size);
    // A load that ends the program jumps past the assignment below, so this starting value stays
    // and cannot be mistaken for a successful read.
    bool missing = true;
    const int code = vantor_fuzz::Trapped([&] { missing = !load().Ok(); });
    // Bytes beyond the record are allowed and ignored. With a length of 1, as for PAGESTAT.RA,
    // only an empty file is too short.
    if (in.size < length) {
        Check(code == kReadError, "a file shorter than its record is read error 100");
        return;
    }
    Check(code == kReturned && !missing, "a whole record is read");
    Check(Same(record, in.file, length), "the record is the file's first bytes");
}

void Limits(const Input& in) {
    vantor_fuzz::WriteHostFile(vantor_fuzz::SysPath("LIMITS.RA"), in.file, in.size);
    const int code = vantor_fuzz::Trapped([&] { (void)LoadLimits(in.p01); });
    if (in.size < kLimitsSize) {
        Check(code == kReadError, "LIMITS.RA without one record is read error 100");
        return;
    }
    Check(code == kReturned, "LIMITS.RA is read");
    // The record kept is one of the file's whole records: the last one at or below the
    // level among the leading ascending run, else the first.
    std::size_t want = 0;
    // Only a higher level stops the search; a drop in level does not. For level 40 and records of
    // 10, 30, 20, 50 the third is wanted; for 10, 50, 30 the first is, as 30 is never reached. A
    // partial record at the end is left out.
    for (std::size_t at = 0; at + kLimitsSize <= in.size; at += kLimitsSize) {
        const unsigned level = in.file[at] | (in.file[at + 1] << 8);
        if (level > in.p01) break;
        want = at;
    }
    Check(Same(LimitsRa.bytes, in.file + want, kLimitsSize), "the caller's limits record");
}

void Language(const Input& in) {
    vantor_fuzz::WriteHostFile(vantor_fuzz::SysPath("LANGUAGE.RA"), in.file, in.size);
    SetExitNumber(exitinfo::Language, in.p2);
    // Taken before the load, so that language 0 can be shown to leave the record untouched.
    std::uint8_t before[kLanguageSize];
    std::memcpy(before, LanguageRa.bytes, kLanguageSize);
    const int code = vantor_fuzz::Trapped([&] { (void)LoadLanguage(); });
    if (in.p2 == 0) {
        Check(code == kReturned && Same(before, LanguageRa.bytes, kLanguageSize),
              "language 0 reads nothing");
        return;
    }
    // Languages count from 1, and 0 has already returned, so the subtraction cannot wrap. Language
    // 3 starts two records in and needs a file of at least three.
    const std::size_t start = (in.p2 - 1u) * kLanguageSize;
    if (in.size < start + kLanguageSize) {
        Check(code == kReadError, "a language the file does not hold is read error 100");
        return;
    }
    Check(code == kReturned && Same(LanguageRa.bytes, in.file + start, kLanguageSize),
          "the caller's language record");
}

// An area or group through its index: the first p23 bytes of the file are the index.
void Indexed(const Input& in, unsigned which) {
    // Ties together what one indexed reader uses: the exit record's field with the wanted number,
    // the layouts naming its two files, the engine's buffer and the loader. The loaders take no
    // argument, so the number has to be set in the exit record first.
    struct Reader {
        const WordField& number;
        const Layout& index;
        const Layout& records;
        const std::uint8_t* record;
        Status (*load)();
    };
    const Reader readers[4] = {
        {exitinfo::LastMsgArea, rdx::kMessages, msgarea::kLayout, MsgArea.bytes, LoadMsgArea},
        {exitinfo::LastFileArea, rdx::kFiles, filearea::kLayout, FileArea.bytes, LoadFileArea},
        {exitinfo::LastMsgGroup, rdx::kMsgGroups, grouprec::kMsgLayout, MsgGroup.bytes,
         LoadMsgGroup},
        {exitinfo::LastFileGroup, rdx::kFileGroups, grouprec::kFileLayout, FileGroup.bytes,
         LoadFileGroup},
    };
    const Reader& r = readers[which % 4];
    // Capped so that both parts stay inside the input: with 10 bytes and p23 = 300, the index gets
    // all 10 and the records file is empty.
    const std::size_t indexSize = std::min<std::size_t>(in.p23, in.size);
    vantor_fuzz::WriteHostFile(vantor_fuzz::SysPath(r.index.name), in.file, indexSize);
    vantor_fuzz::WriteHostFile(vantor_fuzz::SysPath(r.records.name), in.file + indexSize,
                               in.size - indexSize);
    SetExitNumber(r.number, in.p01);
    // Starts false, unlike in WholeRecord, because here true is an expected answer and must come
    // from a load that returned.
    bool missing = false;
    const int code = vantor_fuzz::Trapped([&] { missing = !r.load().Ok(); });

    // For number 0 this wraps round, and adding the entry size back would give 0 and pass the
    // bounds test. The test for 0 in the next line is therefore needed.
    const std::size_t at = (in.p01 - std::size_t{1}) * kRdxEntrySize;
    const bool entry = in.p01 != 0 && at + kRdxEntrySize <= indexSize;
    // The entry's first two bytes, low byte first, are a record number counted from 1. An entry of
    // 0 is treated like one outside the index.
    const unsigned record = entry ? in.file[at] | (in.file[at + 1] << 8) : 0;
    if (record == 0) {
        Check(code == kReturned && missing, "an area the index does not name is not read");
        return;
    }
    // Number 2 whose entry holds 5 leads to the fifth record, four record lengths into the second
    // file.
    const std::size_t start = (record - 1u) * r.records.length;
    if (start + r.records.length > in.size - indexSize) {
        Check(code == kReadError, "an index entry past the records is read error 100");
        return;
    }
    Check(code == kReturned && !missing, "the indexed record is read");
    Check(Same(r.record, in.file + indexSize + start, r.records.length), "the indexed record");
}

void Tags(const Input& in) {
    vantor_fuzz::WriteHostFile(vantor_fuzz::NodePath("TAGLIST.RA"), in.file, in.size);
    const int code = vantor_fuzz::Trapped([&] { (void)ReadTagList(); });
    Check(code == kReturned && TagListRead, "TAGLIST.RA is read");
    // The expected count is cut to a byte, so 300 whole tags must give 44. A partial tag at the
    // end does not count.
    Check(TaggedCount == static_cast<std::uint8_t>(in.size / kTagSize), "every whole tag counted");
}

void UserOnRead(const Input& in) {
    vantor_fuzz::WriteHostFile(vantor_fuzz::SysPath("USERON.BBS"), in.file, in.size);
    // Replaces the "1" that Run sets; the loader takes the node from here.
    NodeNumber = std::to_string(in.p2);
    bool missing = false;
    const int code = vantor_fuzz::Trapped([&] { missing = !TransferUserOn(Transfer::Read).Ok(); });
    Check(code == kReturned, "reading USERON.BBS never ends the program");
    // Nodes 0 and 1 both mean the first record. A file too short for the node is an ordinary
    // missing result here, not read error 100.
    const std::size_t start = in.p2 < 2 ? 0 : (in.p2 - 1u) * kUserOnSize;
    if (start + kUserOnSize > in.size) {
        Check(missing, "a node the file does not hold yet reads as missing");
        return;
    }
    Check(!missing && Same(UserOn.bytes, in.file + start, kUserOnSize), "this node's record");
}

void DoorSys(const Input& in) {
    vantor_fuzz::WriteHostFile(vantor_fuzz::NodePath("DOOR.SYS"), in.file, in.size);
    bool missing = true;
    // Any length must be read successfully, even an empty file.
    const int code = vantor_fuzz::Trapped([&] { missing = !ReadDoorSys().Ok(); });
    Check(code == kReturned && !missing, "DOOR.SYS is read");
    Check(NodeNumber.size() <= 3, "a node number of at most three characters");
    // The cast matters here: where char is signed, a byte from 0x80 up would be negative and
    // wrongly fail the comparison with 32.
    for (char c : FileNameText(NodeNumber))
        Check(c != '/' && c != '\\' && c != ':' && static_cast<unsigned char>(c) >= 32 && c != 127,
              "the node number in a file name names no other directory");
    Check(Printable(InspectDoorSys(std::vector<std::uint8_t>(in.file, in.file + in.size))),
          "the inspector prints no byte of DOOR.SYS that acts on a terminal");
}

void Protocol(const Input& in) {
    vantor_fuzz::WriteHostFile(vantor_fuzz::SysPath("PROTOCOL.RA"), in.file, in.size);
    // Any byte value can be the protocol key. Only the way the search ends and the name's length
    // are checked, not which name is found.
    SetExitChar(exitinfo::Protocol, static_cast<char>(in.p2));
    const int code = vantor_fuzz::Trapped([&] { (void)FindProtocolName(); });
    Check(code == kReturned, "PROTOCOL.RA is read");
    Check(ProtocolName.size() <= 255, "a protocol name within the string cap");
}

void UsersXi(const Input& in) {
    // Must follow Run's construction, which resets the engine's records. It points the message
    // base at the folder the file is written to.
    SetString(ConfigRa.bytes, configra::MsgBasePath, vantor_fuzz::BoardDir() + "sys");
    vantor_fuzz::WriteHostFile(vantor_fuzz::SysPath("USERSXI.BBS"), in.file, in.size);
    const int code = vantor_fuzz::Trapped([&] { (void)CountUsersXi(); });
    Check(code == kReturned && UserRecordCount == in.size / kUsersXiSize,
          "every whole user record counted");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Five bytes are the header alone, which still tests a reader on an empty file.
    if (size < 5) return 0;
    const Input in{data + 5, size - 5, static_cast<std::uint16_t>(data[1] | (data[2] << 8)),
                   data[3], static_cast<std::uint16_t>(data[3] | (data[4] << 8))};
    vantor_fuzz::Run run;
    // The board outlives each input, so a file left by the one before could otherwise be found by
    // this reader.
    vantor_fuzz::ClearBoard();
    // A selector of 71 gives 7, the file area reader. Remainders 14 and 15 both fall to the user
    // count.
    switch (data[0] % 16) {
        case 0:
            WholeRecord(in, vantor_fuzz::NodePath("EXITINFO.BBS"), kExitInfoSize, ExitInfo.bytes,
                        LoadExitInfo);
            // Reached for short files too, since WholeRecord returns after confirming the read
            // error.
            InspectedExitInfo(in);
            break;
        case 1:
            WholeRecord(in, vantor_fuzz::SysPath("CONFIG.RA"), kConfigSize, ConfigRa.bytes,
                        LoadConfig);
            break;
        case 2:
            WholeRecord(in, vantor_fuzz::SysPath("PAGESTAT.RA"), 1, &PagingMode, LoadPagingMode);
            break;
        case 3:
            SetString(ConfigRa.bytes, configra::MsgBasePath, vantor_fuzz::BoardDir() + "sys");
            WholeRecord(in, vantor_fuzz::SysPath("MSGINFO.BBS"), kMsgInfoSize, MsgInfo.bytes,
                        LoadMsgInfo);
            break;
        case 4:
            Limits(in);
            break;
        case 5:
            Language(in);
            break;
        case 6:
        case 7:
        case 8:
        case 9:
            Indexed(in, data[0] % 16 - 6);
            break;
        case 10:
            Tags(in);
            break;
        case 11:
            UserOnRead(in);
            break;
        case 12:
            DoorSys(in);
            break;
        case 13:
            Protocol(in);
            break;
        default:
            UsersXi(in);
            break;
    }
    return 0;
}
