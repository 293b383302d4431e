/*
 * Builds the details dialog's preview of a file. MakePreview reads the file's start through
 * ReadWhatThePreviewNeeds, which either reads plain extents directly or takes the stream that
 * recovery hands out, stopping on request or at a deadline. PreviewOfBytes then chooses a picture,
 * then text, then hex, in that order. MakePreview adds notes for unreadable, undescribed,
 * undecodable or encrypted bytes, and for a read that was cut short. NotePictureSize,
 * CutPictureAtDamage and ShowPictureAsHex change a finished Picture preview in place; Heading and
 * LinesText give it out as text.
 */
#include "app/FilePreview.h"

#include <algorithm>
#include <array>
#include <exception>

#include "app/VisibleText.h"
#include "common/TextFormat.h"
#include "recovery/StreamReader.h"

namespace brevinor::app {

namespace {

// The plain-extent read goes forward one piece of this size at a time, so stop and the deadline
// are checked between pieces.
constexpr std::size_t kReadStepBytes = std::size_t{1} << 20;

bool StartsWith(ByteView bytes, std::initializer_list<std::uint8_t> prefix) {
    // A view shorter than the prefix never matches, so short heads are safe to test.
    return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

std::uint32_t Le32(ByteView bytes, std::size_t at) {
    // The caller must make sure bytes [at, at + 4) exist. SniffPicture checks for 18 bytes before
    // reading offset 14.
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// A byte no text holds: C0 controls other than tab, line feed, form feed, carriage return
// and escape, and DEL.
bool IsControl(std::uint32_t unit) {
    if (unit == 0x7F) return true;
    if (unit >= 0x20) return false;
    // Tab, line feed, form feed, carriage return and escape are allowed, so texts that use them
    // are not rejected as binary.
    return unit != '\t' && unit != '\n' && unit != '\f' && unit != '\r' && unit != 0x1B;
}

// More than one in fifty is too many for a text.
bool TooMany(std::size_t bad, std::size_t total) { return bad * 50 > total; }

// The length of a UTF-8 sequence by its lead byte; 0 for a byte no sequence starts with.
int SequenceLength(std::uint8_t lead) {
    // 0xC0, 0xC1 and leads from 0xF5 up return 0, because they could only start overlong forms or
    // code points past U+10FFFF.
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// Well-formed UTF-8 (no overlong forms, surrogates or code points past U+10FFFF); a
// sequence cut by the end counts when the bytes are only the file's start.
bool IsUtf8(ByteView bytes, bool cutShort) {
    for (std::size_t i = 0; i < bytes.size();) {
        const int length = SequenceLength(bytes[i]);
        if (length == 0) return false;
        // When a sequence runs past the end, only the continuation bytes that are present are
        // checked. Example: with cutShort set, a trailing E2 82 is accepted.
        if (i + static_cast<std::size_t>(length) > bytes.size()) {
            if (!cutShort) return false;
            for (std::size_t k = i + 1; k < bytes.size(); ++k) {
                if ((bytes[k] & 0xC0) != 0x80) return false;
            }
            return true;
        }
        for (int k = 1; k < length; ++k) {
            if ((bytes[i + static_cast<std::size_t>(k)] & 0xC0) != 0x80) return false;
        }
        // E0 followed by less than A0 is an overlong three-byte form. ED followed by A0 or more
        // encodes a surrogate.
        if (length == 3) {
            const std::uint8_t second = bytes[i + 1];
            if ((bytes[i] == 0xE0 && second < 0xA0) || (bytes[i] == 0xED && second >= 0xA0)) return false;
        } else if (length == 4) {
            const std::uint8_t second = bytes[i + 1];
            // F0 followed by less than 90 is overlong. F4 followed by 90 or more goes past
            // U+10FFFF.
            if ((bytes[i] == 0xF0 && second < 0x90) || (bytes[i] == 0xF4 && second >= 0x90)) return false;
        }
        i += static_cast<std::size_t>(length);
    }
    return true;
}

std::uint16_t Unit(ByteView bytes, std::size_t at, bool bigEndian) {
    // Reads two bytes as one 16-bit unit in the byte order given. The caller must make sure both
    // bytes exist.
    return bigEndian ? static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1])
                     : static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD, and one cut by the end of a
// file's start is dropped with an odd last byte. bad counts the controls and unpaired
// surrogates met.
std::string Utf16ToUtf8(ByteView bytes, bool bigEndian, std::size_t* bad = nullptr) {
    std::string out;
    out.reserve(bytes.size());
    // The end is rounded down to an even count, so an odd last byte is ignored.
    const std::size_t end = bytes.size() & ~std::size_t{1};
    std::size_t badCount = 0;
    for (std::size_t i = 0; i < end; i += 2) {
        const std::uint16_t unit = Unit(bytes, i, bigEndian);
        char32_t cp = unit;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            // A high surrogate with no room for its low half stops the loop. That drops it, and
            // bad does not count it.
            if (i + 4 > end) break;  // cut by the end
            const std::uint16_t low = Unit(bytes, i + 2, bigEndian);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra i
                // += 2 steps over the low half.
                cp = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            } else {
                cp = 0xFFFD;
                ++badCount;
            }
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            cp = 0xFFFD;
            ++badCount;
        } else if (IsControl(unit) || unit == 0xFFFE || unit == 0xFFFF) {
            // Controls and the two noncharacters count as bad but are still written out as they
            // are.
            ++badCount;
        }
        AppendUtf8(out, cp);
    }
    if (bad != nullptr) *bad = badCount;
    return out;
}

bool LooksLikeUtf16(ByteView bytes, bool bigEndian) {
    std::size_t bad = 0;
    Utf16ToUtf8(bytes, bigEndian, &bad);
    // bad is set by the call above; the converted text is discarded. Example: 100 units with 2 bad
    // pass, and 3 bad fail.
    return !TooMany(bad, bytes.size() / 2);
}

// Malformed bytes become U+FFFD; a sequence cut by the end is dropped.
std::string CleanUtf8(ByteView bytes) {
    // DecodeUtf8 moves pos forward by one sequence per call. Each sequence is either copied byte
    // for byte or replaced.
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        const int length = SequenceLength(bytes[pos]);
        // Only the lead byte's length is checked here. A cut multi-byte sequence ends the text
        // without a replacement character.
        if (length > 1 && pos + static_cast<std::size_t>(length) > text.size()) break;
        const char32_t cp = DecodeUtf8(text, pos);
        // DecodeUtf8 gives 0xFFFD for malformed bytes. The result counts as malformed only when it
        // did not come from that exact three-byte sequence.
        if (cp == 0xFFFD && !(pos - start == 3 && text.substr(start, 3) == "\xEF\xBF\xBD")) {
            AppendUtf8(out, 0xFFFD);
        } else {
            out.append(text.substr(start, pos - start));
        }
    }
    return out;
}

// A line as shown: tabs to the next multiple of eight columns, cut at
// kTextPreviewLineChars characters, controls as their pictures.
std::string ShownLine(std::string_view line) {
    // column counts code points, not display width. Example: a tab at column 3 adds five spaces,
    // and a tab at column 8 adds eight.
    std::string expanded;
    std::size_t column = 0;
    bool cut = false;
    for (std::size_t pos = 0; pos < line.size();) {
        // The limit is checked before each character, so a line exactly kTextPreviewLineChars long
        // is not marked as cut.
        if (column >= kTextPreviewLineChars) {
            cut = true;
            break;
        }
        if (line[pos] == '\t') {
            do {
                expanded += ' ';
                ++column;
            } while (column % 8 != 0);
            ++pos;
            continue;
        }
        const std::size_t start = pos;
        DecodeUtf8(line, pos);
        expanded.append(line.substr(start, pos - start));
        ++column;
    }
    // VisibleText runs after tab expansion, so tabs are already spaces and only other controls are
    // changed.
    std::string shown = VisibleText(expanded);
    // The cut marker is added after VisibleText, so it is not itself changed.
    if (cut) shown += "\xE2\x80\xA6";
    return shown;
}

std::string BytesText(std::uint64_t count) { return std::to_string(count) + " Bytes"; }

// The bytes of ranges that lie in [0, end).
std::uint64_t BytesBefore(const std::vector<ByteRange>& ranges, std::uint64_t end) {
    // Example: a range at offset 100 of length 50 and an end of 120 count 20 bytes. A range at or
    // past the end counts 0.
    std::uint64_t total = 0;
    for (const ByteRange& range : ranges) {
        if (range.offset >= end) continue;
        total += std::min(range.length, end - range.offset);
    }
    return total;
}

FilePreview Message(std::string caption) {
    // Every other field keeps FilePreview's defaults, so a message preview has only a caption.
    FilePreview preview;
    preview.caption = std::move(caption);
    return preview;
}

// stopped and timedOut are kept apart: a stopped read is thrown away, while a timed-out one is
// shown with a note.
struct ReadOutcome {
    TDynamicCharArray bytes;
    StreamLosses losses;
    bool stopped = false;
    bool timedOut = false;
};

// Reads the file's start, and the rest of a picture up to the cap, checking between the
// pieces whether to stop.
ReadOutcome ReadWhatThePreviewNeeds(const PreviewSource& source, std::stop_token stop,
                                    std::chrono::milliseconds timeLimit) {
    const StreamPlan& plan = source.stream;
    VolumeReader& volume = *source.volume;
    const auto deadline = std::chrono::steady_clock::now() + timeLimit;
    ReadOutcome out;
    // At first only the head is wanted; decide may later raise this for a picture.
    std::uint64_t wanted = std::min<std::uint64_t>(plan.size, kPreviewHeadBytes);
    bool decided = false;
    // After the head: a picture wants the rest of its bytes (up to the cap), others nothing more.
    const auto decide = [&] {
        // Runs once, only after the head is complete. Example: a PNG of 5 MB raises wanted from
        // the head size to min(5 MB, kPreviewReadCap).
        if (decided || out.bytes.size() < wanted) return;
        decided = true;
        if (SniffPicture(out.bytes) != PictureFormat::None) wanted = std::min(plan.size, kPreviewReadCap);
    };
    const auto goOn = [&] {
        // A stop request is checked before the deadline, so a stopped read is never reported as
        // timed out.
        if (stop.stop_requested()) {
            out.stopped = true;
            return false;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            out.timedOut = true;
            return false;
        }
        return true;
    };

    if (!plan.resident && plan.compressionUnitBytes == 0 && !plan.wof) {
        // Plain extents: read exactly the pieces wanted.
        while (out.bytes.size() < wanted) {
            const std::size_t at = out.bytes.size();
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(wanted - at, kReadStepBytes));
            // The buffer grows before the read so the subspan exists. Bytes that cannot be read
            // are recorded in out.losses and stay in the buffer.
            out.bytes.resize(at + n);
            ReadStreamRange(volume, plan, at, MutableByteView(out.bytes).subspan(at, n), source.sectorSize,
                            out.losses);
            decide();
            // goOn runs only when more is still wanted, so a read that finished right at the
            // deadline is not marked timed out.
            if (out.bytes.size() < wanted && !goOn()) break;
        }
        return out;
    }
    // Resident, compressed or overlay-compressed: the stream as recovery hands it out, until
    // the preview has what it wants.
    StreamData(volume, plan, source.sectorSize, [&](ByteView piece) {
        if (!decided) {
            // Told by the first bytes before the piece is cut to the head.
            TDynamicCharArray head(out.bytes);
            head.insert(head.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(piece.size(), 64)));
            if (head.size() >= 64 || head.size() >= plan.size) {
                decided = true;
                if (SniffPicture(head) != PictureFormat::None) wanted = std::min(plan.size, kPreviewReadCap);
            }
        }
        // The piece is trimmed to what is still wanted, so the buffer never grows past wanted.
        const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), wanted - out.bytes.size()));
        out.bytes.insert(out.bytes.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(take));
        return out.bytes.size() < wanted && goOn();
    }, out.losses);
    return out;
}

