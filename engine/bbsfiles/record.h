// Binary records of the board's files. A record is a byte array of a fixed length; a
// layout is a table of named fields at their offsets. Readers, writers, the board writer
// and the inspector all use the same tables, so every offset stands in one place, and
// bytes that no field names are carried through unchanged.
//
// A field is a typed constant whose kind (byte, word, longint, string ...) is part of its
// type, so each accessor takes only the kinds it can read: reading a word as a string, or
// a flag through the number setter, does not compile. Each layout declares its fields once,
// in a list of one line a field, from which come both the named constants and the layout's
// table of untyped descriptors that the by-name access of the tools walks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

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

// A field without its kind in its type: what the layout tables hold, for the code that
// finds fields by name and switches on their type.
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

// Bytes one element of a field of this type and size takes (a Str takes its capacity + 1).
constexpr std::size_t FieldWidth(FieldType type, std::size_t size) {
    switch (type) {
        case FieldType::Word:
        case FieldType::Integer:
            return 2;
        case FieldType::LongInt:
            return 4;
        case FieldType::Str:
            return size + 1;
        case FieldType::Bytes:
            return size;
        default:
            return 1;
    }
}
constexpr std::size_t FieldWidth(const FieldDesc& f) {
    return FieldWidth(f.type, f.size);
}
// Element `index` (0-based) of an array field, as a field of its own.
constexpr FieldDesc ElementOf(const FieldDesc& f, unsigned index) {
    FieldDesc e = f;
    e.offset = static_cast<std::uint32_t>(f.offset + index * FieldWidth(f));
    e.count = 1;
    return e;
}

// ---- Typed fields --------------------------------------------------------------------

// One field of kind T.
template <FieldType T>
struct TypedField {
    const char* name;
    std::uint32_t offset;
    std::uint16_t size = 0;  // capacity of a Str, length of Bytes; unused otherwise
    TextFormat format = TextFormat::Free;
};

// `count` fields of kind T, packed one after the other.
template <FieldType T>
struct FieldArray {
    const char* name;
    std::uint32_t offset;
    std::uint16_t count;
    std::uint16_t size = 0;  // of each element, as in TypedField
    TextFormat format = TextFormat::Free;
};

using ByteField = TypedField<FieldType::Byte>;
using CharField = TypedField<FieldType::Char>;
using BoolField = TypedField<FieldType::Bool>;
using WordField = TypedField<FieldType::Word>;
using IntegerField = TypedField<FieldType::Integer>;
using LongIntField = TypedField<FieldType::LongInt>;
using StrField = TypedField<FieldType::Str>;
using BytesField = TypedField<FieldType::Bytes>;
using WordArray = FieldArray<FieldType::Word>;
using StrArray = FieldArray<FieldType::Str>;

template <FieldType T>
constexpr FieldDesc DescOf(const TypedField<T>& f) {
    return FieldDesc{f.name, f.offset, T, f.size, 1, f.format};
}
template <FieldType T>
constexpr FieldDesc DescOf(const FieldArray<T>& f) {
    return FieldDesc{f.name, f.offset, T, f.size, f.count, f.format};
}

// Element `index` (0-based) of an array, a field of the array's kind.
template <FieldType T>
constexpr TypedField<T> ElementOf(const FieldArray<T>& f, unsigned index) {
    return TypedField<T>{f.name,
                         static_cast<std::uint32_t>(f.offset + index * FieldWidth(T, f.size)),
                         f.size, f.format};
}
// Byte `index` (0-based) of a raw bytes field.
constexpr ByteField ElementOf(const BytesField& f, unsigned index) {
    return ByteField{f.name, f.offset + index};
}

// A field of any one of the kinds Ks, for the accessors and the tables that take more than
// one kind; made only from a field of those kinds.
template <FieldType... Ks>
struct AnyField {
    FieldDesc desc;
    template <FieldType T>
    requires((T == Ks) || ...) constexpr AnyField(const TypedField<T>& f) : desc(DescOf(f)) {}
};
using UnsignedField = AnyField<FieldType::Byte, FieldType::Word>;
using SignedField = AnyField<FieldType::Integer, FieldType::LongInt>;
using NumberField =
    AnyField<FieldType::Byte, FieldType::Word, FieldType::Integer, FieldType::LongInt>;

// Typed access at a field's offset; `rec` must hold the whole record.
std::uint32_t GetNumber(const std::uint8_t* rec, UnsignedField f);
std::int32_t GetSigned(const std::uint8_t* rec, SignedField f);
// Any number with its own sign: bytes and words unsigned, integers and longints signed.
std::int64_t GetValue(const std::uint8_t* rec, NumberField f);
// Cut to the field's width.
void SetNumber(std::uint8_t* rec, NumberField f, std::int64_t value);
char GetChar(const std::uint8_t* rec, const CharField& f);
void SetChar(std::uint8_t* rec, const CharField& f, char value);
bool GetBool(const std::uint8_t* rec, const BoolField& f);
void SetBool(std::uint8_t* rec, const BoolField& f, bool value);
// A length byte above the capacity reads as the full capacity.
std::string GetString(const std::uint8_t* rec, const StrField& f);
// Cut at the capacity; the bytes behind the text keep what they held.
void SetString(std::uint8_t* rec, const StrField& f, std::string_view text);

// ---- By-name access, for the board writer and the inspector --------------------------

// Field lookup by name (case-insensitive).
const FieldDesc* FindField(const Layout& layout, std::string_view name);

// The same access through an untyped descriptor; the caller has looked at its type.
namespace byname {
std::uint32_t GetNumber(const std::uint8_t* rec, const FieldDesc& f);       // Byte/Char/Bool/Word
std::int32_t GetSigned(const std::uint8_t* rec, const FieldDesc& f);        // Integer/LongInt
void SetNumber(std::uint8_t* rec, const FieldDesc& f, std::int64_t value);  // any number
bool GetBool(const std::uint8_t* rec, const FieldDesc& f);
void SetBool(std::uint8_t* rec, const FieldDesc& f, bool value);
std::string GetString(const std::uint8_t* rec, const FieldDesc& f);
void SetString(std::uint8_t* rec, const FieldDesc& f, std::string_view text);
}  // namespace byname

// ---- Declaring a layout's fields once ------------------------------------------------
// A layout's fields are one list, LIST(F), of one F(Name, Kind, offset, ...) a field,
// where `...` is what the kind takes after its offset: nothing for a number, a flag or a
// character; the capacity (and a TextFormat) for a Str; the length for Bytes; the count
// and then the element's capacity for an array. LIST(VANTOR_FIELD_CONSTANT) declares the
// named constants, {LIST(VANTOR_FIELD_ENTRY)} is the layout's table, so no field is left
// out of it or listed twice, and each field's name is the constant's own.
#define VANTOR_FIELD_CONSTANT(name, kind, ...) inline constexpr kind name{#name, __VA_ARGS__};
#define VANTOR_FIELD_ENTRY(name, kind, ...) ::vantor::DescOf(name),

}  // namespace vantor
