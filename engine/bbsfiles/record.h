// Binary records of the board's files. A record is a byte array of a fixed length; a
// layout is a table of named fields at their offsets. Readers, writers, the board writer
// and the inspector all use the same tables, so every offset stands in one place, and
// bytes that no field names are carried through unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vantor {

enum class FieldType : std::uint8_t {
    Byte,     // unsigned 8-bit
    Char,     // one CP437 character
    Bool,     // 0 false, anything else true; written as 1
    Word,     // unsigned 16-bit little-endian
    Integer,  // signed 16-bit little-endian
    LongInt,  // signed 32-bit little-endian
    Str,      // length byte + `size` character bytes
    Bytes,    // `size` raw bytes
};

// What the text of a Str field must look like, for the tools that change fields.
enum class TextFormat : std::uint8_t {
    Free,
    Date,  // "MM-DD-YY", or "  -  -  " for no date
    Time,  // "HH:MM", 24-hour
};

struct FieldDesc {
    const char* name;
    std::uint32_t offset;
    FieldType type;
    std::uint16_t size;       // capacity of a Str, length of Bytes; unused otherwise
    std::uint16_t count = 1;  // elements of an array field, each FieldWidth bytes, packed
    TextFormat format = TextFormat::Free;
};

struct Layout {
    const char* name;    // the file's name, e.g. "EXITINFO.BBS"
    std::size_t length;  // record length in bytes
    const FieldDesc* fields;
    std::size_t fieldCount;
};

// Bytes one element of the field takes (a Str takes its capacity + 1).
std::size_t FieldWidth(const FieldDesc& f);
// Element `index` (0-based) of an array field, as a field of its own.
FieldDesc ElementOf(const FieldDesc& f, unsigned index);

// Typed access at a field's offset; `rec` must hold the whole record.
std::uint32_t GetNumber(const std::uint8_t* rec, const FieldDesc& f);       // Byte/Char/Bool/Word
std::int32_t GetSigned(const std::uint8_t* rec, const FieldDesc& f);        // Integer/LongInt
void SetNumber(std::uint8_t* rec, const FieldDesc& f, std::int64_t value);  // any number
bool GetBool(const std::uint8_t* rec, const FieldDesc& f);
void SetBool(std::uint8_t* rec, const FieldDesc& f, bool value);
// A length byte above the capacity reads as the full capacity.
std::string GetString(const std::uint8_t* rec, const FieldDesc& f);
// Cut at the capacity; the bytes behind the text keep what they held.
void SetString(std::uint8_t* rec, const FieldDesc& f, std::string_view text);

// Field lookup by name (case-insensitive), for the board writer and the inspector.
const FieldDesc* FindField(const Layout& layout, std::string_view name);

}  // namespace vantor