// Indexed by byte - 0x80 for bytes 0x80 to 0x9F only. Windows1252ToUtf8 maps the other bytes
// directly.
const std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

}  // namespace

std::string_view PictureFormatName(PictureFormat format) {
    switch (format) {
        case PictureFormat::Jpeg: return "JPEG";
        case PictureFormat::Png: return "PNG";
        case PictureFormat::Gif: return "GIF";
        case PictureFormat::Bmp: return "BMP";
        case PictureFormat::Tiff: return "TIFF";
        case PictureFormat::WebP: return "WebP";
        case PictureFormat::None: break;
    }
    // PictureFormat::None gives an empty name.
    return "";
}

PictureFormat SniffPicture(ByteView head) {
    // Each check needs only the bytes it compares, so the order decides nothing between formats
    // that could overlap.
    if (StartsWith(head, {0xFF, 0xD8, 0xFF})) return PictureFormat::Jpeg;
    if (StartsWith(head, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})) return PictureFormat::Png;
    if (StartsWith(head, {'G', 'I', 'F', '8', '7', 'a'}) || StartsWith(head, {'G', 'I', 'F', '8', '9', 'a'})) {
        return PictureFormat::Gif;
    }
    // "BM" alone starts many texts: the size of the header that follows must be one of the
    // bitmap headers' sizes.
    if (StartsWith(head, {'B', 'M'}) && head.size() >= 18) {
        // The little-endian value at offset 14 is compared with the known header sizes; any other
        // value rejects the file.
        const std::uint32_t header = Le32(head, 14);
        for (std::uint32_t known : {12u, 40u, 52u, 56u, 64u, 108u, 124u}) {
            if (header == known) return PictureFormat::Bmp;
        }
    }
    // The two byte orders share the value 42, stored little-endian after "II" and big-endian after
    // "MM".
    if (StartsWith(head, {'I', 'I', 42, 0}) || StartsWith(head, {'M', 'M', 0, 42})) return PictureFormat::Tiff;
    // The form type in bytes 8 to 11 tells a WebP apart from other files that use the same
    // container.
    if (StartsWith(head, {'R', 'I', 'F', 'F'}) && head.size() >= 12 && head[8] == 'W' && head[9] == 'E' &&
        head[10] == 'B' && head[11] == 'P') {
        return PictureFormat::WebP;
    }
    return PictureFormat::None;
}

