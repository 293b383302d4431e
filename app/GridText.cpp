/*
 * Gives a grid cell's text: the result table's cell, passed through VisibleText before it is
 * shown.
 */
#include "app/GridText.h"

#include "app/VisibleText.h"

namespace brevinor::app {

std::string GridCellText(const ResultTable& table, std::size_t row, std::size_t column) {
    return VisibleText(table.Cell(row, column));
}

}  // namespace brevinor::app
