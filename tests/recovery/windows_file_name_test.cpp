// Safe names under the Windows rules: the characters Windows refuses, the trailing dots
// and blanks it drops, and the device names it opens instead of a file. Run on every
// system, since the rules are chosen by parameter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recovery/SafeFileName.h"

namespace brevinor {
namespace {

constexpr FileNameRules kWindows = FileNameRules::Windows;

TEST(WindowsFileName, Table) {
    struct Case {
        std::string name;
        std::string safe;
    };
    const std::vector<Case> cases = {
        {"report.docx", "report.docx"},
        {"a<b>c:d\"e|f?g*h.txt", "a_b_c_d_e_f_g_h.txt"},
        {"a/b\\c", "a_b_c"},
        {"name.", "name_"},
        {"name. . ", "name____"},
        {"...", "___"},
        {"CON", "CON_"},
        {"con.txt", "con_.txt"},
        {"Nul.tar.gz", "Nul_.tar.gz"},
        {"aux .log", "aux_ .log"},
        {"COM1", "COM1_"},
        {"lpt9.doc", "lpt9_.doc"},
        {"COM\xC2\xB9.txt", "COM\xC2\xB9_.txt"},  // COM with a superscript one
        {"CONOUT$", "CONOUT$_"},
        {"COM10", "COM10"},
        {"CONSOLE.txt", "CONSOLE.txt"},
        {"my con.txt", "my con.txt"},
        {"x.con", "x.con"},
        {"", "UntitledFile.xxx"},
        {".profile", "_profile"},
        {"caf\xC3\xA9 \xE6\x96\x87\xE5\xAD\x97 \xF0\x9F\x98\x80.txt", "caf\xC3\xA9 \xE6\x96\x87\xE5\xAD\x97 \xF0\x9F\x98\x80.txt"},
        // Cut to 255 bytes without an extension: the cut ends on a blank, which is replaced.
        {std::string(254, 'a') + " b", std::string(254, 'a') + "_"},
    };
    for (const auto& c : cases) EXPECT_EQ(SafeFileName(c.name, kWindows), c.safe) << c.name;
}

TEST(WindowsFileName, PosixRulesKeepWhatWindowsRefuses) {
    EXPECT_EQ(SafeFileName("a:b?.", FileNameRules::Posix), "a:b?.");
    EXPECT_EQ(SafeFileName("CON", FileNameRules::Posix), "CON");
}

TEST(WindowsFileName, NumberedNamesStayValid) {
    EXPECT_EQ(NumberedFileName("con_.txt", 2, kWindows), "con_ (2).txt");
    EXPECT_EQ(NumberedFileName("report.docx", 3, kWindows), "report (3).docx");
    EXPECT_EQ(NumberedFileName(std::string(255, 'a'), 12, kWindows), std::string(250, 'a') + " (12)");
}

}  // namespace
}  // namespace brevinor