std::string_view TextEncodingName(TextEncoding encoding) {
    switch (encoding) {
        case TextEncoding::Utf8: return "UTF-8";
        case TextEncoding::Utf16Le: return "UTF-16 LE";
        case TextEncoding::Utf16Be: return "UTF-16 BE";
        case TextEncoding::CodePage: break;
    }
    // CodePage falls through to the wording shown for the system code page.
    return "the system code page";
}

std::string Windows1252ToUtf8(ByteView bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::uint8_t byte : bytes) {
        // Bytes 0x80 to 0x9F go through the table. Every other byte becomes the code point of the
        // same value.
        AppendUtf8(out, byte >= 0x80 && byte < 0xA0 ? kWindows1252High[byte - 0x80] : char32_t{byte});
    }
    return out;
}

std::optional<TextEncoding> DetectText(ByteView bytes, bool cutShort) {
    if (bytes.empty()) return std::nullopt;
    // A byte-order mark with bad content gives nullopt. It does not fall back to 8-bit text.
    if (StartsWith(bytes, {0xFF, 0xFE})) {
        if (LooksLikeUtf16(bytes.subspan(2), false)) return TextEncoding::Utf16Le;
        return std::nullopt;
    }
    if (StartsWith(bytes, {0xFE, 0xFF})) {
        if (LooksLikeUtf16(bytes.subspan(2), true)) return TextEncoding::Utf16Be;
        return std::nullopt;
    }
    // UTF-16 without a mark: Latin letters leave every other byte zero.
    const std::size_t pairs = bytes.size() / 2;
    // At least two units (four bytes) are needed before the zero-byte pattern is trusted.
    if (pairs >= 2) {
        std::size_t zeroEven = 0, zeroOdd = 0;
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
            zeroEven += bytes[i] == 0;
            zeroOdd += bytes[i + 1] == 0;
        }
        // At least 30% of odd bytes must be zero, at most 5% of even bytes zero, and the units
        // must pass LooksLikeUtf16. Example: 48 00 69 00 has zeroOdd 2 of 2 and zeroEven 0, so it
        // is UTF-16 LE.
        if (zeroOdd * 10 >= pairs * 3 && zeroEven * 20 <= pairs && LooksLikeUtf16(bytes, false)) {
            return TextEncoding::Utf16Le;
        }
        if (zeroEven * 10 >= pairs * 3 && zeroOdd * 20 <= pairs && LooksLikeUtf16(bytes, true)) {
            return TextEncoding::Utf16Be;
        }
    }
    std::size_t controls = 0;
    for (std::uint8_t byte : bytes) {
        // Once UTF-16 is ruled out, a single zero byte marks the data as binary.
        if (byte == 0) return std::nullopt;
        controls += IsControl(byte);
    }
    if (TooMany(controls, bytes.size())) return std::nullopt;
    if (IsUtf8(bytes, cutShort)) return TextEncoding::Utf8;
    // Well-formed UTF-8 wins. Other 8-bit text with few controls is left to the code page.
    return TextEncoding::CodePage;
}

