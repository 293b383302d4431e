// brevinor-cli scan run as a program on the fixture images: its json, csv and table
// output parsed back, and its exit statuses.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <variant>

#include "common/TextFormat.h"
#include "tests/support/Fixtures.h"

namespace brevinor {
namespace {

struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs brevinor-cli with the arguments (each one shell-quoted).
RunResult RunCli(const std::vector<std::string>& args) {
    const std::string errFile = test::MakeTempDir() + "/stderr.txt";
    std::string command = std::string("'") + BREVINOR_CLI_PATH + "'";
    for (const std::string& a : args) {
        std::string quoted = "'";
        for (const char c : a) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        command += " " + quoted + "'";
    }
    command += " 2>'" + errFile + "'";
    RunResult r;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return r;
    char buf[4096];
    std::size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) r.out.append(buf, n);
    const int raw = pclose(pipe);
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::ifstream err(errFile);
    r.err.assign(std::istreambuf_iterator<char>(err), {});
    std::filesystem::remove_all(std::filesystem::path(errFile).parent_path());
    return r;
}

// A small reader for the output's shape: an array of flat objects of strings and numbers.
using JsonValue = std::variant<std::string, std::uint64_t>;
using JsonObject = std::vector<std::pair<std::string, JsonValue>>;

class JsonReader {
public:
    explicit JsonReader(std::string_view text) : t_(text) {}

    std::vector<JsonObject> Array() {
        std::vector<JsonObject> out;
        Expect('[');
        if (Peek() == ']') {
            ++p_;
        } else {
            for (;;) {
                out.push_back(Object());
                if (Peek() == ',') {
                    ++p_;
                    continue;
                }
                Expect(']');
                break;
            }
        }
        Skip();
        if (p_ != t_.size()) throw std::runtime_error("trailing text");
        return out;
    }

private:
    JsonObject Object() {
        JsonObject o;
        Expect('{');
        for (;;) {
            std::string key = String();
            Expect(':');
            if (Peek() == '"') {
                o.emplace_back(key, String());
            } else {
                std::uint64_t v = 0;
                if (p_ >= t_.size() || t_[p_] < '0' || t_[p_] > '9') throw std::runtime_error("value expected");
                while (p_ < t_.size() && t_[p_] >= '0' && t_[p_] <= '9') v = v * 10 + static_cast<std::uint64_t>(t_[p_++] - '0');
                o.emplace_back(key, v);
            }
            if (Peek() == ',') {
                ++p_;
                continue;
            }
            Expect('}');
            return o;
        }
    }
    std::string String() {
        Expect('"');
        std::string out;
        while (p_ < t_.size() && t_[p_] != '"') {
            const char c = t_[p_++];
            if (static_cast<unsigned char>(c) < 0x20) throw std::runtime_error("raw control character in a string");
            if (c != '\\') {
                out += c;
                continue;
            }
            const char e = t_.at(p_++);
            switch (e) {
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    char32_t cp = static_cast<char32_t>(std::stoul(std::string(t_.substr(p_, 4)), nullptr, 16));
                    p_ += 4;
                    if (cp >= 0xD800 && cp <= 0xDBFF && t_.substr(p_, 2) == "\\u") {
                        const auto low = static_cast<char32_t>(std::stoul(std::string(t_.substr(p_ + 2, 4)), nullptr, 16));
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                        p_ += 6;
                    }
                    AppendUtf8(out, cp);
                    break;
                }
                default: out += e;
            }
        }
        Expect('"');
        return out;
    }
    void Skip() {
        while (p_ < t_.size() && (t_[p_] == ' ' || t_[p_] == '\n' || t_[p_] == '\r' || t_[p_] == '\t')) ++p_;
    }
    char Peek() {
        Skip();
        return p_ < t_.size() ? t_[p_] : '\0';
    }
    void Expect(char c) {
        if (Peek() != c) throw std::runtime_error(std::string("expected ") + c + " at " + std::to_string(p_));
        ++p_;
    }
    std::string_view t_;
    std::size_t p_ = 0;
};

// RFC 4180 records.
std::vector<std::vector<std::string>> ParseCsv(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string field;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            row.push_back(std::move(field));
            field.clear();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            row.push_back(std::move(field));
            field.clear();
            rows.push_back(std::move(row));
            row.clear();
            ++i;
        } else {
            field += c;
        }
    }
    EXPECT_TRUE(field.empty() && row.empty()) << "the last record lacks its CR LF";
    return rows;
}

