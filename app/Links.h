// The three web addresses the windows' links open (the Qt and the Windows window). They are
// settings: change them here.
#pragma once

namespace brevinor::app {

// Opened by "Get Data Recovery Software at" and by the address label beside it.
inline constexpr const char* kVendorWebAddress = "https://www.example.com/brevinor";
// Opened by the banner.
inline constexpr const char* kVendorProductPageAddress = "https://www.example.com/brevinor/scanner";
// Opened by the maker's notice; its own setting, holding the web address as well.
inline constexpr const char* kMakerNoticeAddress = "https://www.example.com/brevinor";

// The texts shown for the links.
inline constexpr const char* kVendorWebAddressText = "www.example.com/brevinor";
inline constexpr const char* kMakerNoticeText = "Brevinor NTFS undelete tool";

}  // namespace brevinor::app
