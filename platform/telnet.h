// The telnet protocol on a caller line: the opening negotiation (binary both ways, echo,
// suppress-go-ahead), the caller's terminal type when asked for, commands stripped from what the
// caller sends, 0xFF doubled in what is sent, so every byte value reaches the other side as given.
// A session only turns bytes into bytes; the line module owns the descriptor and the buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace plat::telnet {

struct Session;
// Frees a session and the protocol state it holds.
struct SessionDeleter {
    void operator()(Session* session) const;
};
using SessionPtr = std::unique_ptr<Session, SessionDeleter>;

// Starts a session whose encoded output is appended to `wire` and whose decoded input
// (the caller's own bytes) is appended to `data`; both strings must outlive the session.
// The opening negotiation is queued in `wire` at once. Null if the protocol state cannot be
// set up.
SessionPtr Start(std::string* wire, std::string* data);

// Decodes bytes read from the connection; answers to the caller's requests go to `wire`.
void Receive(Session* session, const std::uint8_t* bytes, std::size_t n);
// Encodes bytes for the caller into `wire`.
void Send(Session* session, const std::uint8_t* bytes, std::size_t n);

// Whether the caller has agreed to send in binary mode (its CR LF is then two keys).
bool CallerSendsBinary(const Session* session);

// The caller's terminal type (the TERMINAL-TYPE option): asked for once; the answer is a
// name of printable characters, at most 40.
enum class TypeAnswer { NotAsked, Asked, Refused, Named };
void AskTerminalType(Session* session);
TypeAnswer TerminalTypeAnswer(const Session* session);
const std::string& TerminalType(const Session* session);

}  // namespace plat::telnet
