// The layout tables: every field inside its record, no two fields on the same bytes, and
// the offsets and sizes other code relies on.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/bbsfiles/layouts.h"
#include "engine/bbsfiles/promptfile.h"
#include "engine/bbsfiles/sysfiles.h"
#include "tests/support/screen_dump.h"

namespace {

using namespace vantor;

TEST(Layouts, FieldsFitTheirRecordAndDoNotOverlap) {
    for (const Layout* l : AllLayouts()) {
        std::vector<int> owner(l->length, -1);
        std::set<std::string> names;
        for (std::size_t i = 0; i < l->fieldCount; ++i) {
            const FieldDesc& f = l->fields[i];
            EXPECT_TRUE(names.insert(f.name).second) << l->name << " " << f.name;
            std::size_t end = f.offset + FieldWidth(f) * f.count;
            ASSERT_LE(end, l->length) << l->name << " " << f.name;
            for (std::size_t b = f.offset; b < end; ++b) {
                EXPECT_EQ(owner[b], -1) << l->name << " " << f.name << " overlaps at " << b;
                owner[b] = static_cast<int>(i);
            }
        }
        EXPECT_EQ(FindLayout(l->name), l);
    }
}

// Every layout's fields as a table, held as a golden file: an offset, a size or a field that
// slips when a layout is edited shows here, even where it still fits and overlaps nothing.
TEST(Layouts, TablesAreUnchanged) {
    static const char* const kTypes[] = {"Byte",    "Char",    "Bool", "Word",
                                         "Integer", "LongInt", "Str",  "Bytes"};
    static const char* const kFormats[] = {"", " date", " time"};
    std::string out;
    for (const Layout* l : AllLayouts()) {
        out += std::string(l->name) + " " + std::to_string(l->length) + "\n";
        for (std::size_t i = 0; i < l->fieldCount; ++i) {
            const FieldDesc& f = l->fields[i];
            out += "  " + std::to_string(f.offset) + " " + f.name + " " +
                   kTypes[static_cast<int>(f.type)] + " " + std::to_string(f.size) + " x" +
                   std::to_string(f.count) + kFormats[static_cast<int>(f.format)] + "\n";
        }
    }
    vantor_test::ExpectGoldenText("layouts", out);
}

TEST(Layouts, ArraysElementsArePacked) {
    EXPECT_EQ(ElementOf(configra::PagingStart, 6).offset, 595u + 36u);
    EXPECT_EQ(ElementOf(configra::PagingEnd, 0).offset, 637u);
    EXPECT_EQ(ElementOf(configra::SysopFunctionKeys, 9).offset, 1552u + 9u * 61u);
    EXPECT_EQ(FindLayout("limits.ra"), &limitsra::kLayout);
    EXPECT_EQ(FindLayout("NOSUCH.RA"), nullptr);
}

TEST(PromptFilePositions, StoredStartLosesItsHighByte) {
    EXPECT_EQ(PromptPositionOf(300), 299u);
    EXPECT_EQ(PromptPositionOf(200), 200u);
    for (std::uint32_t p = 0; p <= kMaxPromptPosition; ++p)
        ASSERT_EQ(PromptPositionOf(PromptStoredStartFor(p)), p) << p;
}

}  // namespace