std::vector<std::string> TextLines(ByteView bytes, TextEncoding encoding, std::size_t maxLines,
                                   const CodePageDecoder& codePage) {
    std::string text;
    switch (encoding) {
        case TextEncoding::Utf8:
            // A leading byte-order mark is dropped so it does not show as a character.
            text = CleanUtf8(StartsWith(bytes, {0xEF, 0xBB, 0xBF}) ? bytes.subspan(3) : bytes);
            break;
        case TextEncoding::Utf16Le:
            text = Utf16ToUtf8(StartsWith(bytes, {0xFF, 0xFE}) ? bytes.subspan(2) : bytes, false);
            break;
        case TextEncoding::Utf16Be:
            text = Utf16ToUtf8(StartsWith(bytes, {0xFE, 0xFF}) ? bytes.subspan(2) : bytes, true);
            break;
        case TextEncoding::CodePage:
            // A given decoder is used first; without one, Windows1252ToUtf8 decodes the bytes.
            text = codePage ? codePage(bytes) : Windows1252ToUtf8(bytes);
            break;
    }
    std::vector<std::string> lines;
    std::size_t start = 0;
    // A trailing line break adds no empty last line, but breaks in a row do. Example: "a\n\nb"
    // gives "a", "", "b".
    while (start < text.size() && lines.size() < maxLines) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(ShownLine(std::string_view(text).substr(start, end - start)));
        // CR LF, LF and a lone CR each end a line.
        if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
        start = end + 1;
    }
    return lines;
}

