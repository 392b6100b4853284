// Typed access to the fields of binary records.
#include "engine/bbsfiles/record.h"

namespace vantor {

namespace {

std::uint32_t ReadLE(const std::uint8_t* p, int n) {
    std::uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

void WriteLE(std::uint8_t* p, int n, std::uint32_t v) {
    for (int i = 0; i < n; ++i) {
        p[i] = static_cast<std::uint8_t>(v & 0xFF);
        v >>= 8;
    }
}

int Width(FieldType t) {
    switch (t) {
        case FieldType::Word:
        case FieldType::Integer:
            return 2;
        case FieldType::LongInt:
            return 4;
        default:
            return 1;
    }
}

char Upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

}  // namespace

std::size_t FieldWidth(const FieldDesc& f) {
    switch (f.type) {
        case FieldType::Str:
            return f.size + 1u;
        case FieldType::Bytes:
            return f.size;
        default:
            return static_cast<std::size_t>(Width(f.type));
    }
}

FieldDesc ElementOf(const FieldDesc& f, unsigned index) {
    FieldDesc e = f;
    e.offset = static_cast<std::uint32_t>(f.offset + index * FieldWidth(f));
    e.count = 1;
    return e;
}

std::uint32_t GetNumber(const std::uint8_t* rec, const FieldDesc& f) {
    return ReadLE(rec + f.offset, Width(f.type));
}

std::int32_t GetSigned(const std::uint8_t* rec, const FieldDesc& f) {
    std::uint32_t v = ReadLE(rec + f.offset, Width(f.type));
    if (f.type == FieldType::Integer) return static_cast<std::int16_t>(v);
    if (f.type == FieldType::LongInt) return static_cast<std::int32_t>(v);
    return static_cast<std::int32_t>(v);
}

void SetNumber(std::uint8_t* rec, const FieldDesc& f, std::int64_t value) {
    WriteLE(rec + f.offset, Width(f.type), static_cast<std::uint32_t>(value));
}

bool GetBool(const std::uint8_t* rec, const FieldDesc& f) {
    return rec[f.offset] != 0;
}

void SetBool(std::uint8_t* rec, const FieldDesc& f, bool value) {
    rec[f.offset] = value ? 1 : 0;
}

std::string GetString(const std::uint8_t* rec, const FieldDesc& f) {
    std::size_t len = rec[f.offset];
    if (len > f.size) len = f.size;
    return std::string(reinterpret_cast<const char*>(rec + f.offset + 1), len);
}

void SetString(std::uint8_t* rec, const FieldDesc& f, std::string_view text) {
    std::size_t len = text.size() < f.size ? text.size() : f.size;
    rec[f.offset] = static_cast<std::uint8_t>(len);
    for (std::size_t i = 0; i < len; ++i)
        rec[f.offset + 1 + i] = static_cast<std::uint8_t>(text[i]);
}

const FieldDesc* FindField(const Layout& layout, std::string_view name) {
    for (std::size_t i = 0; i < layout.fieldCount; ++i) {
        std::string_view n = layout.fields[i].name;
        if (n.size() != name.size()) continue;
        bool same = true;
        for (std::size_t k = 0; k < n.size() && same; ++k) same = Upper(n[k]) == Upper(name[k]);
        if (same) return &layout.fields[i];
    }
    return nullptr;
}

}  // namespace vantor
