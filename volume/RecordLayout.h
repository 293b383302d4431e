// On-disk layouts of MFT file records and their attributes, written once with the
// format's field offsets. Everything else reads fields through these names and the
// bounds-checked readers of common/Bytes.h.
#pragma once

#include <cstddef>
#include <cstdint>

namespace brevinor::layout {

// File record header, offsets from the record start.
inline constexpr std::size_t kRecordSignature = 0;           // "FILE"
inline constexpr std::size_t kRecordUpdateSequenceOffset = 4;  // u16
inline constexpr std::size_t kRecordUpdateSequenceCount = 6;   // u16, the sequence number included
inline constexpr std::size_t kRecordSequenceNumber = 16;          // u16, raised each time the record is freed
inline constexpr std::size_t kRecordFirstAttributeOffset = 20;  // u16
inline constexpr std::size_t kRecordFlags = 22;                  // u16: 0x0001 in use, 0x0002 directory
inline constexpr std::size_t kRecordBaseReference = 32;          // u64: 0 in a base record
inline constexpr std::size_t kRecordHeaderSize = 42;

// NTFS places one update sequence entry every 512 bytes of a record, whatever the sector size.
inline constexpr std::size_t kUpdateSequenceStride = 512;

// Common attribute header, offsets from the attribute start.
inline constexpr std::size_t kAttrType = 0;          // u32
inline constexpr std::size_t kAttrLength = 4;        // u32, header included
inline constexpr std::size_t kAttrNonResident = 8;   // u8
inline constexpr std::size_t kAttrNameLength = 9;    // u8, UTF-16 code units
inline constexpr std::size_t kAttrNameOffset = 10;   // u16
inline constexpr std::size_t kAttrFlags = 12;        // u16: 0x0001 compressed, 0x4000 encrypted, 0x8000 sparse
inline constexpr std::size_t kAttrId = 14;           // u16
inline constexpr std::size_t kAttrCommonHeaderSize = 16;

// Resident part.
inline constexpr std::size_t kAttrValueLength = 16;  // u32
inline constexpr std::size_t kAttrValueOffset = 20;  // u16

// Non-resident part.
inline constexpr std::size_t kAttrStartingVcn = 16;   // u64
inline constexpr std::size_t kAttrLastVcn = 24;       // u64
inline constexpr std::size_t kAttrRunListOffset = 32;  // u16
inline constexpr std::size_t kAttrCompressionUnit = 34;  // u16: log2 of clusters per unit, 0 uncompressed
inline constexpr std::size_t kAttrAllocatedSize = 40;    // u64
inline constexpr std::size_t kAttrRealSize = 48;       // u64
inline constexpr std::size_t kAttrInitializedSize = 56;  // u64
inline constexpr std::size_t kAttrNonResidentHeaderSize = 64;
inline constexpr std::size_t kAttrCompressedSize = 64;   // u64, only in compressed or sparse attributes

// $STANDARD_INFORMATION fields, at fixed attribute offsets (the value starts at 24).
inline constexpr std::size_t kStdInfoCreationTime = 24;
inline constexpr std::size_t kStdInfoChangeTime = 32;

// $FILE_NAME fields, at fixed attribute offsets (the value starts at 24).
inline constexpr std::size_t kFileNameLength = 88;     // u8, UTF-16 code units
inline constexpr std::size_t kFileNameNamespace = 89;  // u8
inline constexpr std::size_t kFileNameChars = 90;      // UTF-16LE

// The same fields as offsets into an attribute's value.
inline constexpr std::size_t kStdInfoValueCreationTime = 0;  // u64
inline constexpr std::size_t kStdInfoValueChangeTime = 8;    // u64, the last change of the data
inline constexpr std::size_t kStdInfoValueMftChangeTime = 16;  // u64, the last change of the record
inline constexpr std::size_t kStdInfoValueAccessTime = 24;     // u64, the last access
inline constexpr std::size_t kStdInfoValueMinSize = 16;
inline constexpr std::size_t kFileNameValueParent = 0;       // u64 file reference
inline constexpr std::size_t kFileNameValueRealSize = 48;    // u64
inline constexpr std::size_t kFileNameValueFlags = 56;       // u32
inline constexpr std::size_t kFileNameValueLength = 64;      // u8
inline constexpr std::size_t kFileNameValueNamespace = 65;   // u8
inline constexpr std::size_t kFileNameValueChars = 66;       // UTF-16LE

// $ATTRIBUTE_LIST entry fields, offsets from the entry start.
inline constexpr std::size_t kListEntryType = 0;          // u32
inline constexpr std::size_t kListEntryLength = 4;        // u16
inline constexpr std::size_t kListEntryNameLength = 6;    // u8
inline constexpr std::size_t kListEntryNameOffset = 7;    // u8
inline constexpr std::size_t kListEntryStartingVcn = 8;   // u64
inline constexpr std::size_t kListEntrySegment = 16;      // u64 file reference
inline constexpr std::size_t kListEntryId = 24;           // u16
inline constexpr std::size_t kListEntryMinSize = 26;

// Attribute type codes.
inline constexpr std::uint32_t kTypeStandardInformation = 0x10;
inline constexpr std::uint32_t kTypeAttributeList = 0x20;
inline constexpr std::uint32_t kTypeFileName = 0x30;
inline constexpr std::uint32_t kTypeData = 0x80;
inline constexpr std::uint32_t kTypeEnd = 0xFFFFFFFF;

// File name namespaces.
inline constexpr std::uint8_t kNamespacePosix = 0;
inline constexpr std::uint8_t kNamespaceWin32 = 1;
inline constexpr std::uint8_t kNamespaceDos = 2;
inline constexpr std::uint8_t kNamespaceWin32AndDos = 3;

// Attribute flags that make the MFT unreadable as plain clusters.
inline constexpr std::uint16_t kAttrFlagCompressed = 0x0001;
inline constexpr std::uint16_t kAttrFlagEncrypted = 0x4000;
inline constexpr std::uint16_t kAttrFlagSparse = 0x8000;

}  // namespace brevinor::layout
