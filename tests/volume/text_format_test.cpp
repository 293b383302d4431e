/*
 * Pins the text helpers: hex formatting of locations and values, parsing of location text,
 * UTF-16LE to UTF-8 conversion, and the little-endian byte readers' behaviour at the end of a
 * buffer. Each test stands alone and shares no state.
 */
#include <gtest/gtest.h>

#include "common/Bytes.h"
#include "common/TextFormat.h"

namespace brevinor {
namespace {

// Digits are upper case; a location is padded to at least two digits and a FormatHex width is a
// minimum, so a 16-digit value at width 8 keeps all 16 digits.
TEST(TextFormat, LocationsArePaddedToTwoDigitsAndNeverCut) {
    EXPECT_EQ(FormatLocation(0x4000), "$4000");
    EXPECT_EQ(FormatLocation(0xC0004000), "$C0004000");
    EXPECT_EQ(FormatLocation(0x5), "$05");
    EXPECT_EQ(FormatLocation(0), "$00");
    EXPECT_EQ(FormatHex(0x1234, 8), "00001234");
    EXPECT_EQ(FormatHex(0x7BA4CBB26A56F9EEULL, 8), "7BA4CBB26A56F9EE");
}

// An optional $ or 0x prefix and surrounding spaces are accepted; empty text, a sign, a non-hex
// digit or anything above 0x7FFFFFFFFFFFFFFF gives nullopt.
TEST(TextFormat, ParseLocationAcceptsTheUsualForms) {
    const struct {
        const char* text;
        std::optional<std::uint64_t> expected;
    } cases[] = {
        {"$C0004000", 0xC0004000},   {"C0004000", 0xC0004000}, {"0xc0004000", 0xC0004000},
        {"  $4000 ", 0x4000},        {"$", std::nullopt},       {"", std::nullopt},
        {"$12G4", std::nullopt},     {"-5", std::nullopt},      {"$8000000000000000", std::nullopt},
        {"$7FFFFFFFFFFFFFFF", 0x7FFFFFFFFFFFFFFF},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseLocation(c.text), c.expected) << c.text;
}

TEST(TextFormat, Utf16NamesBecomeUtf8) {
    // Each UTF-16 unit is written low byte first, as the converters expect.
    const auto utf16 = [](std::u16string s) {
        TDynamicCharArray b;
        for (char16_t c : s) {
            b.push_back(static_cast<std::uint8_t>(c));
            b.push_back(static_cast<std::uint8_t>(c >> 8));
        }
        return b;
    };
    EXPECT_EQ(Utf16LeToUtf8(utf16(u"\u00C9t\u00E9 2010.txt")), "\xC3\x89t\xC3\xA9 2010.txt");
    EXPECT_EQ(Utf16LeToUtf8(utf16(u"\u65E5\u672C")), "\xE6\x97\xA5\xE6\x9C\xAC");
    // A character above U+FFFF is stored as a surrogate pair of two units and comes out as four
    // UTF-8 bytes.
    EXPECT_EQ(Utf16LeToUtf8(utf16(u"\U0001F600")), "\xF0\x9F\x98\x80");
    // A leading ASCII run ends at the first unit that is not ASCII, even one whose low
    // byte is (U+0141).
    EXPECT_EQ(Utf16LeToUtf8(utf16(u"ab\u0141c\u00E9d")), "ab\xC5\x81" "c\xC3\xA9" "d");
    std::string appended = "x\\";
    AppendUtf16LeAsUtf8(appended, utf16(u"a.txt"));
    EXPECT_EQ(appended, "x\\a.txt");
    // Unpaired surrogates, leading or trailing, become U+FFFD; an odd byte is dropped.
    EXPECT_EQ(Utf16LeToUtf8(utf16(std::u16string(1, char16_t(0xD800)) + u"a")), "\xEF\xBF\xBD" "a");
    EXPECT_EQ(Utf16LeToUtf8(utf16(std::u16string(1, char16_t(0xDC00)))), "\xEF\xBF\xBD");
    TDynamicCharArray odd = utf16(u"ab");
    odd.push_back('c');
    // The trailing 'c' is half a unit and is dropped.
    EXPECT_EQ(Utf16LeToUtf8(odd), "ab");
}

// A read that would cross the end gives 0 rather than partial bytes, and an offset near SIZE_MAX
// still gives 0, so offset + width cannot wrap back into range.
TEST(Bytes, ReadersNeverReadPastTheEnd) {
    const TDynamicCharArray b = {1, 2, 3, 4, 5};
    EXPECT_EQ(ReadU32(b, 0), 0x04030201u);
    EXPECT_EQ(ReadU16(b, 3), 0x0504u);
    EXPECT_EQ(ReadU64(TDynamicCharArray{1, 2, 3, 4, 5, 6, 7, 0x88}, 0), 0x8807060504030201u);
    EXPECT_EQ(ReadU32(b, 2), 0u);  // crosses the end
    EXPECT_EQ(ReadU16(b, 4), 0u);
    EXPECT_EQ(ReadU8(b, 5), 0u);
    EXPECT_EQ(ReadU64(b, SIZE_MAX - 2), 0u);
    // ReadUnsignedLE instead reads only the bytes that lie inside: offset 3 with width 4 reads
    // bytes 4 and 5, giving 0x0504.
    EXPECT_EQ(ReadUnsignedLE(b, 3, 4), 0x0504u);  // cut to what lies inside
    EXPECT_TRUE(SliceClamped(b, 9, 4).empty());
    EXPECT_EQ(SliceClamped(b, 3, 100).size(), 2u);
}

}  // namespace
}  // namespace brevinor
