// The files debug mode writes: its folder, made when debug mode is turned on, and the
// dumps (the boot sector, records, attributes) written into it. The same for every window;
// a window only says where the folder is (MainView::DebugFolder).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/Bytes.h"

namespace brevinor::app {

// Makes folder (and the folders above it) when missing; false when it could not be made.
bool MakeDebugFolder(const std::string& folder);

// Writes bytes whole as fileName in folder (a path ending with its separator), replacing a
// file of that name; the bytes written: all of them, or 0 when the file could not be
// written.
std::size_t WriteDebugFile(const std::string& folder, std::string_view fileName, ByteView bytes);

}  // namespace brevinor::app
