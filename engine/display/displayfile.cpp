// Display files and the display pipeline. A display file is streamed in short chunks, each
// starting at a sequence introducer, so that every sequence stands at the head of the text
// its handler sees; a sequence that the end of a chunk would cut in two is carried over
// into the next chunk whole. Stretches of a file that hold only plain text and ANSI
// sequences, the bulk of display art, are shown in one pass over the block read instead,
// with the same result.
#include "engine/display/displayfile.h"
#include "engine/util/text.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/bbsfiles/exitinfo.h"
#include "engine/bbsfiles/sysfiles.h"
#include "engine/display/ansi.h"
#include "engine/display/avatar.h"
#include "engine/display/controlcodes.h"
#include "engine/display/sequences.h"
#include "engine/state/session.h"
#include "engine/term/fossil.h"
#include "engine/term/output.h"
#include "platform/bytescan.h"
#include "platform/platform.h"

namespace vantor {

namespace {

constexpr std::uint8_t kCtrlZ = 0x1A;
constexpr std::size_t kChunkLimit = 80;  // a chunk is passed on once it holds more
// Read in large blocks: the caller's bytes of a block go out in one write, and each
// write and read costs the caller's side a wake-up.
constexpr std::size_t kReadBlock = 65536;
constexpr std::size_t kPiece = 512;
constexpr std::size_t kBatchLimit = 16384;  // remote bytes gathered before they go out

// The four bytes that start a new chunk: ESC, Ctrl-V, Ctrl-K and Ctrl-F.
bool Introducer(std::uint8_t c) {
    return c == 27 || c == 22 || c == 11 || c == 6;
}

// The bytes that end a run of the file joining the chunk: the introducers and Ctrl-Z. A
// table, as the test is made for every byte of the file.
const std::array<bool, 256>& ChunkEnds() {
    static const std::array<bool, 256> table = [] {
        std::array<bool, 256> t{};
        for (int c = 0; c < 256; ++c) {
            const auto b = static_cast<std::uint8_t>(c);
            t[c] = Introducer(b) || b == kCtrlZ;
        }
        return t;
    }();
    return table;
}

// Bytes the reading of a display file stops at: the chunk ends and every byte a handler
// may take, so that one test per byte serves both.
const std::array<bool, 256>& ScanStops();

// Bytes that one of the three handlers may take; every other byte is plain text.
const std::array<bool, 256>& LeadBytes() {
    static const std::array<bool, 256> table = [] {
        std::array<bool, 256> t{};
        for (int c = 0; c < 256; ++c) {
            const auto b = static_cast<std::uint8_t>(c);
            t[c] = AvatarLeadByte(b) || AnsiLeadByte(b) || ControlCodeLeadByte(b);
        }
        return t;
    }();
    return table;
}

// Lead bytes that only the ANSI emulation takes (ESC): the AVATAR emulation and the
// control codes would decline them, so the pipeline hands them to the ANSI one directly.
const std::array<bool, 256>& AnsiOnlyLeadBytes() {
    static const std::array<bool, 256> table = [] {
        std::array<bool, 256> t{};
        for (int c = 0; c < 256; ++c) {
            const auto b = static_cast<std::uint8_t>(c);
            t[c] = AnsiLeadByte(b) && !AvatarLeadByte(b) && !ControlCodeLeadByte(b);
        }
        return t;
    }();
    return table;
}

const std::array<bool, 256>& ScanStops() {
    static const std::array<bool, 256> table = [] {
        std::array<bool, 256> t = LeadBytes();
        const std::array<bool, 256>& ends = ChunkEnds();
        for (int c = 0; c < 256; ++c) t[c] = t[c] || ends[c];
        return t;
    }();
    return table;
}

// Every byte a handler may take or a chunk ends at is a control byte, below this one: a
// stretch without control bytes holds nothing to stop at.
constexpr std::uint8_t kFirstPlainByte = 32;

// Whether the sixteen bytes at `p` hold no control byte.
bool NoControlByte(const char* p) {
    return plat::FirstSetLane(plat::BelowLanes(plat::Load16(p), kFirstPlainByte)) ==
           plat::kScanWidth;
}

// The end of the run of the file from `from` that joins the chunk: the first introducer
// or Ctrl-Z before `limit`, else `limit`. Sets `mixed` when the run holds a byte that a
// handler other than the ANSI one may take. The display art has a sequence every few
// bytes, so this test of every byte of the file is kept short.
std::size_t ChunkRunEnd(const char* block, std::size_t from, std::size_t limit, bool& mixed) {
    const std::array<bool, 256>& ends = ChunkEnds();
    const std::array<bool, 256>& stops = ScanStops();
    std::size_t end = from;
    while (end < limit) {
        while (limit - end >= plat::kScanWidth && NoControlByte(block + end)) {
            end += plat::kScanWidth;
        }
        const std::size_t upTo = std::min(limit, end + plat::kScanWidth);
        for (; end < upTo; ++end) {
            const auto next = static_cast<std::uint8_t>(block[end]);
            if (stops[next]) {
                if (ends[next]) return end;
                mixed = true;
            }
        }
    }
    return end;
}

bool HeadIncomplete(std::string_view text) {
    return AvatarSequenceIncomplete(text) || AnsiSequenceIncomplete(text) ||
           ControlCodeIncomplete(text);
}

// Runs the pipeline over `text`. With `more` set, the text continues in the next chunk:
// a sequence at the head that is not yet whole stays in `text` for it.
void RunPipeline(std::string& text, std::uint8_t& stop, bool more) {
    const std::array<bool, 256>& lead = LeadBytes();
    const std::array<bool, 256>& ansiOnly = AnsiOnlyLeadBytes();
    // What lies before `at` has been shown. Plain runs and ANSI sequences are stepped over
    // and erased from the text once, not one by one; the other handlers work on the
    // string itself, so the shown part is erased before they are offered the head.
    std::size_t at = 0;
    while (at < text.size()) {
        const auto c = static_cast<std::uint8_t>(text[at]);
        if (!lead[c]) {
            // A run of plain text goes to both screens at once.
            std::size_t n = at + 1;
            while (n < text.size() && !lead[static_cast<std::uint8_t>(text[n])]) ++n;
            const std::string_view run = std::string_view(text).substr(at, n - at);
            plat::ConsoleWrite(run);
            SendRemote(run);
            at = n;
            continue;
        }
        if (ansiOnly[c]) {
            const std::string_view head = std::string_view(text).substr(at);
            std::size_t n = LocalAnsiSequenceAt(head, more);
            if (n == kAnsiSequenceCut) break;  // the rest comes with the next chunk
            if (n == 0) {
                plat::ConsoleWriteChar(c);
                SendRemote(head.substr(0, 1));
                n = 1;
            }
            at += n;
            continue;
        }
        if (at > 0) {
            text.erase(0, at);
            at = 0;
        }
        // A control code may wait for the caller, so what is gathered goes out first.
        FlushRemoteBatch();
        if (more && HeadIncomplete(text)) return;
        if (LocalAvatarSequence(text)) continue;
        if (LocalAnsiSequence(text)) continue;
        if (ControlCodeSequence(text, stop)) continue;
        plat::ConsoleWriteChar(static_cast<std::uint8_t>(text[0]));
        SendRemote(std::string_view(text).substr(0, 1));
        at = 1;
    }
    text.erase(0, at);
}

// The pipeline for a chunk known to hold no byte for the AVATAR emulation or the control
// codes: an ANSI sequence at most at its head, plain text behind. The reading of the file
// has found that already, so the text is not searched again. False, with nothing done,
// when the sequence at the head is cut short and must wait for the next chunk.
bool ShowPlainChunk(std::string_view text) {
    std::size_t at = 0;
    if (!text.empty() && AnsiOnlyLeadBytes()[static_cast<std::uint8_t>(text[0])]) {
        at = LocalAnsiSequenceAt(text, true);
        if (at == kAnsiSequenceCut) return false;
        if (at == 0) {
            plat::ConsoleWriteChar(static_cast<std::uint8_t>(text[0]));
            SendRemote(text.substr(0, 1));
            at = 1;
        }
    }
    if (at < text.size()) {
        const std::string_view run = text.substr(at);
        plat::ConsoleWrite(run);
        SendRemote(run);
    }
    return true;
}

// Shows the block from `at`, where nothing is carried over from before, for as long as it
// holds plain text and ANSI sequences only: the bytes the other handlers would take wait
// for the whole pipeline, and so does a sequence that the end of the block cuts short.
// The local screen takes every run and sequence in turn; the caller gets the same bytes,
// sent in spans as they stand rather than piece by piece, and only a sequence that owes
// the caller something else breaks a span. Returns where it stopped.
std::size_t ShowAnsiRegion(const char* block, std::size_t at, std::size_t have) {
    const std::array<bool, 256>& stops = ScanStops();
    const std::array<bool, 256>& ansiOnly = AnsiOnlyLeadBytes();
    const bool ansiCaller = CallerTakesAnsiAsSent();
    std::size_t span = at;  // the caller's bytes from here to `at` go as they stand
    while (at < have) {
        const auto c = static_cast<std::uint8_t>(block[at]);
        if (ansiOnly[c]) {
            const std::string_view head(block + at, have - at);
            const AnsiStep step = LocalAnsiEffectAt(head, true);
            if (step.length == kAnsiSequenceCut) break;
            if (step.length == 0) {
                plat::ConsoleWriteChar(c);
                ++at;
                continue;
            }
            if (!ansiCaller || !step.passOn || step.placeCursor) {
                SendRemote(std::string_view(block + span, at - span));
                SendAnsiStep(head.substr(0, step.length), step, ansiCaller);
                span = at + step.length;
            }
            at += step.length;
            continue;
        }
        if (stops[c]) break;
        at += plat::ConsoleWriteUntil(std::string_view(block + at, have - at), stops);
    }
    SendRemote(std::string_view(block + span, at - span));
    return at;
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
    SetString(LanguageRa.bytes, languagera::LanguageTextPath, languagePath);
    const std::string dirs[4] = {std::string(), LanguageString(languagera::LanguageTextPath),
                                 ConfigString(configra::SystemTextPath), ProgramDir};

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

bool DisplayLeadByte(std::uint8_t c) {
    return LeadBytes()[c];
}

void DisplayChunk(std::string text, std::uint8_t& stop) {
    const bool batch = BeginRemoteBatch();
    if (text.size() <= kPiece) {
        RunPipeline(text, stop, false);
        EndRemoteBatch(batch);
        return;
    }
    // A long text goes through in pieces, so that taking sequences off the head of the
    // text stays cheap; a sequence at the end of a piece waits for the next one.
    std::string piece;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t n = std::min(kPiece, text.size() - at);
        piece.append(text, at, n);
        at += n;
        RunPipeline(piece, stop, at < text.size());
    }
    EndRemoteBatch(batch);
}

void ShowDisplayFile(std::string_view baseName, std::uint8_t stop) {
    const std::string path = FindDisplayFile(baseName);
    if (path.empty()) return;
    // A file that was found but does not open is skipped like a missing one.
    const int handle = plat::FileOpen(path, plat::OpenMode::Read);
    if (handle < 0) return;

    // The caller's bytes of many chunks go out together; they are flushed before a stop key
    // is looked for, so that the caller has seen all that was shown.
    const bool batch = BeginRemoteBatch();
    const std::array<bool, 256>& lead = LeadBytes();
    const std::array<bool, 256>& ansiOnly = AnsiOnlyLeadBytes();
    std::string chunk;
    // The chunk holds a byte that another handler than the ANSI one may take, or a
    // sequence carried over from the chunk before; such a chunk takes the whole pipeline.
    bool mixed = false;
    // On the heap: a display may show another from inside it, each with a block of its own.
    std::unique_ptr<char[]> buffer(new char[kReadBlock]);
    char* const block = buffer.get();
    std::size_t have = 0;
    std::size_t at = 0;
    for (;;) {
        if (at == have) {
            have = plat::FileRead(handle, block, kReadBlock);
            at = 0;
            if (have == 0) break;
        }
        if (!Online) break;
        if (stop == 0 && chunk.empty() && !mixed) {
            // Nothing carried over and no stop key to look for: the block is shown in one
            // pass as far as it holds no byte for another handler than the ANSI one.
            at = ShowAnsiRegion(block, at, have);
            if (RemoteBatchSize() >= kBatchLimit) FlushRemoteBatch();
            if (at == have) continue;
        }
        const auto c = static_cast<std::uint8_t>(block[at]);
        if (c == kCtrlZ) break;  // the end of a text file
        if (Introducer(c) || chunk.size() > kChunkLimit) {
            if (!mixed && ShowPlainChunk(chunk)) {
                chunk.clear();
                if (stop != 0 || RemoteBatchSize() >= kBatchLimit) FlushRemoteBatch();
                if (stop != 0 && StopKeyWaiting()) {
                    EndRemoteBatch(batch);
                    plat::FileClose(handle);
                    return;
                }
            } else {
                RunPipeline(chunk, stop, true);
                mixed = !chunk.empty();
                if (stop != 0 || RemoteBatchSize() >= kBatchLimit) FlushRemoteBatch();
                if (stop != 0 && StopKeyWaiting()) {
                    EndRemoteBatch(batch);
                    plat::FileClose(handle);
                    return;
                }
            }
        }
        // The byte, and the bytes after it up to the next introducer, Ctrl-Z or the chunk's
        // limit, join the chunk in one piece.
        if (lead[c] && !ansiOnly[c]) mixed = true;
        const std::size_t room =
            chunk.size() + 1 > kChunkLimit ? 0 : kChunkLimit + 1 - (chunk.size() + 1);
        const std::size_t limit = std::min(have, at + 1 + room);
        const std::size_t end = ChunkRunEnd(block, at + 1, limit, mixed);
        // A whole chunk that the next byte, an introducer, is sure to end is shown straight
        // from the read buffer when nothing in it needs the whole pipeline: the same as
        // showing it at that boundary, without copying it first.
        const bool whole = end < have && Introducer(static_cast<std::uint8_t>(block[end]));
        if (!(whole && chunk.empty() && !mixed &&
              ShowPlainChunk(std::string_view(block + at, end - at)))) {
            chunk.append(block + at, end - at);
        }
        at = end;
    }
    plat::FileClose(handle);
    RunPipeline(chunk, stop, false);
    EndRemoteBatch(batch);
}

void OutputText(std::string_view text) {
    // The same pipeline as a display file, with a stop flag that nothing looks at.
    std::uint8_t stop = 0;
    if (!text.empty()) DisplayChunk(std::string(text), stop);
}

}  // namespace vantor
