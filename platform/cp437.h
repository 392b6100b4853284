// Code page 437, the character set of the PC text screen: the glyph of every byte as a
// Unicode code point (the control range as its picture glyphs), the way back from a code
// point to its byte, and UTF-8 encoding and decoding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace plat::cp437 {

// The glyph that the PC screen shows for byte b. Byte 0 shows as a blank.
char32_t ToUnicode(std::uint8_t b);

// The byte whose glyph is the code point, or false when code page 437 has none. ASCII
// code points (controls included) are their own bytes; a few look-alike code points
// (Greek small beta for sharp s, micro sign and mu, ohm sign and omega) share a byte.
bool FromUnicode(char32_t cp, std::uint8_t* out);

// For a terminal that shows raw code page 437: a printable byte that looks like the
// glyph of b, so that a screen cell never sends a control byte. Printable bytes are
// their own stand-in.
std::uint8_t RawStandIn(std::uint8_t b);

void AppendUtf8(std::string& out, char32_t cp);
// Every byte of a code page 437 text as the UTF-8 of its glyph.
std::string ToUtf8(std::string_view cp437Text);

// Decodes one UTF-8 sequence from the head of `in`. Returns the bytes it takes, 0 when
// `in` holds only the start of a sequence; a malformed byte is taken alone as U+FFFD.
std::size_t DecodeUtf8(std::string_view in, char32_t* cp);

// A UTF-8 text (a host path, a system message) as code page 437, with "?" for what the
// code page has no byte for, so that it can share a console line with CP437 text.
std::string FromUtf8(std::string_view utf8Text);

}  // namespace plat::cp437
