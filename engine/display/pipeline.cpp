// The display pipeline: the parser that tells plain runs, ANSI sequences, AVATAR codes
// and control codes apart, the executor that carries them out on the local screen and the
// translator that gives the caller the same in his graphics mode. Plain runs and ANSI
// sequences, the bulk of display art, are recognised in place in the bytes fed; the codes
// of the other handlers are taken off the head of the bytes held for them.
#include "engine/display/pipeline.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/display/ansi.h"
#include "engine/display/avatar.h"
#include "engine/display/controlcodes.h"
#include "engine/display/sequences.h"
#include "engine/state/session.h"
#include "engine/term/output.h"
#include "platform/platform.h"

namespace vantor {

namespace {

// Bytes that one of the three handlers may take; every other byte is plain text.
const std::array<bool, 256>& LeadBytes() {
    static const std::array<bool, 256> table = [] {
        std::array<bool, 256> t{};
        for (std::size_t c = 0; c < 256; ++c) {
            const auto b = static_cast<std::uint8_t>(c);
            t[c] = AvatarLeadByte(b) || AnsiLeadByte(b) || ControlCodeLeadByte(b);
        }
        return t;
    }();
    return table;
}

// Lead bytes that only the ANSI emulation takes (ESC): the AVATAR emulation and the
// control codes would decline them, so the parser hands them to the ANSI one directly.
const std::array<bool, 256>& AnsiOnlyLeadBytes() {
    static const std::array<bool, 256> table = [] {
        std::array<bool, 256> t{};
        for (std::size_t c = 0; c < 256; ++c) {
            const auto b = static_cast<std::uint8_t>(c);
            t[c] = AnsiLeadByte(b) && !AvatarLeadByte(b) && !ControlCodeLeadByte(b);
        }
        return t;
    }();
    return table;
}

// ---- the translator: the caller's side ------------------------------------------------

// The caller gets the bytes fed as they stand, in spans, and only a sequence that owes him
// something else (another form, or the local cursor's place besides) ends a span. Once the
// call has ended each piece goes at once, so that the shut-down it leads to comes after
// the same local output as always.
struct Translator {
    const char* span;  // the first byte not yet sent
    bool ansiAsSent;   // the caller takes ANSI sequences as they stand
    bool spans;        // pieces may wait in the span
};

// Nothing is sent for an empty span: once the call has ended, sending leads into the
// shut-down, which only output may do.
void SendSpan(Translator& t, const char* upTo) {
    if (upTo == t.span) return;
    SendRemote(std::string_view(t.span, static_cast<std::size_t>(upTo - t.span)));
    t.span = upTo;
}

void TranslateAnsi(Translator& t, const char* at, std::string_view sequence, const AnsiStep& step) {
    if (t.ansiAsSent && step.passOn && !step.placeCursor) return;  // it stays in the span
    SendSpan(t, at);
    SendAnsiStep(sequence, step, t.ansiAsSent);
    t.span = at + sequence.size();
}

// ---- the slow handlers ---------------------------------------------------------------

bool HeadIncomplete(std::string_view text) {
    return AvatarSequenceIncomplete(text) || AnsiSequenceIncomplete(text) ||
           ControlCodeIncomplete(text);
}

// Runs what is held through every handler. With `more`, a code at the head that is not
// yet whole stays held for the next input.
void RunHeld(std::string& text, std::uint8_t& stop, bool more) {
    const std::array<bool, 256>& ansiOnly = AnsiOnlyLeadBytes();
    // What lies before `at` has been shown. The handlers of the other codes work on the
    // string itself, so the shown part is erased before they are offered the head.
    std::size_t at = 0;
    while (at < text.size()) {
        at += ShowPlainAndAnsi(std::string_view(text).substr(at));
        if (at == text.size()) break;
        const auto c = static_cast<std::uint8_t>(text[at]);
        if (ansiOnly[c]) {
            // A sequence that the end of the text cuts short.
            if (more) break;
            const std::string_view head = std::string_view(text).substr(at);
            std::size_t n = LocalAnsiSequenceAt(head, false);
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

}  // namespace

std::size_t ShowPlainAndAnsi(std::string_view bytes) {
    const std::array<bool, 256>& lead = LeadBytes();
    const std::array<bool, 256>& ansiOnly = AnsiOnlyLeadBytes();
    const char* const data = bytes.data();
    const std::size_t have = bytes.size();
    Translator caller{data, CallerTakesAnsiAsSent(), Engine().Session.Online};
    std::size_t at = 0;
    while (at < have) {
        const auto c = static_cast<std::uint8_t>(data[at]);
        if (ansiOnly[c]) {
            // The executor carries the sequence out; the translator owes the caller its form.
            const std::string_view head(data + at, have - at);
            const AnsiStep step = LocalAnsiEffectAt(head, true);
            if (step.length == kAnsiSequenceCut) break;
            if (step.length == 0) {
                plat::ConsoleWriteChar(c);  // an ESC that starts nothing shows as itself
                ++at;
            } else {
                TranslateAnsi(caller, data + at, head.substr(0, step.length), step);
                at += step.length;
            }
        } else if (lead[c]) {
            break;
        } else {
            // A run of plain text, many cells at a time.
            at += plat::ConsoleWriteUntil(std::string_view(data + at, have - at), lead);
        }
        if (!caller.spans) SendSpan(caller, data + at);
    }
    SendSpan(caller, data + at);
    return at;
}

void FeedDisplay(DisplayParser& parser, std::string_view bytes) {
    if (!parser.held.empty()) {
        parser.held.append(bytes);
        return;
    }
    const std::size_t shown = ShowPlainAndAnsi(bytes);
    if (shown < bytes.size()) parser.held.assign(bytes.substr(shown));
}

void EndInput(DisplayParser& parser, bool more) {
    if (!parser.held.empty()) RunHeld(parser.held, *parser.stop, more);
}

bool DisplayLeadByte(std::uint8_t c) {
    return LeadBytes()[c];
}

}  // namespace vantor
