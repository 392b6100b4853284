// One-pass expansion of a command line's star macros, with the caller's texts quoted for
// the shell context of the place they are inserted at.
#include "engine/shell/commandline.h"

#include <cctype>

#include "platform/platform.h"

namespace vantor {

namespace {

// How the command interpreter will read the next character of the line, followed as the
// line is written: quoting, a pending backslash, and the spots where a `#` starts a comment.
// Whatever this does not follow exactly (command substitutions, parameter expansions,
// arithmetic, here-documents, comments, bash's $'...' and $[...]) is opaque: from there on a
// caller's text goes in only as characters that mean nothing to any shell in any context.
struct ShellState {
    enum class Quote { Plain, Single, Double, Opaque };
    Quote quote = Quote::Plain;
    bool escaped = false;       // a backslash waits for the character it escapes
    bool wordStart = true;      // the next plain character starts a token
    bool tilde = false;         // the word holds a tilde with no slash after it yet
    bool newTilde = false;      // the character just read was such a tilde
    bool digits = false;        // the word so far is unquoted digits, which before < or > would
                                // name a descriptor
    bool callerInWord = false;  // a caller's text is part of the word
    char prev = 0;              // the last character read unescaped, in Plain or Double

    void Feed(char c) {
        switch (quote) {
            case Quote::Opaque:
                return;
            case Quote::Single:
                if (c == '\'') quote = Quote::Plain;
                return;
            case Quote::Double:
                FeedDouble(c);
                return;
            case Quote::Plain:
                FeedPlain(c);
                return;
        }
    }

  private:
    void FeedPlain(char c) {
        const char before = prev;
        prev = 0;
        if (escaped) {
            escaped = false;
            // A backslash before a newline joins the lines: nothing is left of either.
            if (c != '\n') wordStart = digits = false;
            return;
        }
        if ((before == '$' && (c == '(' || c == '{' || c == '[' || c == '\'')) ||
            (before == '<' && c == '<') || (before == '(' && c == '(')) {
            quote = Quote::Opaque;
            return;
        }
        prev = c;
        if (c == '~') tilde = newTilde = true;
        if (c == '/') tilde = false;
        digits = c >= '0' && c <= '9' && (wordStart || digits);
        switch (c) {
            case '\\':
                escaped = true;
                prev = 0;
                break;
            case '\'':
                quote = Quote::Single;
                wordStart = false;
                break;
            case '"':
                quote = Quote::Double;
                wordStart = false;
                break;
            case '`':
                quote = Quote::Opaque;
                break;
            case '#':
                if (wordStart) quote = Quote::Opaque;
                wordStart = false;
                break;
            case ' ':
            case '\t':
            case '\n':
            case ';':
            case '&':
            case '|':
            case '(':
            case ')':
            case '<':
            case '>':
                wordStart = true;
                tilde = callerInWord = false;
                break;
            default:
                wordStart = false;
                break;
        }
    }

    void FeedDouble(char c) {
        const char before = prev;
        prev = 0;
        if (escaped) {
            escaped = false;
            return;
        }
        if (before == '$' && (c == '(' || c == '{' || c == '[')) {
            quote = Quote::Opaque;
            return;
        }
        prev = c;
        if (c == '\\') {
            escaped = true;
            prev = 0;
        } else if (c == '"') {
            quote = Quote::Plain;
            wordStart = false;
            prev = 0;
        } else if (c == '`') {
            quote = Quote::Opaque;
        }
    }
};

bool IsPlainWord(std::string_view value) {
    for (char c : value) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
        if (!plain) return false;
    }
    return true;
}

// The characters of `value` that are literal for every shell wherever they stand.
std::string InertCharacters(std::string_view value) {
    std::string out;
    for (char c : value) {
        const auto b = static_cast<unsigned char>(c);
        if (IsPlainWord(std::string_view(&c, 1)) || c == ' ' || b >= 0x80) out += c;
    }
    return out;
}

// A caller's text (not empty, without NUL) written so that the shell, in the state it is
// in at this point of the line, reads exactly its characters as data and comes out of it
// in the same state. Every form is built on plat::ShellQuote.
std::string CallerForm(const ShellState& sh, std::string_view value) {
    const bool plain = IsPlainWord(value);
    std::string quoted = plain ? std::string(value) : plat::ShellQuote(value);
    switch (sh.quote) {
        case ShellState::Quote::Opaque:
            return InertCharacters(value);
        case ShellState::Quote::Single:
            // Out of the sysop's quotes, the quoted value, and back in.
            return plain ? quoted : "'" + quoted + "'";
        case ShellState::Quote::Double: {
            // A pending backslash gets a partner, so the sysop sees the backslash he wrote.
            std::string out = sh.escaped ? "\\" : "";
            if (plain && sh.prev != '$') return out + quoted;
            return out + "\"" + quoted + "\"";
        }
        case ShellState::Quote::Plain:
            // A plain first character is the same escaped or not; before a quote, the
            // backslash is spent on a line join instead.
            if (sh.escaped) return plain ? quoted : "\n" + quoted;
            // "$'" would open bash's escaped strings: an empty quoted word stands between.
            if (sh.prev == '$') return "\"\"" + quoted;
            // After a tilde a plain name could name a user's home directory.
            if (sh.tilde) return plat::ShellQuote(value);
            return quoted;
    }
    return std::string();
}

// The value of one of the macros that stand for a text of their own, or null.
const std::string* PlainMacro(char key, const MacroValues& v, const std::string& first,
                              const std::string& last) {
    switch (key) {
        case 'B':
            return &v.baud;
        case 'C':
            return &v.comspec;
        case 'F':
            return &first;
        case 'G':
            return &v.ansi;
        case 'N':
            return &v.node;
        case 'L':
            return &last;
        case 'P':
            return &v.port;
        case 'T':
            return &v.time;
        case 'R':
            return &v.record;
        default:
            return nullptr;
    }
}

char Upper(char c) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

// The status word of *U: the value macros in it expanded as plain text; *A and *D count
// for DORINFO1.DEF even here; every other pair stays as written.
std::string StatusWord(std::string_view word, const MacroValues& v, const std::string& first,
                       const std::string& last, CommandExpansion& ex) {
    std::string out;
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (word[i] != '*' || i + 1 == word.size()) {
            out += word[i];
            continue;
        }
        const char key = Upper(word[i + 1]);
        if (const std::string* value = PlainMacro(key, v, first, last)) {
            out += *value;
        } else {
            if (key == 'A') ex.dorinfoHandle = true;
            if (key == 'D') ex.dorinfoNoR = true;
            out += word.substr(i, 2);
        }
        ++i;
    }
    return out;
}

}  // namespace

