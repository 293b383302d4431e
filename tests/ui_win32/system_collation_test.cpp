// The Windows window's sort order: the system's sort keys ignore case, put accented
// letters beside their base letters, and order a text before the longer texts it starts.
#include <gtest/gtest.h>

#include <string>

#include "ui_win32/SystemCollation.h"

namespace brevinor::win32 {
namespace {

std::string KeyOf(const SystemCollation& collation, std::string_view text) {
    std::string key;
    collation.AppendKey(text, key);
    return key;
}

TEST(SystemCollation, KeysCompareAsTheUsersLocaleOrdersTexts) {
    const SystemCollation collation;
    EXPECT_EQ(KeyOf(collation, "Report.TXT"), KeyOf(collation, "report.txt"));
    EXPECT_LT(KeyOf(collation, "a"), KeyOf(collation, "B"));
    EXPECT_LT(KeyOf(collation, "eaa"), KeyOf(collation, "Été"));
    EXPECT_LT(KeyOf(collation, "Été"), KeyOf(collation, "Ezz"));
    EXPECT_LT(KeyOf(collation, "file"), KeyOf(collation, "file2"));
    EXPECT_FALSE(KeyOf(collation, "日本語.txt").empty());
    EXPECT_TRUE(KeyOf(collation, "").empty());
}

}  // namespace
}  // namespace brevinor::win32