std::vector<std::string> HexLines(ByteView bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    // Only the first kHexPreviewBytes are shown, whatever the buffer holds.
    const ByteView shown = bytes.first(std::min(bytes.size(), kHexPreviewBytes));
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < shown.size(); at += kHexBytesPerLine) {
        const ByteView row = shown.subspan(at, std::min(kHexBytesPerLine, shown.size() - at));
        // Each line starts with the 8-digit offset of its row.
        std::string line = FormatHex(at, 8) + "  ";
        std::string printable;
        for (std::size_t i = 0; i < kHexBytesPerLine; ++i) {
            // An extra space at the middle of the row splits its bytes into two groups.
            if (i == kHexBytesPerLine / 2) line += ' ';
            if (i < row.size()) {
                line += kDigits[row[i] >> 4];
                line += kDigits[row[i] & 0x0F];
                line += ' ';
                // Only ASCII 0x20 to 0x7E is shown as itself; any other byte is a dot.
                printable += row[i] >= 0x20 && row[i] < 0x7F ? static_cast<char>(row[i]) : '.';
            } else {
                // A short last row is padded so its printable column lines up with the rows above.
                line += "   ";
            }
        }
        lines.push_back(line + " |" + printable + "|");
    }
    return lines;
}

std::string FilePreview::LinesText() const {
    std::string text;
    for (const std::string& line : lines) {
        // Lines are joined with "\n" and no trailing break; no lines give an empty text.
        if (!text.empty()) text += '\n';
        text += line;
    }
    return text;
}