bool SampleMissing() { return !std::filesystem::exists(test::FixtureImage("sample")); }

TEST(ScanCli, JsonListsEveryDeletedFileWithExactlyTheNineKeys) {
    if (SampleMissing()) FAIL() << test::MissingFixture("sample");
    const RunResult r = RunCli({"scan", test::FixtureImage("sample"), "--format", "json"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::vector<JsonObject> files = JsonReader(r.out).Array();
    ASSERT_EQ(files.size(), 15u);
    std::map<std::string, JsonObject> byName;
    for (const JsonObject& o : files) {
        ASSERT_EQ(o.size(), 9u);
        std::vector<std::string> keys;
        for (const auto& [key, value] : o) keys.push_back(key);
        EXPECT_EQ(keys, (std::vector<std::string>{"record", "location", "name", "size", "created", "modified", "path",
                                                  "condition", "overwritten_percent"}));
        byName[std::get<std::string>(o[2].second)] = o;
    }
    const JsonObject& ete = byName.at("Été 2010.txt");
    EXPECT_EQ(std::get<std::uint64_t>(ete[0].second), 100u);
    EXPECT_EQ(std::get<std::string>(ete[1].second), "$1D000");
    EXPECT_EQ(std::get<std::uint64_t>(ete[3].second), 5000u);
    EXPECT_EQ(std::get<std::string>(ete[4].second), "2024-05-06T07:08:09.0000000Z");
    EXPECT_EQ(std::get<std::string>(ete[5].second), "2010-04-27T02:44:58.0000000Z");
    EXPECT_EQ(std::get<std::string>(ete[6].second), "\\");
    EXPECT_EQ(std::get<std::string>(ete[7].second), "Intact");
    EXPECT_EQ(std::get<std::uint64_t>(ete[8].second), 0u);
    EXPECT_EQ(std::get<std::string>(byName.at("deep.bin")[6].second), "\\OldDir\\Sub");
    EXPECT_EQ(std::get<std::uint64_t>(byName.at("empty.dat")[3].second), 0u);
    EXPECT_TRUE(byName.count("日本語.txt"));
    EXPECT_TRUE(byName.count("\xF0\x9F\x98\x80 smile.txt"));
    EXPECT_TRUE(byName.count("line1\nline2.txt"));
}

TEST(ScanCli, CsvQuotesNamesAndMatchesTheJson) {
    if (SampleMissing()) FAIL() << test::MissingFixture("sample");
    const RunResult csv = RunCli({"scan", test::FixtureImage("sample"), "--format", "csv"});
    ASSERT_EQ(csv.status, 0) << csv.err;
    const auto rows = ParseCsv(csv.out);
    ASSERT_EQ(rows.size(), 16u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"record", "location", "name", "size", "created", "modified", "path",
                                                 "condition", "overwritten_percent"}));
    const std::vector<JsonObject> files =
        JsonReader(RunCli({"scan", test::FixtureImage("sample"), "--format", "json"}).out).Array();
    ASSERT_EQ(files.size(), 15u);
    for (std::size_t i = 0; i < files.size(); ++i) {
        ASSERT_EQ(rows[i + 1].size(), 9u);
        EXPECT_EQ(rows[i + 1][0], std::to_string(std::get<std::uint64_t>(files[i][0].second)));
        EXPECT_EQ(rows[i + 1][1], std::get<std::string>(files[i][1].second));
        EXPECT_EQ(rows[i + 1][2], std::get<std::string>(files[i][2].second));
        EXPECT_EQ(rows[i + 1][3], std::to_string(std::get<std::uint64_t>(files[i][3].second)));
        EXPECT_EQ(rows[i + 1][5], std::get<std::string>(files[i][5].second));
        EXPECT_EQ(rows[i + 1][6], std::get<std::string>(files[i][6].second));
        EXPECT_EQ(rows[i + 1][7], std::get<std::string>(files[i][7].second));
        EXPECT_EQ(rows[i + 1][8], std::to_string(std::get<std::uint64_t>(files[i][8].second)));
    }
    EXPECT_NE(csv.out.find("\"line1\nline2.txt\""), std::string::npos);
}