std::string NameBeforeBlank(std::string_view name) {
    const auto blank = name.find(' ');
    return std::string(blank == std::string_view::npos ? name : name.substr(0, blank));
}

std::string NameAfterBlank(std::string_view name) {
    const auto blank = name.find(' ');
    return blank == std::string_view::npos ? std::string() : std::string(name.substr(blank + 1));
}

CommandExpansion ExpandCommandLine(std::string_view sysopLine, const MacroValues& values) {
    CommandExpansion ex;
    ShellState sh;
    std::vector<std::size_t> tildes;  // where the tildes of the word's open tilde prefix stand
    auto emit = [&](std::string_view text, bool isValue) {
        if (text.empty()) return;
        if (isValue) ex.inserted.push_back({ex.line.size(), text.size()});
        for (char c : text) {
            ex.line += c;
            sh.Feed(c);
            if (sh.newTilde) tildes.push_back(ex.line.size() - 1);
            sh.newTilde = false;
            if (!sh.tilde) tildes.clear();
        }
    };
    // Some shells (zsh, ksh93) read a user name after a tilde even where it is quoted: the
    // sysop's tildes before a caller's text become plain characters, as POSIX shells take
    // them there anyway.
    auto quoteTildes = [&] {
        for (auto at = tildes.rbegin(); at != tildes.rend(); ++at) {
            ex.line.insert(*at, 1, '\\');
            for (InsertedSpan& span : ex.inserted)
                if (span.at > *at) ++span.at;
        }
        tildes.clear();
        sh.tilde = false;
    };
    // Can what a caller typed reach this? Yes: the name and the node come from the drop
    // files, so they go in only in the quoted form for this point of the line.
    auto callerText = [&](std::string_view value) {
        ex.callerText = true;
        std::string clean;
        for (char c : value)
            if (c != '\0') clean += c;  // no program argument can hold a NUL
        if (clean.empty()) return;
        if (sh.tilde && sh.quote != ShellState::Quote::Opaque) quoteTildes();
        emit(CallerForm(sh, clean), true);
        if (sh.quote == ShellState::Quote::Plain) sh.callerInWord = true;
    };

    const std::string first = NameBeforeBlank(values.userName);
    const std::string last = NameAfterBlank(values.userName);
    bool sawZero = false;
    for (std::size_t i = 0; i < sysopLine.size();) {
        if (sysopLine[i] != '*') {
            // Digits that a caller's text is part of are no descriptor number: an empty
            // quoted word joins them before a redirection.
            const char c = sysopLine[i];
            if ((c == '<' || c == '>') && sh.quote == ShellState::Quote::Plain && !sh.escaped &&
                sh.digits && sh.callerInWord)
                emit("''", false);
            emit(sysopLine.substr(i, 1), false);
            ++i;
            continue;
        }
        if (i + 1 == sysopLine.size()) break;  // a lone star at the end goes
        const char key = Upper(sysopLine[i + 1]);
        i += 2;
        switch (key) {
            case 'F':
                callerText(first);
                break;
            case 'L':
                callerText(last);
                break;
            case 'N':
                callerText(values.node);
                break;
            case 'U':
                // Only the first *U counts; its word runs to the next blank, which goes too.
                if (!ex.status) {
                    ex.status = true;
                    auto end = sysopLine.find(' ', i);
                    if (end == std::string_view::npos) end = sysopLine.size();
                    ex.statusWord =
                        StatusWord(sysopLine.substr(i, end - i), values, first, last, ex);
                    i = end < sysopLine.size() ? end + 1 : end;
                }
                break;
            case '!':
                ex.restoreTime = true;
                break;
            case 'H':
                ex.keepFossil = true;
                break;
            case '#':
                ex.clearChat = true;
                break;
            case 'M':
                ex.swap = true;
                break;
            case 'A':
                ex.dorinfoHandle = true;
                break;
            case 'D':
                ex.dorinfoNoR = true;
                break;
            case '0':
                if (!sawZero) emit(values.filePath, true);
                sawZero = true;
                break;
            case '1':
                emit(values.lastMsgArea, true);
                break;
            default:
                if (const std::string* value = PlainMacro(key, values, first, last))
                    emit(*value, true);  // numbers and the sysop's COMSPEC
                break;
        }
    }
    return ex;
}

}  // namespace vantor
