// The messages between a door whose console is offered on a Unix socket
// (VANTOR_CONSOLE=socket:PATH) and the sysop's lumora-attach. Pure code: both sides build
// and take apart their messages here; the socket work is theirs.
//
// Every message is a type byte, a payload length (two bytes, low byte first) and the
// payload. Each type has a largest payload; a message of an unknown type or a longer one
// ends the connection, so neither side ever holds more than one message of input.
//
// From the watcher (lumora-attach) to the door:
//   'h' hello, first and once: version (1), purpose ('w' to watch and type, 's' for the
//       status only), the rows and columns of the sysop's terminal (one byte each), for
//       the pseudo-terminal of a command the sysop starts.
//   'k' keys, as the PC keyboard gives them: pairs of (character, scan code); a character
//       of 0 is the extended key of that scan code. Keys, never commands: the door puts
//       them in its keyboard queue and nothing else.
//   't' bytes typed for the command that runs on the door's pseudo-terminal (after 'b');
//       dropped when none runs.
//   'z' the sysop's terminal changed size: rows, columns.
//
// From the door to the watcher:
//   'i' the node, the caller's name and the menu: three code page 437 texts, each ended by
//       a zero byte. Sent after the hello and whenever one of them changes; a status-only
//       connection is closed after it.
//   's' the whole local screen: 4000 bytes of video memory (character, attribute, row by
//       row), the cursor's column and row (1-based), and a flag byte (bit 0 cursor shown,
//       bit 1 a block cursor). Only the latest screen is ever sent: a watcher that reads
//       slowly skips screens instead of queueing them.
//   'b' a command the sysop started runs on a pseudo-terminal now: its output follows as
//   'o' raw terminal bytes, until
//   'e' the command has ended; the node's screen follows in full.
//   'a' the local speaker beeps (the caller paging the sysop, say).
//   'x' refused: a reason as text; the door closes the connection.
//
// Up to four watchers may attach at once: all of them see the screen and all of them
// type; their keys join the keyboard queue in the order they arrive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace plat::attach {

constexpr std::uint8_t kVersion = 1;
constexpr std::size_t kHeaderBytes = 3;

namespace msg {
constexpr std::uint8_t kHello = 'h';
constexpr std::uint8_t kKeys = 'k';
constexpr std::uint8_t kTyped = 't';
constexpr std::uint8_t kResize = 'z';
constexpr std::uint8_t kInfo = 'i';
constexpr std::uint8_t kScreen = 's';
constexpr std::uint8_t kCommandBegins = 'b';
constexpr std::uint8_t kOutput = 'o';
constexpr std::uint8_t kCommandEnds = 'e';
constexpr std::uint8_t kBell = 'a';
constexpr std::uint8_t kRefused = 'x';
}  // namespace msg

constexpr std::uint8_t kPurposeWatch = 'w';
constexpr std::uint8_t kPurposeStatus = 's';

constexpr std::size_t kScreenPayload = kVideoBytes + 3;
constexpr std::size_t kMaxKeyPairs = 64;
constexpr std::size_t kMaxTyped = 256;
constexpr std::size_t kMaxOutput = 4096;
constexpr std::size_t kMaxInfo = 3 * 256;

// The largest payload of a message of `type` sent by the watcher (`fromWatcher`) or the
// door; 0 and false in `known` for a type that side never sends.
inline std::size_t MaxPayload(std::uint8_t type, bool fromWatcher, bool* known) {
    *known = true;
    if (fromWatcher) {
        switch (type) {
            case msg::kHello:
                return 4;
            case msg::kKeys:
                return 2 * kMaxKeyPairs;
            case msg::kTyped:
                return kMaxTyped;
            case msg::kResize:
                return 2;
        }
    } else {
        switch (type) {
            case msg::kInfo:
                return kMaxInfo;
            case msg::kScreen:
                return kScreenPayload;
            case msg::kCommandBegins:
            case msg::kCommandEnds:
            case msg::kBell:
                return 0;
            case msg::kOutput:
                return kMaxOutput;
            case msg::kRefused:
                return 256;
        }
    }
    *known = false;
    return 0;
}

// Appends one message to `out`.
inline void AppendMessage(std::string& out, std::uint8_t type, std::string_view payload) {
    out += static_cast<char>(type);
    out += static_cast<char>(payload.size() & 0xFF);
    out += static_cast<char>((payload.size() >> 8) & 0xFF);
    out += payload;
}

enum class Parse { Incomplete, Message, Bad };

// Looks for one whole message at the head of `in`. On Message, `type` and `payload` are
// set and `consumed` says how many bytes it took; Bad is a message that breaks the rules
// above, after which the connection must end.
inline Parse NextMessage(std::string_view in, bool fromWatcher, std::uint8_t* type,
                         std::string_view* payload, std::size_t* consumed) {
    if (in.empty()) return Parse::Incomplete;
    bool known = false;
    const std::size_t limit = MaxPayload(static_cast<std::uint8_t>(in[0]), fromWatcher, &known);
    if (!known) return Parse::Bad;
    if (in.size() < kHeaderBytes) return Parse::Incomplete;
    const std::size_t length = static_cast<std::uint8_t>(in[1]) |
                               (static_cast<std::size_t>(static_cast<std::uint8_t>(in[2])) << 8);
    if (length > limit) return Parse::Bad;
    if (in.size() < kHeaderBytes + length) return Parse::Incomplete;
    *type = static_cast<std::uint8_t>(in[0]);
    *payload = in.substr(kHeaderBytes, length);
    *consumed = kHeaderBytes + length;
    return Parse::Message;
}

// The screen message's payload for video memory `cells` and the cursor.
inline std::string ScreenPayload(const std::uint8_t* cells, int col, int row, bool visible,
                                 bool block) {
    std::string p(reinterpret_cast<const char*>(cells), kVideoBytes);
    p += static_cast<char>(col);
    p += static_cast<char>(row);
    p += static_cast<char>((visible ? 1 : 0) | (block ? 2 : 0));
    return p;
}

}  // namespace plat::attach
