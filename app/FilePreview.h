// A look at a file before it is recovered, the same for both windows: its bytes as a
// recovery would write them now, read through the recovery's stream reader, and what to
// show of them. A picture (told by its first bytes, not by its name) is handed to the
// toolkit to decode; a text becomes its first lines in UTF-8; anything else the hex view
// of its first 4 KiB. A file whose clusters other files have taken since shows what is
// there now: that is what a recovery would write.
//
// Only what the preview needs is read: the first 64 KiB, and for a picture the rest of it
// up to 16 MiB. The read stops when asked to (the dialog closed) or when it takes longer
// than its time limit, and runs on the window's worker, never on its thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "common/Bytes.h"
#include "platform/Volume.h"
#include "recovery/StreamPlan.h"

namespace brevinor::app {

inline constexpr std::uint64_t kPreviewReadCap = std::uint64_t{16} << 20;  // a picture's bytes at most
inline constexpr std::size_t kPreviewHeadBytes = std::size_t{64} << 10;   // what a text or hex view needs
inline constexpr std::size_t kHexPreviewBytes = 4096;
inline constexpr std::size_t kHexBytesPerLine = 16;
inline constexpr std::size_t kTextPreviewLines = 200;
inline constexpr std::size_t kTextPreviewLineChars = 400;  // a longer line is cut, with "…"
inline constexpr std::chrono::milliseconds kPreviewTimeLimit{10000};

// The pictures told by their first bytes. The toolkit may not decode them all (TIFF, WebP).
enum class PictureFormat { None, Jpeg, Png, Gif, Bmp, Tiff, WebP };
// "JPEG", "PNG", "GIF", "BMP", "TIFF", "WebP"; "" for None.
std::string_view PictureFormatName(PictureFormat format);
PictureFormat SniffPicture(ByteView head);

enum class TextEncoding { Utf8, Utf16Le, Utf16Be, CodePage };
// "UTF-8", "UTF-16 LE", "UTF-16 BE", "Windows-1252" (or the code page's name the caller gives).
std::string_view TextEncodingName(TextEncoding encoding);

// The system code page's bytes to UTF-8; the default is Windows-1252.
using CodePageDecoder = std::function<std::string(ByteView bytes)>;
std::string Windows1252ToUtf8(ByteView bytes);

// The encoding of bytes when they are text, by a byte order mark or by their content;
// nothing when they look binary (control bytes, a NUL outside UTF-16, malformed UTF-16).
// cutShort: the bytes are the start of a longer file, so a character may be cut at the end.
std::optional<TextEncoding> DetectText(ByteView bytes, bool cutShort);
// The first lines of a text, UTF-8, the byte order mark dropped, tabs expanded, controls
// shown as their pictures (app/VisibleText.h); at most maxLines lines.
std::vector<std::string> TextLines(ByteView bytes, TextEncoding encoding, std::size_t maxLines = kTextPreviewLines,
                                   const CodePageDecoder& codePage = {});
// "00000000  4D 5A 90 00 ...  00 00  |MZ..............|" for each 16 bytes of the first
// kHexPreviewBytes.
std::vector<std::string> HexLines(ByteView bytes);

// What the preview reads a file from: the recovered file's stream on its volume. A row
// with no data on the volume (a folder's index entry, the change journal) is metadata only
// and reads nothing.
struct PreviewSource {
    std::shared_ptr<VolumeReader> volume;
    StreamPlan stream;
    std::uint32_t sectorSize = 512;
    bool metadataOnly = false;
};

enum class PreviewKind { Message, Picture, Text, Hex };

struct FilePreview {
    PreviewKind kind = PreviewKind::Message;
    // "Preview: PNG picture", "Preview: text (UTF-8), the first lines", ...; for a Message,
    // what the preview could not show, and why.
    std::string caption;
    // What else the user should know of the bytes shown ("Preview: 4096 Bytes of the part
    // shown could not be read from the drive; they show as zeros"), one a line.
    std::vector<std::string> notes;
    PictureFormat picture = PictureFormat::None;
    TDynamicCharArray bytes;         // the bytes read (a picture's, to decode)
    std::vector<std::string> lines;  // Text and Hex: the lines shown
    std::uint64_t bytesRead = 0;
    bool stopped = false;  // the read was asked to stop: nothing to show

    // The lines joined with "\n".
    std::string LinesText() const;
    // The caption and the notes, one a line ("\n").
    std::string Heading() const;
};

// Reads what the preview needs of source's file and makes its preview. Never throws: a
// read that fails becomes a Message saying why.
FilePreview MakePreview(const PreviewSource& source, std::stop_token stop,
                        std::chrono::milliseconds timeLimit = kPreviewTimeLimit, const CodePageDecoder& codePage = {});

// The preview of bytes already read: a picture, a text or the hex view. fileSize is the
// file's whole size (more than bytes when only its start was read).
FilePreview PreviewOfBytes(TDynamicCharArray bytes, std::uint64_t fileSize, const CodePageDecoder& codePage = {});

// A picture the toolkit decoded: its size in pixels after the caption ("Preview: PNG
// picture, 640 x 480").
void NotePictureSize(FilePreview& preview, int width, int height);

// A JPEG whose data was partly written over often holds bytes its decoder stops at (a
// marker no picture data holds). Cuts the picture's bytes there and ends them as a picture
// ends, so that the decoder shows the part before, and notes it; false when the bytes are
// not such a JPEG or nothing stops the decoder.
bool CutPictureAtDamage(FilePreview& preview);

// A picture the toolkit could not decode: its first bytes in hex, saying why.
void ShowPictureAsHex(FilePreview& preview, std::string_view reason);

}  // namespace brevinor::app