TEST(ScanCli, TableEscapesControlCharactersInNames) {
    if (SampleMissing()) FAIL() << test::MissingFixture("sample");
    const RunResult r = RunCli({"scan", test::FixtureImage("sample")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("line1\\nline2.txt"), std::string::npos);
    for (const char c : r.out) EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << int(c);
    EXPECT_NE(r.out.find("15 deleted files"), std::string::npos);
}

TEST(ScanCli, SortAndNameFilter) {
    if (SampleMissing()) FAIL() << test::MissingFixture("sample");
    const auto names = [](const std::string& json) {
        std::vector<std::string> out;
        for (const JsonObject& o : JsonReader(json).Array()) out.push_back(std::get<std::string>(o[2].second));
        return out;
    };
    const std::string image = test::FixtureImage("sample");
    EXPECT_EQ(names(RunCli({"scan", image, "--format", "json", "--name", "été"}).out),
              std::vector<std::string>{"Été 2010.txt"});
    EXPECT_EQ(names(RunCli({"scan", image, "--format", "json", "--name", "  "}).out), std::vector<std::string>{});
    // Beyond Latin-1 too, a character matches itself and nothing else.
    for (const auto& [needle, found] : std::vector<std::pair<std::string, std::vector<std::string>>>{
             {"日本", {"日本語.txt"}}, {"😀", {"😀 smile.txt"}}, {"ÉTÉ", {"Été 2010.txt"}}, {"Ω", {}}, {"ΕΛΛΗΝΙΚΑ", {}}}) {
        EXPECT_EQ(names(RunCli({"scan", image, "--format", "json", "--name", needle}).out), found) << needle;
    }
    const std::vector<std::string> byName = names(RunCli({"scan", image, "--format", "json", "--sort", "name"}).out);
    ASSERT_EQ(byName.size(), 15u);
    EXPECT_EQ(byName.front(), "big.bin");
    EXPECT_EQ(byName[1], "deep.bin");
    const auto locations = [](const std::string& json) {
        std::vector<std::string> out;
        for (const JsonObject& o : JsonReader(json).Array()) out.push_back(std::get<std::string>(o[1].second));
        return out;
    };
    const std::vector<std::string> byLocation =
        locations(RunCli({"scan", image, "--format", "json", "--sort", "location"}).out);
    EXPECT_TRUE(std::is_sorted(byLocation.begin(), byLocation.end()));
}

TEST(ScanCli, ExitStatuses) {
    const std::string dir = test::MakeTempDir();
    const RunResult missing = RunCli({"scan", dir + "/no-such-image"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(std::count(missing.err.begin(), missing.err.end(), '\n'), 1) << missing.err;
    EXPECT_EQ(missing.out, "");

    std::ofstream(dir + "/zeros.img", std::ios::binary) << std::string(1 << 16, '\0');
    const RunResult notNtfs = RunCli({"scan", dir + "/zeros.img", "--format", "json"});
    EXPECT_EQ(notNtfs.status, 1);
    EXPECT_EQ(std::count(notNtfs.err.begin(), notNtfs.err.end(), '\n'), 1) << notNtfs.err;
    EXPECT_EQ(notNtfs.out, "");

    EXPECT_EQ(RunCli({"scan", dir + "/zeros.img", "--format", "xml"}).status, 2);
    EXPECT_EQ(RunCli({"scan", dir + "/zeros.img", "--sort", "size"}).status, 2);
    EXPECT_EQ(RunCli({"scan"}).status, 2);
    std::filesystem::remove_all(dir);
}

TEST(ScanCli, AStopAtTheMftRecordIsAnError) {
    if (SampleMissing()) FAIL() << test::MissingFixture("sample");
    // The sample image with the MFT's own record overwritten.
    TDynamicCharArray bytes = test::ReadWholeFile(test::FixtureImage("sample"));
    const std::string dir = test::MakeTempDir();
    const std::uint64_t mft = 4 * 4096;  // the sample's MFT lies at cluster 4
    ASSERT_EQ(std::string(bytes.begin() + mft, bytes.begin() + mft + 4), "FILE");
    bytes[mft] = 'X';
    std::ofstream(dir + "/broken.img", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                               static_cast<std::streamsize>(bytes.size()));
    const RunResult r = RunCli({"scan", dir + "/broken.img", "--format", "csv"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "brevinor-cli: Error : Unable to Fixup the Update Sequence : Invalid Record Data : No FILE Identifier "
              "found\n");
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace brevinor