std::string FilePreview::Heading() const {
    std::string text = caption;
    // The caption comes first, then each note on a line of its own, in the order the notes were
    // added.
    for (const std::string& note : notes) text += "\n" + note;
    return text;
}

// Picture sniffing sees all bytes read, but text detection and text lines use only the head. For a
// picture, the bytes are moved into the preview.
FilePreview PreviewOfBytes(TDynamicCharArray bytes, std::uint64_t fileSize, const CodePageDecoder& codePage) {
    if (bytes.empty()) return Message("Preview: nothing to show, the file is empty");
    FilePreview preview;
    preview.bytesRead = bytes.size();
    if (const PictureFormat picture = SniffPicture(bytes); picture != PictureFormat::None) {
        preview.kind = PreviewKind::Picture;
        preview.picture = picture;
        preview.caption = "Preview: " + std::string(PictureFormatName(picture)) + " picture";
        preview.bytes = std::move(bytes);
        return preview;
    }
    const ByteView head = ByteView(bytes).first(std::min(bytes.size(), kPreviewHeadBytes));
    // The head counts as cut short whenever it holds less than the file, so a sequence split by
    // the end is still text.
    const bool cutShort = head.size() < fileSize;
    if (const auto encoding = DetectText(head, cutShort)) {
        preview.kind = PreviewKind::Text;
        preview.caption = "Preview: text (" + std::string(TextEncodingName(*encoding)) + ")";
        preview.lines = TextLines(head, *encoding, kTextPreviewLines, codePage);
        // The caption says "the first lines" when the head was cut or the line limit was reached.
        if (cutShort || preview.lines.size() == kTextPreviewLines) preview.caption += ", the first lines";
        return preview;
    }
    preview.kind = PreviewKind::Hex;
    preview.lines = HexLines(bytes);
    // "all" is used only when the whole file was read and fits in the hex view. Otherwise the
    // count shown is what the view holds.
    preview.caption = fileSize <= kHexPreviewBytes && bytes.size() >= fileSize
                          ? "Preview: all " + BytesText(fileSize) + " in hex"
                          : "Preview: the first " + BytesText(std::min(bytes.size(), kHexPreviewBytes)) + " in hex";
    return preview;
}

void NotePictureSize(FilePreview& preview, int width, int height) {
    // Appends the size to the caption. Example: "Preview: PNG picture, 640 x 480".
    preview.caption += ", " + std::to_string(width) + " x " + std::to_string(height);
}

bool CutPictureAtDamage(FilePreview& preview) {
    // Only JPEG is checked; every other format returns false unchanged.
    if (preview.picture != PictureFormat::Jpeg) return false;
    const ByteView bytes(preview.bytes);
    // The markers before the first scan are segments with their lengths; from the scan on,
    // only the markers a picture's data holds between and inside its scans may follow 0xFF.
    std::size_t at = 2;
    while (at + 4 <= bytes.size() && bytes[at] == 0xFF) {
        const std::uint8_t marker = bytes[at + 1];
        // The big-endian length includes its own two bytes, so the next marker is at at + 2 +
        // length.
        const std::size_t length = static_cast<std::size_t>(bytes[at + 2]) << 8 | bytes[at + 3];
        at += 2 + length;
        // The walk stops after the start-of-scan segment; from there on, the scan loop looks at
        // each 0xFF.
        if (marker == 0xDA) break;
    }
    for (; at + 1 < bytes.size(); ++at) {
        if (bytes[at] != 0xFF) continue;
        const std::uint8_t next = bytes[at + 1];
        // Reaching the end marker first means nothing needs cutting.
        if (next == 0xD9) return false;  // the picture's end, nothing in the way
        const bool inData = next == 0x00 || next == 0xFF || (next >= 0xD0 && next <= 0xD7);
        const bool between = next == 0xC4 || next == 0xDA || next == 0xDB || next == 0xDD || next == 0xFE ||
                             (next >= 0xE0 && next <= 0xEF);
        if (inData || between) continue;
        // The data is cut just before the bad marker and closed with an end marker, so a decoder
        // sees a finished picture. Example: a bad marker at 5000 leaves 5002 bytes.
        preview.bytes.resize(at);
        preview.bytes.push_back(0xFF);
        preview.bytes.push_back(0xD9);
        preview.notes.push_back("Preview: the picture's data is damaged from byte " + std::to_string(at) +
                                " on; only the part before it is shown");
        return true;
    }
    return false;
}

