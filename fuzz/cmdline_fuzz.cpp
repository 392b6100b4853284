// The expansion of command lines with any user name, handle and location and any sysop
// text. Input: three length bytes (name, handle, location), those texts, then the sysop's
// command line. The line is expanded once with the caller's texts and once with plain
// marker names, and both are read the way a POSIX shell (or bash) reads a line: word by
// word, each character literal or active. The two readings must be the same but for the
// markers standing where the name's parts stand, each character of a part literal, so
// the command receives exactly the name's text and nothing of it is syntax; the effects
// of the macros must not depend on the name. Past a spot whose reading is not followed
// (a command substitution, a comment, ...) a name may bring only inert characters. The
// line RunCommand hands the interpreter must be that expansion, whole, of the sysop's
// whole text, however long the quoting makes it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/bbsfiles/exitinfo.h"
#include "engine/shell/commandline.h"
#include "engine/shell/runcommand.h"
#include "engine/state/session.h"
#include "engine/util/text.h"
#include "fuzz/harness.h"

namespace {

using vantor_fuzz::Check;

struct Token {
    enum Kind { Word, Operator, Rest } kind;
    std::string text;
    std::string active;  // Word: for each character, 'a' when the shell may act on it
    bool operator==(const Token&) const = default;
};

bool NameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The words, operators and the unread rest of a command line, as sh and bash read it.
std::vector<Token> Read(std::string_view s) {
    std::vector<Token> out;
    Token word{Token::Word, "", ""};
    bool inWord = false;
    bool quoted = false;  // the word has a quoted or escaped part
    auto add = [&](char c, bool active) {
        word.text += c;
        word.active += active ? 'a' : '-';
        inWord = true;
    };
    auto endWord = [&] {
        if (inWord) out.push_back(word);
        word = {Token::Word, "", ""};
        inWord = quoted = false;
    };
    auto rest = [&](std::size_t from) {
        endWord();
        out.push_back({Token::Rest, std::string(s.substr(from)), ""});
    };
    bool tilde = false;  // within a word's unquoted tilde prefix, which names a home directory
    for (std::size_t i = 0; i < s.size(); ++i) {
        const bool inTilde = tilde;
        tilde = false;
        const char c = s[i];
        const char next = i + 1 < s.size() ? s[i + 1] : '\0';
        const bool hasNext = i + 1 < s.size();
        if (c == '\\' || c == '\'' || c == '"') quoted = true;
        if (c == '\\') {
            if (!hasNext) {
                add('\\', false);
            } else if (next != '\n') {
                add(next, false);
            }
            ++i;
        } else if (c == '\'') {
            // An unclosed quote runs to the end: all of it literal, if the shell runs it at all.
            const auto end = std::min(s.find('\'', i + 1), s.size());
            inWord = true;
            for (std::size_t k = i + 1; k < end; ++k) add(s[k], false);
            i = end;
        } else if (c == '"') {
            inWord = true;
            std::size_t k = i + 1;
            for (; k < s.size() && s[k] != '"'; ++k) {
                const char d = s[k];
                const char dn = k + 1 < s.size() ? s[k + 1] : '\0';
                if (d == '\\' && k + 1 < s.size()) {
                    if (dn == '$' || dn == '`' || dn == '"' || dn == '\\') {
                        add(dn, false);
                    } else if (dn != '\n') {
                        add('\\', false);
                        add(dn, false);
                    }
                    ++k;
                } else if (d == '`' || (d == '$' && (dn == '(' || dn == '{' || dn == '['))) {
                    return rest(k), out;
                } else {
                    add(d, d == '$' && (NameChar(dn) || dn == '@' || dn == '*' || dn == '#' ||
                                        dn == '?' || dn == '-' || dn == '$' || dn == '!'));
                }
            }
            i = k;  // an unclosed quote runs to the end
        } else if (c == '`' ||
                   (c == '$' && (next == '(' || next == '{' || next == '[' || next == '\'')) ||
                   (c == '<' && next == '<') || (c == '(' && next == '(') ||
                   (c == '#' && !inWord)) {
            return rest(i), out;
        } else if (c == '$' && next == '"') {
            add('$', false);  // bash drops it, sh keeps it: either way it does nothing
        } else if (c == ' ' || c == '\t') {
            endWord();
        } else if (c == '\n' || c == ';' || c == '&' || c == '|' || c == '(' || c == ')' ||
                   c == '<' || c == '>') {
            // Digits alone, unquoted, right before < or > name a descriptor.
            if ((c == '<' || c == '>') && inWord && !quoted &&
                word.text.find_first_not_of("0123456789") == std::string::npos)
                word = {Token::Operator, "fd " + word.text, ""};
            endWord();
            out.push_back({Token::Operator, std::string(1, c), ""});
        } else {
            const bool active = c == '*' || c == '?' || c == '[' || c == '~' || c == '{' ||
                                c == '}' || c == '=' || c == '$' || c == '!';
            tilde = (c == '~' && !inWord) || (inTilde && c != '/');
            add(c, active || tilde);
        }
    }
    endWord();
    return out;
}

std::string Inert(std::string_view v) {
    std::string out;
    for (char c : v) {
        const auto b = static_cast<unsigned char>(c);
        if (NameChar(c) || c == '.' || c == '-' || c == ' ' || b >= 0x80) out += c;
    }
    return out;
}

// Both markers put back by `parts` in one pass from the left, so that a part never joins
// its neighbours into a marker that is then replaced again.
void ReplaceMarkers(std::string& text, std::string& active, const std::string (&markers)[2],
                    const std::string (&parts)[2]) {
    std::string outText, outActive;
    for (std::size_t at = 0; at < text.size();) {
        int k = 0;
        while (k < 2 && text.compare(at, markers[k].size(), markers[k]) != 0) ++k;
        if (k == 2) {
            outText += text[at];
            outActive += active[at];
            ++at;
            continue;
        }
        Check(active.find('a', at) >= at + markers[k].size(), "a marker is literal text");
        outText += parts[k];
        outActive += std::string(parts[k].size(), '-');
        at += markers[k].size();
    }
    text = outText;
    active = outActive;
}

// The reading of the marker line with the caller's parts put in place of the markers.
std::vector<Token> WithParts(std::vector<Token> tokens, const std::string (&markers)[2],
                             const std::string (&parts)[2]) {
    const std::string inert[2] = {Inert(parts[0]), Inert(parts[1])};
    for (Token& t : tokens) {
        if (t.kind == Token::Word) {
            ReplaceMarkers(t.text, t.active, markers, parts);
        } else if (t.kind == Token::Rest) {
            std::string ignored(t.text.size(), '-');
            ReplaceMarkers(t.text, ignored, markers, inert);
        }
    }
    return tokens;
}

std::string WithoutNul(std::string_view v) {
    std::string out;
    for (char c : v)
        if (c != '\0') out += c;
    return out;
}

bool SameEffects(const vantor::CommandExpansion& a, const vantor::CommandExpansion& b) {
    return a.status == b.status && a.restoreTime == b.restoreTime && a.keepFossil == b.keepFossil &&
           a.clearChat == b.clearChat && a.swap == b.swap && a.dorinfoHandle == b.dorinfoHandle &&
           a.dorinfoNoR == b.dorinfoNoR;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    std::string_view in(reinterpret_cast<const char*>(data), size);
    std::size_t pos = 3;
    std::string texts[3];
    const std::size_t caps[3] = {35, 35, 25};
    for (int k = 0; k < 3; ++k) {
        const std::size_t n = std::min<std::size_t>({data[k] % (caps[k] + 1), in.size() - pos});
        texts[k] = std::string(in.substr(pos, n));
        pos += n;
    }
    const std::string sysop(in.substr(pos));
    // The markers below must be unambiguous: neither the line nor the name holds them.
    for (const std::string& text : {sysop, WithoutNul(texts[0])})
        if (vantor::UpperCase(text).find("ZQ") != std::string::npos) return 0;

    // The session RunCommand expands the line in, and the same values for the reading.
    vantor_fuzz::Run run;
    vantor::SetExitString(vantor::exitinfo::UserName, texts[0]);
    vantor::SetExitString(vantor::exitinfo::Handle, texts[1]);
    vantor::SetExitString(vantor::exitinfo::Location, texts[2]);
    vantor::SetExitNumber(vantor::exitinfo::TimeRemaining, 45);
    vantor::SetExitNumber(vantor::exitinfo::BaudRate, 2400);
    vantor::Engine().Session.NodeNumber = "3";
    const vantor::MacroValues values = vantor::SessionMacroValues();
    const std::string clean = WithoutNul(texts[0]);
    const std::string parts[2] = {vantor::NameBeforeBlank(clean), vantor::NameAfterBlank(clean)};

    // Marker names of plain letters, with the same parts empty as the caller's.
    const std::string markers[2] = {"zqfirst", "zqlast"};
    vantor::MacroValues plain = values;
    plain.userName = (parts[0].empty() ? "" : markers[0]) +
                     (clean.find(' ') == std::string::npos ? "" : " ") +
                     (parts[1].empty() ? "" : markers[1]);

    const vantor::CommandExpansion hostile = vantor::ExpandCommandLine(sysop, values);
    const vantor::CommandExpansion marked = vantor::ExpandCommandLine(sysop, plain);
    Check(SameEffects(hostile, marked), "the macros' effects do not depend on the name");
    {
        // The status word holds the name's parts as plain text (a record's field, where a
        // NUL is a byte like any other), nothing more.
        const std::string raw[2] = {vantor::NameBeforeBlank(texts[0]),
                                    vantor::NameAfterBlank(texts[0])};
        std::string text = marked.statusWord, ignored(text.size(), '-');
        ReplaceMarkers(text, ignored, markers, raw);
        // (A part of NULs alone is no marker in the line, so it cannot be one here.)
        if (raw[0].empty() == parts[0].empty() && raw[1].empty() == parts[1].empty())
            Check(hostile.statusWord == text, "the status word takes the name as text");
    }
    // The sysop's text can spell a marker too ("z''qfirst"): such lines say nothing here.
    const std::vector<Token> markedReading = Read(marked.line);
    for (const std::string& m : markers) {
        auto count = [&](const std::string& t) {
            std::size_t n = 0;
            for (auto at = t.find(m); at != std::string::npos; at = t.find(m, at + 1)) ++n;
            return n;
        };
        std::size_t inserted = 0, read = 0;
        for (const vantor::InsertedSpan& s : marked.inserted)
            inserted += count(marked.line.substr(s.at, s.size));
        for (const Token& t : markedReading) read += count(t.text);
        if (inserted != read) return 0;
    }
    Check(Read(hostile.line) == WithParts(markedReading, markers, parts),
          "the shell reads the name's parts as literal text, in the places of the markers");

    // RunCommand hands the interpreter that line, whole, and the caller's texts switch
    // nothing on.
    if (sysop.empty()) return 0;  // the sysop's shell key
    const int code = vantor_fuzz::Trapped([&] { vantor::RunCommand(sysop); });
    Check(code == -1, "a command line never ends the program");
    const auto& commands = run.fake().Commands();
    if (!hostile.line.empty())  // nothing left to run opens the shell instead
        Check(!commands.empty() && commands.back() == hostile.line,
              "RunCommand runs the whole expansion of the whole line");
    return 0;
}
