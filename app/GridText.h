// What a window's result grid shows in a cell: the table's text, with whatever was read
// from the disk (a name may hold line breaks or direction controls) made safe to show on
// one line (app/VisibleText.h). Every window's grid draws its cells from here, so a name
// looks the same in each.
#pragma once

#include <cstddef>
#include <string>

#include "app/ResultTable.h"

namespace brevinor::app {

std::string GridCellText(const ResultTable& table, std::size_t row, std::size_t column);

}  // namespace brevinor::app
