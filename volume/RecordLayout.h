// On-disk layouts of MFT file records and their attributes, written once with the
// format's field offsets. Everything else reads fields through these names and the
// bounds-checked readers of common/Bytes.h.
#pragma once

#include <cstdint>

namespace brevinor::layout {

// File record header, offsets from the record start.
inline constexpr std::size_t kRecordSignature = 0;           // "FILE"
inline constexpr std::size_t kRecordUpdateSequenceOffset = 4;  // u16
inline constexpr std::size_t kRecordUpdateSequenceCount = 6;   // u16, the sequence number included
inline constexpr std::size_t kRecordFirstAttributeOffset = 20;  // u16
inline constexpr std::size_t kRecordFlags = 22;                  // u16: 0x0001 in use, 0x0002 directory
inline constexpr std::size_t kRecordHeaderSize = 42;

// NTFS places one update sequence entry every 512 bytes of a record, whatever the sector size.
inline constexpr std::size_t kUpdateSequenceStride = 512;

// Common attribute header, offsets from the attribute start.
inline constexpr std::size_t kAttrType = 0;          // u32
inline constexpr std::size_t kAttrLength = 4;        // u32, header included
inline constexpr std::size_t kAttrNonResident = 8;   // u8
inline constexpr std::size_t kAttrFlags = 12;        // u16: 0x0001 compressed, 0x4000 encrypted, 0x8000 sparse
inline constexpr std::size_t kAttrCommonHeaderSize = 16;

// Resident part.
inline constexpr std::size_t kAttrValueLength = 16;  // u32
inline constexpr std::size_t kAttrValueOffset = 20;  // u16

// Non-resident part.
inline constexpr std::size_t kAttrStartingVcn = 16;   // u64
inline constexpr std::size_t kAttrLastVcn = 24;       // u64
inline constexpr std::size_t kAttrRunListOffset = 32;  // u16
inline constexpr std::size_t kAttrRealSize = 48;       // u64

// $STANDARD_INFORMATION fields, at fixed attribute offsets.
inline constexpr std::size_t kStdInfoCreationTime = 24;
inline constexpr std::size_t kStdInfoChangeTime = 32;

// $FILE_NAME fields, at fixed attribute offsets.
inline constexpr std::size_t kFileNameLength = 88;     // u8, UTF-16 code units
inline constexpr std::size_t kFileNameNamespace = 89;  // u8
inline constexpr std::size_t kFileNameChars = 90;      // UTF-16LE

// Attribute type codes.
inline constexpr std::uint32_t kTypeStandardInformation = 0x10;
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
