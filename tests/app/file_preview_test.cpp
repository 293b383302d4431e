// The details dialog's preview: what a file's first bytes make it (picture, text in its
// encoding, hex), how little is read for it, and what it says when it cannot show the file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/FilePreview.h"
#include "tests/support/FaultyVolume.h"

namespace brevinor::app {
namespace {

using namespace std::string_view_literals;

// Copies every char, so a string_view literal keeps its embedded zero bytes.
TDynamicCharArray Bytes(std::string_view text) { return TDynamicCharArray(text.begin(), text.end()); }

// Writes each unit as two bytes, the high byte first only when bigEndian is set. The mark U+FEFF
// becomes FF FE little-endian or FE FF big-endian.
TDynamicCharArray Utf16(std::u16string_view text, bool bigEndian, bool mark) {
    TDynamicCharArray out;
    const auto put = [&](char16_t unit) {
        const auto high = static_cast<std::uint8_t>(unit >> 8), low = static_cast<std::uint8_t>(unit & 0xFF);
        out.push_back(bigEndian ? high : low);
        out.push_back(bigEndian ? low : high);
    };
    if (mark) put(0xFEFF);
    for (char16_t unit : text) put(unit);
    return out;
}

// A file whose data is one run at the start of a volume that holds only it.
struct FileOnVolume {
    // Records every read the preview makes, which BytesAskedFor adds up.
    std::shared_ptr<test::FaultyVolume> volume;
    PreviewSource source;

