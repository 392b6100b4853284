// Display files and the display pipeline. A display file is streamed in short chunks, each
// starting at a sequence introducer, so that every sequence stands at the head of the text
// its handler sees; a sequence that the end of a chunk would cut in two is carried over
// into the next chunk whole.
#include "engine/display/displayfile.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/bbsfiles/exitinfo.h"
#include "engine/bbsfiles/sysfiles.h"
#include "engine/core/lifecycle.h"
#include "engine/core/session.h"
#include "engine/display/ansi.h"
#include "engine/display/avatar.h"
#include "engine/display/controlcodes.h"
#include "engine/display/sequences.h"
#include "engine/term/fossil.h"
#include "engine/term/output.h"
#include "platform/platform.h"

namespace vantor {

namespace {

constexpr std::uint8_t kCtrlZ = 0x1A;
constexpr std::size_t kChunkLimit = 80;  // a chunk is passed on once it holds more
constexpr std::size_t kReadBlock = 4096;
constexpr std::size_t kPiece = 512;

// The four bytes that start a new chunk: ESC, Ctrl-V, Ctrl-K and Ctrl-F.
bool Introducer(std::uint8_t c) {
    return c == 27 || c == 22 || c == 11 || c == 6;
}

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

bool HeadIncomplete(std::string_view text) {
    return AvatarSequenceIncomplete(text) || AnsiSequenceIncomplete(text) ||
           ControlCodeIncomplete(text);
}

// Runs the pipeline over `text`. With `more` set, the text continues in the next chunk:
// a sequence at the head that is not yet whole stays in `text` for it.
void RunPipeline(std::string& text, std::uint8_t& stop, bool more) {
    const std::array<bool, 256>& lead = LeadBytes();
    while (!text.empty()) {
        if (!lead[static_cast<std::uint8_t>(text[0])]) {
            // A run of plain text goes to both screens at once.
            std::size_t n = 1;
            while (n < text.size() && !lead[static_cast<std::uint8_t>(text[n])]) ++n;
            const std::string_view run = std::string_view(text).substr(0, n);
            plat::ConsoleWrite(run);
            SendRemote(run);
            text.erase(0, n);
            continue;
        }
        if (more && HeadIncomplete(text)) return;
        if (LocalAvatarSequence(text)) continue;
        if (LocalAnsiSequence(text)) continue;
        if (ControlCodeSequence(text, stop)) continue;
        plat::ConsoleWriteChar(static_cast<std::uint8_t>(text[0]));
        SendRemote(std::string_view(text).substr(0, 1));
        text.erase(0, 1);
    }
}

bool StopKeyWaiting() {
    return plat::LocalKeyWaiting() || RemoteKeyWaiting();
}

}  // namespace

std::string FindDisplayFile(std::string_view baseName) {
    const std::string languagePath = AddBackslash(LanguageString(languagera::LanguageTextPath));
    SetString(LanguageRa.bytes, languagera::LanguageTextPath, languagePath);
    const std::string dirs[4] = {std::string(), LanguageString(languagera::LanguageTextPath),
                                 ConfigString(configra::SystemTextPath), ProgramDir};

    // ANSI files go to every caller with the ANSI flag, AVATAR ones to AVATAR callers.
    const bool ansi = (ExitNumber(exitinfo::Attributes1) & 0x08) != 0;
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

void DisplayChunk(std::string text, std::uint8_t& stop) {
    if (text.size() <= kPiece) {
        RunPipeline(text, stop, false);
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
}

void ShowDisplayFile(std::string_view baseName, std::uint8_t stop) {
    const std::string path = FindDisplayFile(baseName);
    if (path.empty()) return;
    // A file that was found but does not open is skipped like a missing one.
    const int handle = plat::FileOpen(path, plat::OpenMode::Read);
    if (handle < 0) return;

    std::string chunk;
    char block[kReadBlock];
    std::size_t have = 0;
    std::size_t at = 0;
    for (;;) {
        if (at == have) {
            have = plat::FileRead(handle, block, sizeof block);
            at = 0;
            if (have == 0) break;
        }
        const auto c = static_cast<std::uint8_t>(block[at]);
        if (c == kCtrlZ) break;  // the end of a text file
        if (!Online) break;
        if (Introducer(c) || chunk.size() > kChunkLimit) {
            RunPipeline(chunk, stop, true);
            if (stop != 0 && StopKeyWaiting()) {
                plat::FileClose(handle);
                return;
            }
        }
        // The byte, and the bytes after it up to the next introducer, Ctrl-Z or the chunk's
        // limit, join the chunk in one piece.
        std::size_t end = at + 1;
        std::size_t room =
            chunk.size() + 1 > kChunkLimit ? 0 : kChunkLimit + 1 - (chunk.size() + 1);
        while (end < have && room > 0) {
            const auto next = static_cast<std::uint8_t>(block[end]);
            if (Introducer(next) || next == kCtrlZ) break;
            ++end;
            --room;
        }
        chunk.append(block + at, end - at);
        at = end;
    }
    plat::FileClose(handle);
    RunPipeline(chunk, stop, false);
}

}  // namespace vantor
