// The UTF-8 option of a caller line: what lets a caller on an ordinary modern terminal see
// the board's code page 437 screens. Text bytes go out as the UTF-8 of their glyphs and
// the caller's UTF-8 comes in as code page 437 bytes; control bytes, ANSI sequences and
// the parameter bytes of AVATAR codes pass unchanged. Bytes in, bytes out: the line module
// owns the descriptor and the buffers.
#pragma once

#include <cstdint>
#include <string>

namespace plat::utf8line {

// Where the outgoing stream stands in the AVATAR codes that carry parameter bytes.
struct Encoder {
    int state = 0;
    int rawLeft = 0;  // parameter bytes still to pass unchanged
};

// How many parameter bytes follow the AVATAR code Ctrl-V `code`; -1 when Ctrl-V and that
// byte are no AVATAR code.
int AvatarParameters(std::uint8_t code);

// Appends what the caller's terminal receives for one byte the door sends.
void Encode(Encoder& encoder, std::uint8_t byte, std::string& out);

// Turns the complete UTF-8 sequences at the head of `pending` into code page 437 bytes
// appended to `out` and removes them; the start of a sequence that has not fully arrived
// stays in `pending`. A character that code page 437 has no glyph for arrives as "?".
void Decode(std::string& pending, std::string& out);

}  // namespace plat::utf8line