    // The volume is padded to whole 512-byte sectors while the stream keeps the true size. For 17
    // Bytes the volume holds 512 and the stream's size is 17, with one extent of 512. An empty
    // file gets no extent.
    explicit FileOnVolume(TDynamicCharArray bytes, std::vector<ByteRange> bad = {}) {
        const std::uint64_t size = bytes.size();
        bytes.resize((bytes.size() + 511) / 512 * 512);
        volume = std::make_shared<test::FaultyVolume>(std::move(bytes), std::move(bad));
        source.volume = volume;
        source.stream.size = source.stream.initializedSize = size;
        if (size != 0) source.stream.extents.push_back({0, 0, (size + 511) / 512 * 512, false});
    }
    // Sums every read the volume received, so a test can bound how much the preview asked for,
    // whatever it finally showed.
    std::uint64_t BytesAskedFor() const {
        std::uint64_t total = 0;
        for (const ByteRange& read : volume->Reads()) total += read.length;
        return total;
    }
};

// No stop token and the default time limit.
FilePreview Preview(const TDynamicCharArray& bytes) { return MakePreview(FileOnVolume(bytes).source, {}); }

TEST(FilePreviewTest, ContentDecidesWhatIsShown) {
    // 54 bytes with 40 at offset 14: the "BM" mark followed by an info header size. The text case
    // below starting with "BMW" shows that the mark alone does not make a picture.
    TDynamicCharArray bitmap = Bytes("BM");
    bitmap.resize(54);
    bitmap[14] = 40;  // BITMAPINFOHEADER
    TDynamicCharArray webp = Bytes("RIFF\x10\0\0\0WEBPVP8 "sv);
    struct Case {
        const char* what;
        TDynamicCharArray bytes;
        PreviewKind kind;
        std::string caption;
        std::vector<std::string> firstLines;
    };
    const std::vector<Case> cases = {
        {"JPEG", {0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10, 'J', 'F', 'I', 'F'}, PreviewKind::Picture, "Preview: JPEG picture", {}},
        {"PNG", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 0x0D}, PreviewKind::Picture, "Preview: PNG picture", {}},
        {"GIF", Bytes("GIF89a\x01\0\x01\0"sv), PreviewKind::Picture, "Preview: GIF picture", {}},
        {"BMP", bitmap, PreviewKind::Picture, "Preview: BMP picture", {}},
        {"WebP", webp, PreviewKind::Picture, "Preview: WebP picture", {}},
        {"a text starting BM is no bitmap", Bytes("BMW and Audi\nare cars"), PreviewKind::Text, "Preview: text (UTF-8)",
         {"BMW and Audi", "are cars"}},
        {"a .jpg that is text", Bytes("just text"), PreviewKind::Text, "Preview: text (UTF-8)", {"just text"}},
        {"UTF-8", Bytes("h\xC3\xA9llo\r\n\tw\xC3\xB6rld\rend"), PreviewKind::Text, "Preview: text (UTF-8)",
         {"h\xC3\xA9llo", "        w\xC3\xB6rld", "end"}},
        {"UTF-8 with its mark", Bytes("\xEF\xBB\xBFmarked"), PreviewKind::Text, "Preview: text (UTF-8)", {"marked"}},
        {"UTF-16 LE with its mark", Utf16(u"Gr\u00FC\u00DFe\r\n\u03A9mega", false, true), PreviewKind::Text,
         "Preview: text (UTF-16 LE)", {"Gr\xC3\xBC\xC3\x9F" "e", "\xCE\xA9mega"}},
        {"UTF-16 LE without", Utf16(u"plain notes\nline two", false, false), PreviewKind::Text,
         "Preview: text (UTF-16 LE)", {"plain notes", "line two"}},
        {"UTF-16 BE with its mark", Utf16(u"big end", true, true), PreviewKind::Text, "Preview: text (UTF-16 BE)",
         {"big end"}},
        {"UTF-16 BE without", Utf16(u"big end too", true, false), PreviewKind::Text, "Preview: text (UTF-16 BE)",
         {"big end too"}},
        {"the system code page", Bytes("caf\xE9 \x80 5"), PreviewKind::Text, "Preview: text (the system code page)",
         {"caf\xC3\xA9 \xE2\x82\xAC 5"}},
        {"binary", {0x4D, 0x5A, 0x90, 0x00, 0x03, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0xB8},
         PreviewKind::Hex, "Preview: all 17 Bytes in hex",
         {"00000000  4D 5A 90 00 03 00 00 00  04 00 00 00 FF FF 00 00  |MZ..............|",
          "00000010  B8                                                |.|"}},
        {"empty", {}, PreviewKind::Message, "Preview: nothing to show, the file is empty", {}},
    };
    // SCOPED_TRACE names the failing case in any failure from this pass.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const FilePreview preview = Preview(c.bytes);
        EXPECT_EQ(preview.kind, c.kind);
        EXPECT_EQ(preview.caption, c.caption);
        EXPECT_TRUE(preview.notes.empty());
        // Only the listed first lines are compared. A case with none, such as a picture or an
        // empty file, checks just kind and caption.
        ASSERT_GE(preview.lines.size(), c.firstLines.size());
        for (std::size_t i = 0; i < c.firstLines.size(); ++i) EXPECT_EQ(preview.lines[i], c.firstLines[i]);
        if (c.kind == PreviewKind::Picture) {
            // A picture's bytes are handed on exactly as read.
            EXPECT_EQ(preview.bytes, c.bytes);
        }
    }
}