void ShowPictureAsHex(FilePreview& preview, std::string_view reason) {
    const std::string name(PictureFormatName(preview.picture));
    // The bytes and the picture field are kept; only the kind, lines and caption change.
    preview.kind = PreviewKind::Hex;
    preview.lines = HexLines(preview.bytes);
    const std::size_t shown = std::min(preview.bytes.size(), kHexPreviewBytes);
    preview.caption = "Preview: the " + name + " picture could not be shown (" + std::string(reason) +
                      "); its first " + BytesText(shown) + " in hex";
}

FilePreview MakePreview(const PreviewSource& source, std::stop_token stop, std::chrono::milliseconds timeLimit,
                        const CodePageDecoder& codePage) {
    // No volume or a metadata-only row gets its message before anything is read.
    if (source.metadataOnly || !source.volume) {
        return Message("Preview: nothing to show, the file has no data on the volume (metadata only)");
    }
    const StreamPlan& plan = source.stream;
    if (plan.size == 0) return Message("Preview: nothing to show, the file is empty");

    ReadOutcome read;
    // Errors thrown while reading become the preview's message instead of leaving this function.
    try {
        read = ReadWhatThePreviewNeeds(source, stop, timeLimit);
    } catch (const std::exception& error) {
        return Message(std::string("Preview: the file's clusters could not be read: ") + error.what());
    }
    if (read.stopped) {
        // A stopped read gives a preview with only the stopped flag set, with no caption or notes.
        FilePreview stopped;
        stopped.stopped = true;
        return stopped;
    }
    const std::uint64_t end = read.bytes.size();
    const std::uint64_t unreadable = BytesBefore(read.losses.unreadable, end);
    // end != 0 keeps an empty read out of this branch. When every byte read is unreadable, no
    // preview is built.
    if (end != 0 && unreadable >= end) {
        return Message("Preview: the file's clusters could not be read: the drive gave none of its first " +
                       BytesText(end));
    }

    // plan.size is passed so that PreviewOfBytes can tell a cut head from the whole file.
    FilePreview preview = PreviewOfBytes(std::move(read.bytes), plan.size, codePage);
    if (unreadable != 0) {
        preview.notes.push_back("Preview: " + BytesText(unreadable) +
                                " of the part shown could not be read from the drive; they show as zeros");
    }
    if (const std::uint64_t undescribed = BytesBefore(plan.undescribed, end); undescribed != 0) {
        preview.notes.push_back("Preview: " + BytesText(undescribed) +
                                " of the part shown are described by no data run; they show as zeros");
    }
    if (const std::uint64_t undecodable = BytesBefore(read.losses.undecodable, end); undecodable != 0) {
        preview.notes.push_back("Preview: " + BytesText(undecodable) + " of the part shown could not be decompressed (" +
                                read.losses.firstDecodeError + "); they show as zeros");
    }
    if (plan.encrypted) preview.notes.push_back("Preview: the file is encrypted; these are the bytes of its encrypted form");
    // A timeout note takes the place of the partial-picture note, since both would name the same
    // byte count.
    if (read.timedOut) {
        preview.notes.push_back("Preview: reading took too long and was stopped after " + BytesText(end));
    } else if (preview.kind == PreviewKind::Picture && end < plan.size) {
        preview.notes.push_back("Preview: only the picture's first " + BytesText(end) + " were read");
    }
    return preview;
}

}  // namespace brevinor::app
