// Access to the fields of binary records, typed and by name.
#include "engine/bbsfiles/record.h"

namespace vantor {

namespace {

// Turns the bytes of a record into numbers, flags and text and back, low byte first whatever the
// host's own byte order. Apart from the character pair, the typed accessors reduce their field to
// an untyped descriptor and hand it to the byname functions, so both routes give the same result.
// FindField supplies the descriptors for access by name. The caller must pass a whole record, as a
// field is located by its offset alone.
std::uint32_t ReadLE(const std::uint8_t* p, std::size_t n) {
    std::uint32_t v = 0;
    for (std::size_t i = n; i-- > 0;) v = (v << 8) | p[i];
    return v;
}

// Stores the low n bytes and drops the rest: with n = 2, 0x12345 becomes the bytes 45 23.
void WriteLE(std::uint8_t* p, std::size_t n, std::uint32_t v) {
    for (std::size_t i = 0; i < n; ++i) {
        p[i] = static_cast<std::uint8_t>(v & 0xFF);
        v >>= 8;
    }
}

// Bytes of a number of this type (Str and Bytes count as one, as their first byte).
std::size_t NumberWidth(FieldType t) {
    // FieldWidth with size 0 would give 0 for Bytes, and nothing would be read or written.
    return t == FieldType::Str || t == FieldType::Bytes ? 1 : FieldWidth(t, 0);
}

// Changes ASCII letters only; CP437 letters above 127 must match exactly.
char Upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

}  // namespace

namespace byname {

std::uint32_t GetNumber(const std::uint8_t* rec, const FieldDesc& f) {
    return ReadLE(rec + f.offset, NumberWidth(f.type));
}

std::int32_t GetSigned(const std::uint8_t* rec, const FieldDesc& f) {
    std::uint32_t v = ReadLE(rec + f.offset, NumberWidth(f.type));
    // ReadLE does not extend the sign, so a 16-bit value has to be narrowed first: FF FF arrives
    // as 65535 and becomes -1 here, but would stay 65535 through the cast below.
    if (f.type == FieldType::Integer) return static_cast<std::int16_t>(v);
    return static_cast<std::int32_t>(v);
}

void SetNumber(std::uint8_t* rec, const FieldDesc& f, std::int64_t value) {
    WriteLE(rec + f.offset, NumberWidth(f.type), static_cast<std::uint32_t>(value));
}

bool GetBool(const std::uint8_t* rec, const FieldDesc& f) {
    return rec[f.offset] != 0;
}

void SetBool(std::uint8_t* rec, const FieldDesc& f, bool value) {
    rec[f.offset] = value ? 1 : 0;
}

std::string GetString(const std::uint8_t* rec, const FieldDesc& f) {
    std::size_t len = rec[f.offset];
    // Keeps the copy inside the field: with capacity 5 and a length byte of 200, five characters
    // are read and not the fields behind them.
    if (len > f.size) len = f.size;
    return std::string(reinterpret_cast<const char*>(rec + f.offset + 1), len);
}

void SetString(std::uint8_t* rec, const FieldDesc& f, std::string_view text) {
    std::size_t len = text.size() < f.size ? text.size() : f.size;
    rec[f.offset] = static_cast<std::uint8_t>(len);
    for (std::size_t i = 0; i < len; ++i)
        rec[f.offset + 1 + i] = static_cast<std::uint8_t>(text[i]);
}

}  // namespace byname

std::uint32_t GetNumber(const std::uint8_t* rec, UnsignedField f) {
    return byname::GetNumber(rec, f.desc);
}

std::int32_t GetSigned(const std::uint8_t* rec, SignedField f) {
    return byname::GetSigned(rec, f.desc);
}

std::int64_t GetValue(const std::uint8_t* rec, NumberField f) {
    // The kind decides the sign: a LongInt of FF FF FF FF gives -1 here, where the unsigned path
    // would give 4294967295.
    if (f.desc.type == FieldType::Integer || f.desc.type == FieldType::LongInt)
        return byname::GetSigned(rec, f.desc);
    return byname::GetNumber(rec, f.desc);
}

void SetNumber(std::uint8_t* rec, NumberField f, std::int64_t value) {
    byname::SetNumber(rec, f.desc, value);
}

char GetChar(const std::uint8_t* rec, const CharField& f) {
    return static_cast<char>(rec[f.offset]);
}

void SetChar(std::uint8_t* rec, const CharField& f, char value) {
    rec[f.offset] = static_cast<std::uint8_t>(value);
}

bool GetBool(const std::uint8_t* rec, const BoolField& f) {
    return byname::GetBool(rec, DescOf(f));
}

void SetBool(std::uint8_t* rec, const BoolField& f, bool value) {
    byname::SetBool(rec, DescOf(f), value);
}

std::string GetString(const std::uint8_t* rec, const StrField& f) {
    return byname::GetString(rec, DescOf(f));
}

void SetString(std::uint8_t* rec, const StrField& f, std::string_view text) {
    byname::SetString(rec, DescOf(f), text);
}

const FieldDesc* FindField(const Layout& layout, std::string_view name) {
    for (std::size_t i = 0; i < layout.fieldCount; ++i) {
        std::string_view n = layout.fields[i].name;
        // Equal lengths are what keep name[k] in range in the loop below.
        if (n.size() != name.size()) continue;
        bool same = true;
        for (std::size_t k = 0; k < n.size() && same; ++k) same = Upper(n[k]) == Upper(name[k]);
        // Points into the layout's own table. An array field comes back whole, with its count;
        // ElementOf then gives one element.
        if (same) return &layout.fields[i];
    }
    return nullptr;
}

}  // namespace vantor
