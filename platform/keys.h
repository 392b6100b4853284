// The local keyboard decoder: the byte sequences a terminal sends for its keys, turned
// into the keys of the PC BIOS (a character, or 0 and a scan code for an extended key).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/keycodes.h"

namespace plat {

// How long the rest of a key's sequence may take after its ESC before the ESC counts as
// the Escape key on its own.
constexpr int kSequenceWaitMs = 50;

struct DecodedKey {
    std::size_t consumed;  // bytes taken from the input; 0 = the start of a longer sequence
    bool isKey;            // false: the bytes were a sequence of no key and are dropped
    std::uint8_t ch;       // the character, 0 for an extended key
    std::uint8_t scan;     // the scan code of an extended key, else 0
};

// Decodes the key at the head of `in`. With `final` false, a head that may still grow
// into a longer sequence (a lone ESC, half a sequence, half a UTF-8 character) gives
// consumed 0; with `final` true (no more bytes came within the wait) it is decided from
// what is there, a lone ESC being the Escape key. `utf8` reads characters above ASCII as
// UTF-8 and turns them into code page 437; otherwise each byte is its own character.
DecodedKey DecodeKey(std::string_view in, bool utf8, bool final);

// The BIOS ALT scan code of a key typed with ALT (letters, digits, - = and the
// punctuation keys), or 0 when the key has none.
std::uint8_t AltScanCode(std::uint8_t ch);

// Keeps the keyboard flag byte in step with a key that has been read: Insert toggles
// the Insert state (bit 7).
void NoteKeyRead(const DecodedKey& key);

}  // namespace plat
