// Display files: finding the one for the caller's graphics mode and feeding it to the
// display pipeline, block by block, in inputs that begin at a sequence introducer, so that
// a stop key is looked for between them; and texts fed in pieces. Stretches of a file that
// hold only plain text and ANSI sequences, the bulk of display art, are shown in one pass
// over the block read.
#include "engine/display/displayfile.h"
#include "engine/util/text.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/bbsfiles/exitinfo.h"
#include "engine/bbsfiles/records.h"
#include "engine/bbsfiles/sysfiles.h"
#include "engine/display/controlcodes.h"
#include "engine/display/pipeline.h"
#include "engine/display/sequences.h"
#include "engine/state/session.h"
#include "engine/term/fossil.h"
#include "engine/term/output.h"
#include "platform/bytescan.h"
#include "platform/cp437.h"
#include "platform/platform.h"

namespace vantor {

namespace {

constexpr std::uint8_t kCtrlZ = 0x1A;
constexpr std::size_t kChunkLimit = 80;  // an input is passed on once it holds more
// Read in large blocks: the caller's bytes of a block go out in one write, and each
// write and read costs the caller's side a wake-up.
constexpr std::size_t kReadBlock = 65536;
constexpr std::size_t kPiece = 512;
constexpr std::size_t kBatchLimit = 16384;  // remote bytes gathered before they go out

// The four bytes that start a new input: ESC, Ctrl-V, Ctrl-K and Ctrl-F.
bool Introducer(std::uint8_t c) {
    return c == 27 || c == 22 || c == 11 || c == 6;
}

// What each byte of the file is to the inputs: an introducer ends one; a byte that a
// handler other than the ANSI one may take keeps it from being shown at once. A table, as
// the test is made for every byte of the file.
constexpr std::uint8_t kEndsInput = 1;
constexpr std::uint8_t kForHandlers = 2;
const std::array<std::uint8_t, 256>& InputBytes() {
    static const std::array<std::uint8_t, 256> table = [] {
        std::array<std::uint8_t, 256> t{};
        for (std::size_t c = 0; c < 256; ++c) {
            const auto b = static_cast<std::uint8_t>(c);
            if (Introducer(b)) t[c] |= kEndsInput;
            if (DisplayLeadByte(b) && !AnsiLeadByte(b)) t[c] |= kForHandlers;
        }
        return t;
    }();
    return table;
}

// Every byte in the table is a control byte, below this one: a stretch without control
// bytes holds nothing to stop at.
constexpr std::uint8_t kFirstPlainByte = 32;

// Whether the sixteen bytes at `p` hold no control byte.
bool NoControlByte(const char* p) {
    return plat::FirstSetLane(plat::BelowLanes(plat::Load16(p), kFirstPlainByte)) ==
           plat::kScanWidth;
}

// The end of the run of the file from `from` that joins the input: the first introducer
// before `limit`, else `limit`. Sets `forHandlers` when the run holds a byte that a
// handler other than the ANSI one may take, even where that one ends up taking it. The
// display art has a sequence every few bytes, so this test of every byte of the file is
// kept short.
std::size_t InputRunEnd(const char* block, std::size_t from, std::size_t limit, bool& forHandlers) {
    const std::array<std::uint8_t, 256>& bytes = InputBytes();
    std::size_t end = from;
    while (end < limit) {
        while (limit - end >= plat::kScanWidth && NoControlByte(block + end)) {
            end += plat::kScanWidth;
        }
        const std::size_t upTo = std::min(limit, end + plat::kScanWidth);
        for (; end < upTo; ++end) {
            const std::uint8_t kind = bytes[static_cast<std::uint8_t>(block[end])];
            if (kind & kEndsInput) return end;
            if (kind & kForHandlers) forHandlers = true;
        }
    }
    return end;
}

bool StopKeyWaiting() {
    return plat::LocalKeyWaiting() || RemoteKeyWaiting();
}

}  // namespace

// Can what a caller typed reach this? No: the base name is the sysop's (the menu script,
// a display file's own code, CONFIG.RA) or the engine's own; the caller's graphics mode
// only chooses among the fixed extensions.
std::string FindDisplayFile(std::string_view baseName) {
    const std::string languagePath = AddBackslash(LanguageString(languagera::LanguageTextPath));
    SetString(Engine().Records.LanguageRa.bytes, languagera::LanguageTextPath, languagePath);
    const std::string dirs[4] = {std::string(), LanguageString(languagera::LanguageTextPath),
                                 ConfigString(configra::SystemTextPath),
                                 Engine().Session.ProgramDir};

    // ANSI files go to every caller with the ANSI flag, AVATAR ones to AVATAR callers.
    const bool ansi = (ExitNumber(exitinfo::Attributes1) & exitinfo::kAnsiBit) != 0;
    const bool avatar = CallerGraphicsMode() == GraphicsMode::Avatar;
    const std::string base(baseName);

    // Every directory is tried; the last one that holds the file wins.
    auto search = [&](const char* ext) {
        std::string found;
        for (const std::string& dir : dirs) {
            const std::string path = dir + base + ext;
            if (plat::FileExists(path)) found = path;
        }
        return found;
    };

    std::string result;
    if (ansi) result = search(".ANS");
    if (result.empty() && avatar) result = search(".AVT");
    if (result.empty()) result = search(".ASC");
    if (result.empty() && plat::FileExists(base)) result = base;
    return result;
}

void DisplayChunk(const std::string& text, std::uint8_t& stop) {
    RemoteBatch batch;
    DisplayParser parser{&stop, {}};
    // A long text goes in as pieces, so that taking codes off the head of what is held
    // stays cheap; a code at the end of a piece may look no further than the next one.
    std::size_t at = 0;
    do {
        const std::size_t n = std::min(kPiece, text.size() - at);
        FeedDisplay(parser, std::string_view(text).substr(at, n));
        at += n;
        EndInput(parser, at < text.size());
    } while (at < text.size());
}

void ShowDisplayFile(std::string_view baseName, std::uint8_t stop) {
    const std::string path = FindDisplayFile(baseName);
    if (path.empty()) return;
    // A file that was found but does not open is skipped like a missing one.
    auto file = plat::FileOpen(path, plat::OpenMode::Read);
    if (!file.Ok()) return;

    // The caller's bytes of many inputs go out together; they are flushed before a stop key
    // is looked for, so that the caller has seen all that was shown.
    RemoteBatch batch;
    DisplayParser parser{&stop, {}};
    // The file is fed to the parser in inputs that begin at an introducer, or where the one
    // before grew too long; a stop key is looked for between them. `input` counts the bytes
    // of the current one, those held from the one before included; 0 when none is open.
    std::size_t input = 0;
    // On the heap: a display may show another from inside it, each with a block of its own.
    std::unique_ptr<char[]> buffer(new char[kReadBlock]);
    char* const block = buffer.get();
    std::size_t have = 0;
    std::size_t at = 0;
    bool lastBlock = false;  // the file ends with this block, at a Ctrl-Z
    for (;;) {
        if (at == have) {
            if (lastBlock) break;
            have = file->Read(block, kReadBlock);
            at = 0;
            if (have == 0) break;
            // A text file ends at its first Ctrl-Z, even inside a sequence: whatever
            // follows (a SAUCE record, say) is not for showing.
            if (const void* z = std::memchr(block, kCtrlZ, have)) {
                have = static_cast<std::size_t>(static_cast<const char*>(z) - block);
                lastBlock = true;
                continue;
            }
        }
        if (!Engine().Session.Online) break;
        if (stop == 0 && input == 0) {
            // No input open and no stop key to look for: the block is shown in one pass
            // as far as it holds plain text and ANSI sequences.
            at += ShowPlainAndAnsi(std::string_view(block + at, have - at));
            if (RemoteBatchSize() >= kBatchLimit) FlushRemoteBatch();
            if (at == have) continue;
        }
        const auto c = static_cast<std::uint8_t>(block[at]);
        if (Introducer(c) || input > kChunkLimit) {
            EndInput(parser, true);
            input = parser.held.size();
            if (stop != 0 || RemoteBatchSize() >= kBatchLimit) FlushRemoteBatch();
            if (stop != 0 && StopKeyWaiting()) {
                batch.End();
                return;
            }
        }
        // The byte, and the bytes after it up to the next introducer or the input's
        // limit, join the input in one piece.
        const std::size_t room = input + 1 > kChunkLimit ? 0 : kChunkLimit - input;
        bool forHandlers = (InputBytes()[c] & kForHandlers) != 0;
        const std::size_t end =
            InputRunEnd(block, at + 1, std::min(have, at + 1 + room), forHandlers);
        // An input of plain text and ANSI sequences only that the next byte, an introducer,
        // is sure to end, and that the parser shows whole, leaves no input open: the block
        // is then shown in one pass again from there.
        const bool whole = end < have && Introducer(static_cast<std::uint8_t>(block[end]));
        const bool fresh = input == 0 && !forHandlers;
        FeedDisplay(parser, std::string_view(block + at, end - at));
        if (!(whole && fresh && parser.held.empty())) input += end - at;
        at = end;
    }
    EndInput(parser, false);
}

void OutputText(std::string_view text) {
    // The same pipeline as a display file, with a stop flag that nothing looks at.
    std::uint8_t stop = 0;
    if (!text.empty()) DisplayChunk(std::string(text), stop);
}

bool LooksLikeUtf8(std::string_view bytes) {
    if (bytes.starts_with("\xef\xbb\xbf")) return true;
    bool multiByte = false;
    for (std::size_t i = 0; i < bytes.size();) {
        if (static_cast<std::uint8_t>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        char32_t cp = 0;
        const std::size_t n = plat::cp437::DecodeUtf8(bytes.substr(i), &cp);
        if (n < 2 || cp == 0xFFFD) return false;
        multiByte = true;
        i += n;
    }
    return multiByte;
}

DisplayTrial TryDisplayFile(std::string_view baseName) {
    DisplayTrial trial;
    trial.path = FindDisplayFile(baseName);
    if (trial.path.empty()) return trial;
    if (auto bytes = plat::ReadWholeFile(trial.path); bytes.Ok())
        trial.utf8 = LooksLikeUtf8(
            std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));

    // The session's state that a display may change or looks at, put back afterwards.
    const bool online = Engine().Session.Online;
    const bool remote = Engine().Session.RemoteActive;
    const std::uint32_t attributes1 = ExitNumber(exitinfo::Attributes1);
    const bool trialCodes = Engine().Display.TrialCodes;
    const int waits = Engine().Display.TrialKeyWaits;
    Engine().Session.Online = true;
    Engine().Session.RemoteActive = false;
    Engine().Display.TrialCodes = true;
    Engine().Display.TrialKeyWaits = 0;
    plat::SetTextAttr(7);
    plat::ClrScr();
    ShowDisplayFile(baseName, 0);
    trial.keyWaits = Engine().Display.TrialKeyWaits;
    Engine().Display.TrialKeyWaits = waits;
    Engine().Display.TrialCodes = trialCodes;
    SetExitNumber(exitinfo::Attributes1, attributes1);
    Engine().Session.RemoteActive = remote;
    Engine().Session.Online = online;
    return trial;
}

}  // namespace vantor
