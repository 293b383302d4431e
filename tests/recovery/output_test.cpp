// Writing recovered files, safe names for them, and the check that keeps output off the
// volume being recovered.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>

#include "platform/OutputFile.h"
#include "recovery/RecoveredFileWriter.h"
#include "recovery/SafeFileName.h"
#include "tests/support/Fixtures.h"
#include "tests/support/RecordingReporter.h"
#include "tests/support/Reported.h"

namespace brevinor {
namespace {

using test::LoggedLine;

// Copies the characters of s into the byte array that the writer takes and the reader returns.
TDynamicCharArray Text(std::string_view s) { return TDynamicCharArray(s.begin(), s.end()); }

// Writes text to path as a binary stream, replacing any file there; the stream is closed at the
// end of the statement.
void WriteText(const std::string& path, std::string_view text) { std::ofstream(path, std::ios::binary) << text; }

// Lists the entries of dir other than "." and "..", sorted so they compare with a fixed vector.
// The tests use it to show that no temporary file is left beside the output.
std::vector<std::string> Entries(const std::string& dir) {
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    while (const dirent* e = readdir(d)) {
        const std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

TEST(WriteRecoveredFile, WritesTheBytesAndTheTimeAndLogsSuccess) {
    const std::string dir = test::MakeTempDir();
    const std::string path = dir + "/out.bin";
    // The older file is longer than "Hello". Reading back exactly five bytes shows it was
    // replaced, not overwritten in place with its tail left behind.
    WriteText(path, "an older and longer file");
    test::RecordingReporter reporter;
    const std::uint64_t changed = 133500000000000123;  // 2024-01-17 21:20:00.0000123 UTC
    const WriteFileResult result = test::WriteAndReport(path, Text("Hello"), reporter, {true, changed});
    EXPECT_EQ(result.status, WriteStatus::Written);
    EXPECT_EQ(test::ReadWholeFile(path), Text("Hello"));
    EXPECT_EQ(reporter.lines, (std::vector<LoggedLine>{{"Recovered File Written : out.bin (5 Bytes)", LogColour::Blue},
                                                       {"File Recovered", LogColour::Green}}));
    EXPECT_TRUE(reporter.boxes.empty());
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1705526400);
    // The time's last three digits, 123 ticks of 100 ns, come through as 12300 ns, so the part
    // below a second is kept and not rounded away.
    EXPECT_EQ(st.st_mtim.tv_nsec, 12300);
    EXPECT_EQ(Entries(dir), std::vector<std::string>{"out.bin"});  // no temporary file left

    // An empty file is a file too.
    test::RecordingReporter empty;
    // Default options here; the empty write still logs its size, 0 Bytes.
    EXPECT_EQ(test::WriteAndReport(dir + "/empty", {}, empty).status, WriteStatus::Written);
    EXPECT_TRUE(test::ReadWholeFile(dir + "/empty").empty());
    EXPECT_EQ(empty.lines[0].message, "Recovered File Written : empty (0 Bytes)");
}

TEST(WriteRecoveredFile, AFailureIsAnErrorAndNeverASuccess) {
    const std::string dir = test::MakeTempDir();
    // The folder "missing" is never made, so the write fails and the error text ends with the
    // system's message for a path that does not exist.
    const std::string path = dir + "/missing/out.bin";
    test::RecordingReporter reporter;
    const WriteFileResult result = test::WriteAndReport(path, Text("Hello"), reporter);
    EXPECT_EQ(result.status, WriteStatus::Failed);
    const std::string message = "Unable to write the recovered file " + path + " : No such file or directory";
    EXPECT_EQ(reporter.lines, (std::vector<LoggedLine>{{message, LogColour::Red}}));
    // The failure shows the same text in one error box as in the red log line, and no success line
    // is logged.
    EXPECT_EQ(reporter.boxes, (std::vector<test::ShownBox>{{BoxKind::Error, "Error", message}}));

    // A folder in the way: nothing is replaced and no temporary file stays behind.
    ASSERT_EQ(mkdir((dir + "/taken").c_str(), 0755), 0);
    test::RecordingReporter folder;
    EXPECT_EQ(test::WriteAndReport(dir + "/taken", Text("Hello"), folder).status, WriteStatus::Refused);
    EXPECT_EQ(folder.lines, (std::vector<LoggedLine>{{"Unable to write the recovered file " + dir +
                                                          "/taken : it is a folder, not a regular file",
                                                      LogColour::Red}}));
    // The refused write left only the folder itself: nothing replaced it and no temporary file was
    // made beside it.
    EXPECT_EQ(Entries(dir), std::vector<std::string>{"taken"});
}

// Replacing: only a regular file is replaced. Everything else under the name stays as it
// was, a link's target included, and no temporary file is left.
TEST(WriteFileAtomically, ReplacesOnlyARegularFile) {
    const std::string dir = test::MakeTempDir();
    WriteText(dir + "/target.txt", "the link's target");
    struct Case {
        std::string name;
        std::function<int(const std::string&)> make;  // 0, or -1 with errno
        std::string reason;
    };
    // Each case makes one kind of non-regular entry under its own name and gives the reason
    // WhyNotReplaceable must return for it. The same reason must come back as the write's error.
    const std::vector<Case> cases = {
        {"pipe", [](const std::string& p) { return mkfifo(p.c_str(), 0600); },
         "it is a named pipe (FIFO), not a regular file"},
        {"node", [](const std::string& p) { return mknod(p.c_str(), S_IFCHR | 0600, makedev(1, 3)); },
         "it is a device node, not a regular file"},
        {"socket", [](const std::string& p) {
             const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             // bind needs the path and its terminator to fit in sun_path. A longer path is
             // reported like the other makers' failures, as -1 with errno set, here to
             // ENAMETOOLONG.
             if (p.size() >= sizeof address.sun_path) return errno = ENAMETOOLONG, -1;
             std::memcpy(address.sun_path, p.c_str(), p.size() + 1);
             const int bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
             // Closing the descriptor leaves the socket's name in the folder, and that name is the
             // entry the write must refuse.
             close(fd);
             return bound;
         },
         "it is a socket, not a regular file"},
        {"folder", [](const std::string& p) { return mkdir(p.c_str(), 0700); }, "it is a folder, not a regular file"},
        {"link", [&](const std::string& p) { return symlink((dir + "/target.txt").c_str(), p.c_str()); },
         "it is a symbolic link, not a regular file"},
        {"dangling", [&](const std::string& p) { return symlink((dir + "/nowhere").c_str(), p.c_str()); },
         "it is a symbolic link, not a regular file"},
    };
    // Names expected in the folder at the end: the link's target plus each case that was made, so
    // a device node that could not be made is not expected.
    std::vector<std::string> made = {"target.txt"};
    for (const Case& c : cases) {
        const std::string path = dir + "/" + c.name;
        if (c.make(path) != 0) {
            // A device node needs the right to make one; the other kinds never fail here.
            EXPECT_EQ(c.name, "node") << std::strerror(errno);
            continue;
        }
        made.push_back(c.name);
        struct stat before {};
        ASSERT_EQ(lstat(path.c_str(), &before), 0);
        EXPECT_EQ(WhyNotReplaceable(path), c.reason);
        const WriteFileResult result = WriteFileAtomically(path, Text("new"), {true, std::nullopt});
        EXPECT_EQ(result.status, WriteStatus::Refused) << c.name;
        EXPECT_EQ(result.error, c.reason);
        struct stat after {};
        ASSERT_EQ(lstat(path.c_str(), &after), 0);
        // Same inode and mode after the refused write show that the entry itself was left, not
        // removed and made again.
        EXPECT_EQ(after.st_ino, before.st_ino) << c.name;
        EXPECT_EQ(after.st_mode, before.st_mode) << c.name;
    }
    EXPECT_EQ(test::ReadWholeFile(dir + "/target.txt"), Text("the link's target"));
    // Nothing was written through the dangling link, so its target never came into being.
    EXPECT_FALSE(PathExists(dir + "/nowhere"));
    std::sort(made.begin(), made.end());
    EXPECT_EQ(Entries(dir), made);

    // A regular file, even one with other names, is replaced by a new file: the other
    // names keep the old bytes.
    WriteText(dir + "/old.txt", "old");
    ASSERT_EQ(link((dir + "/old.txt").c_str(), (dir + "/other-name.txt").c_str()), 0);
    // An empty reason means the path may be written; both a regular file and a name that does not
    // exist yet give it.
    EXPECT_EQ(WhyNotReplaceable(dir + "/old.txt"), "");
    EXPECT_EQ(WhyNotReplaceable(dir + "/absent.txt"), "");
    EXPECT_EQ(WriteFileAtomically(dir + "/old.txt", Text("new"), {true, std::nullopt}).status, WriteStatus::Written);
    EXPECT_EQ(test::ReadWholeFile(dir + "/old.txt"), Text("new"));
    // The other name still reads "old", so the write made a new file under old.txt instead of
    // writing into the one the two names shared.
    EXPECT_EQ(test::ReadWholeFile(dir + "/other-name.txt"), Text("old"));
}

// A batch writes its files without a flush each and flushes the folder's file system once.
TEST(WriteFileAtomically, ABatchFlushesOnceAtItsEnd) {
    const std::string dir = test::MakeTempDir();
    WriteFileOptions options;
    // Each file's own flush is turned off, but the time is still set on each file, as the stat
    // below shows.
    options.syncEachFile = false;
    options.modificationFileTime = 133500000000000123;
    for (const char* name : {"a", "b"}) {
        EXPECT_EQ(WriteFileAtomically(dir + "/" + name, Text(name), options).status, WriteStatus::Written);
    }
    EXPECT_EQ(Entries(dir), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(test::ReadWholeFile(dir + "/b"), Text("b"));
    struct stat st {};
    ASSERT_EQ(stat((dir + "/a").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1705526400);

    std::string error;
    // The flush succeeds on the folder and fails on an absent path and on a file, with the
    // system's message for each as the error text.
    EXPECT_TRUE(FlushFileSystemOf(dir, error)) << error;
    EXPECT_FALSE(FlushFileSystemOf(dir + "/absent", error));
    EXPECT_EQ(error, std::strerror(ENOENT));
    EXPECT_FALSE(FlushFileSystemOf(dir + "/a", error));  // a file, not a folder
    EXPECT_EQ(error, std::strerror(ENOTDIR));
}

TEST(WriteRecoveredFile, KeepsAnExistingFileUnlessToldToReplaceIt) {
    const std::string dir = test::MakeTempDir();
    const std::string path = dir + "/kept.txt";
    WriteText(path, "original");
    test::RecordingReporter reporter;
    // The first option, false here, keeps the existing file: AlreadyExists is returned, a red line
    // is logged and the original bytes stay.
    EXPECT_EQ(test::WriteAndReport(path, Text("new"), reporter, {false, std::nullopt}).status,
              WriteStatus::AlreadyExists);
    EXPECT_EQ(test::ReadWholeFile(path), Text("original"));
    EXPECT_EQ(reporter.lines.at(0).colour, LogColour::Red);
    EXPECT_EQ(Entries(dir), std::vector<std::string>{"kept.txt"});
    // A dangling link is taken too, and is not written through.
    ASSERT_EQ(symlink((dir + "/elsewhere").c_str(), (dir + "/link").c_str()), 0);
    EXPECT_EQ(WriteFileAtomically(dir + "/link", Text("x"), {false, std::nullopt}).status, WriteStatus::AlreadyExists);
    // Had the write followed the link, its target would exist now.
    EXPECT_FALSE(PathExists(dir + "/elsewhere"));
}

TEST(OutputIsOnVolume, TheImageItselfAndNothingElse) {
    const std::string dir = test::MakeTempDir();
    const std::string image = dir + "/volume.img";
    WriteText(image, "not really NTFS");
    // Both arguments name the same image, so output there is on the volume.
    EXPECT_TRUE(OutputIsOnVolume(image, image));
    // The same image reached through its parent folder and "..": the two paths differ as text but
    // name one file, and the check still says true.
    EXPECT_TRUE(OutputIsOnVolume(dir + "/../" + dir.substr(dir.find_last_of('/') + 1) + "/volume.img", image));
    EXPECT_FALSE(OutputIsOnVolume(dir + "/recovered.bin", image));
    // An image that does not exist matches no output path.
    EXPECT_FALSE(OutputIsOnVolume(dir + "/recovered.bin", dir + "/absent.img"));
}

TEST(SafeFileName, Table) {
    const std::string longStem(300, 'a');
    // 100 two-byte characters, doubled below to 400 bytes. A cut at 251 bytes would split a
    // character, so the stem stops at 250, 125 whole characters, and with ".txt" the name is 254
    // bytes.
    const std::string longUtf8 = [] {
        std::string s;
        for (int i = 0; i < 100; ++i) s += "\xC3\xA9";  // é, two bytes each
        return s;
    }();
    struct Case {
        std::string name;
        std::string safe;
    };
    // A leading dot becomes "_", as do "/", "\\", NUL and control bytes, while UTF-8 is kept.
    // Empty, "." and ".." become UntitledFile.xxx. Long names keep their extension within 255
    // bytes: 251 a's plus ".txt", or "_" plus 250 a's plus ".txt".
    const std::vector<Case> cases = {
        {"report.docx", "report.docx"},
        {"", "UntitledFile.xxx"},
        {".", "UntitledFile.xxx"},
        {"..", "UntitledFile.xxx"},
        {"...", "_.."},
        {"../../etc/passwd", "_._.._etc_passwd"},
        {".profile", "_profile"},
        {".hidden.tar.gz", "_hidden.tar.gz"},
        {"\n.x", "_.x"},
        {"." + longStem + ".txt", "_" + std::string(250, 'a') + ".txt"},
        {"a\\b", "a_b"},
        {std::string("a\0b", 3), "a_b"},
        {"line\r\nbreak\t\x7F", "line__break__"},
        {"caf\xC3\xA9 \xE2\x82\xAC.txt", "caf\xC3\xA9 \xE2\x82\xAC.txt"},
        {longStem + ".txt", std::string(251, 'a') + ".txt"},
        {longUtf8 + longUtf8 + ".txt", (longUtf8 + longUtf8).substr(0, 250) + ".txt"},
    };
    for (const auto& c : cases) EXPECT_EQ(SafeFileName(c.name), c.safe) << c.name;
}

TEST(NumberedFileName, Table) {
    // The number goes before the last extension, as in "archive.tar (3).gz". A name whose only dot
    // leads it, like ".profile", takes the number at its end.
    EXPECT_EQ(NumberedFileName("name.ext", 2), "name (2).ext");
    EXPECT_EQ(NumberedFileName("archive.tar.gz", 3), "archive.tar (3).gz");
    EXPECT_EQ(NumberedFileName("README", 2), "README (2)");
    EXPECT_EQ(NumberedFileName(".profile", 2), ".profile (2)");
    // The stem is cut to keep the result within 255 bytes: 250 a's plus " (12)" is 255, and 247
    // a's plus " (2).txt" is 255.
    EXPECT_EQ(NumberedFileName(std::string(255, 'a'), 12), std::string(250, 'a') + " (12)");
    EXPECT_EQ(NumberedFileName(std::string(251, 'a') + ".txt", 2), std::string(247, 'a') + " (2).txt");
}

}  // namespace
}  // namespace brevinor
