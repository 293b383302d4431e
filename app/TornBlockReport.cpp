/*
 * Logs the maroon warning for one torn sector, then shows the same warning in a box that asks for
 * OK, so the line comes first in the log.
 */
#include "app/TornBlockReport.h"

#include <string>

namespace brevinor::app {

void ReportTornBlock(std::size_t block, WindowReporter& reporter) {
    const std::string n = std::to_string(block);
    reporter.Log("Warning : Invalid Data Record : The sector #" + n + " may be corrupted!", LogColour::Maroon);
    reporter.ShowBox(BoxKind::Warning, "Warning",
                     "Warning : Invalid Data Record : Sector #" + n + " may be corrupted!\r\nClick OK to continue.");
}

}  // namespace brevinor::app