TEST(FilePreviewTest, ReadsOnlyWhatThePreviewNeeds) {
    // A text file of 20 MiB: its first 64 KiB are enough for its first lines.
    TDynamicCharArray text(20u << 20, 'a');
    // A newline at every 81st byte makes lines of 80 'a'.
    for (std::size_t i = 80; i < text.size(); i += 81) text[i] = '\n';
    FileOnVolume textFile(text);
    const FilePreview lines = MakePreview(textFile.source, {});
    EXPECT_EQ(lines.kind, PreviewKind::Text);
    EXPECT_EQ(lines.caption, "Preview: text (UTF-8), the first lines");
    EXPECT_EQ(lines.lines.size(), kTextPreviewLines);
    // The text preview never asks for more than its head, though the file is 320 times larger.
    EXPECT_LE(textFile.BytesAskedFor(), kPreviewHeadBytes);

    // A picture of 20 MiB: read up to the cap, and said so.
    TDynamicCharArray photo(20u << 20, 0x55);
    photo[0] = 0xFF, photo[1] = 0xD8, photo[2] = 0xFF;
    FileOnVolume photoFile(photo);
    const FilePreview picture = MakePreview(photoFile.source, {});
    EXPECT_EQ(picture.kind, PreviewKind::Picture);
    // The note shows the cap as 16777216 Bytes, which is 16 MiB, well short of the 20 MiB file.
    EXPECT_EQ(picture.bytes.size(), kPreviewReadCap);
    EXPECT_EQ(photoFile.BytesAskedFor(), kPreviewReadCap);
    EXPECT_EQ(picture.notes, std::vector<std::string>{"Preview: only the picture's first 16777216 Bytes were read"});

    // Out of time: what was read is shown, and the note says the read was cut.
    FileOnVolume slowFile(photo);
    // A zero time limit: the head of 65536 Bytes is read, and the read stops there.
    const FilePreview cut = MakePreview(slowFile.source, {}, std::chrono::milliseconds(0));
    EXPECT_EQ(cut.kind, PreviewKind::Picture);
    EXPECT_EQ(cut.bytes.size(), kPreviewHeadBytes);
    EXPECT_EQ(cut.notes, std::vector<std::string>{"Preview: reading took too long and was stopped after 65536 Bytes"});

    // The dialog closed: nothing more is read, nothing is shown.
    std::stop_source stop;
    // The stop is requested before the call, so the preview comes back stopped, having read at
    // most the head.
    stop.request_stop();
    FileOnVolume closedFile(photo);
    EXPECT_TRUE(MakePreview(closedFile.source, stop.get_token()).stopped);
    EXPECT_LE(closedFile.BytesAskedFor(), kPreviewHeadBytes);

    // A row with no data on the volume reads nothing.
    FileOnVolume indexRow(Bytes("whatever"));
    // metadataOnly alone stops every read, although the stream still has an extent over
    // "whatever".
    indexRow.source.metadataOnly = true;
    const FilePreview metadata = MakePreview(indexRow.source, {});
    EXPECT_EQ(metadata.kind, PreviewKind::Message);
    EXPECT_EQ(metadata.caption, "Preview: nothing to show, the file has no data on the volume (metadata only)");
    EXPECT_TRUE(indexRow.volume->Reads().empty());
}

TEST(FilePreviewTest, UnreadableClustersAreSaid) {
    TDynamicCharArray text(8192, 'x');
    // Every byte of the 8192 fails, so no text or hex is shown, only a message.
    FileOnVolume lost(text, {{0, 8192}});
    const FilePreview none = MakePreview(lost.source, {});
    EXPECT_EQ(none.kind, PreviewKind::Message);
    EXPECT_EQ(none.caption, "Preview: the file's clusters could not be read: the drive gave none of its first 8192 Bytes");

    // Part of it: shown, the lost part as zeros, and said.
    FileOnVolume partly(text, {{4096, 512}});
    const FilePreview some = MakePreview(partly.source, {});
    EXPECT_EQ(some.kind, PreviewKind::Hex);  // the zeros make it binary
    EXPECT_EQ(some.notes, std::vector<std::string>{
                              "Preview: 512 Bytes of the part shown could not be read from the drive; they show as zeros"});
}

TEST(FilePreviewTest, ResidentDataAndUndecodablePictures) {
    // A small file's data in its record goes through the same stream reader.
    PreviewSource resident;
    // The volume is empty: the picture's bytes can come only from residentValue.
    resident.volume = std::make_shared<MemoryVolume>(TDynamicCharArray{});
    resident.stream.resident = true;
    // "GIF87a-truncated" is 16 bytes. Its "GIF87a" mark makes it a picture even though the data
    // stops there.
    resident.stream.residentValue = Bytes("GIF87a-truncated");
    resident.stream.size = resident.stream.initializedSize = resident.stream.residentValue.size();
    FilePreview preview = MakePreview(resident, {});
    ASSERT_EQ(preview.kind, PreviewKind::Picture);
    ASSERT_EQ(preview.bytes, resident.stream.residentValue);

    // The toolkit could not decode it: its bytes in hex, and why.
    ShowPictureAsHex(preview, "unexpected end of data");
    EXPECT_EQ(preview.kind, PreviewKind::Hex);
    EXPECT_EQ(preview.caption,
              "Preview: the GIF picture could not be shown (unexpected end of data); its first 16 Bytes in hex");
    EXPECT_EQ(preview.lines.front().substr(0, 10), "00000000  ");
}

}  // namespace
}  // namespace brevinor::app
