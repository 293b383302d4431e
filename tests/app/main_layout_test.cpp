// The window's layout table: one place per control name, every place inside the window,
// and a name the table does not hold is an error rather than a control at 0,0.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <stdexcept>

#include "app/MainLayout.h"

namespace brevinor::app {
namespace {

TEST(MainLayout, EachControlOncePlacedInsideTheWindow) {
    std::set<std::string_view> names;
    for (const ControlPlace& place : MainLayout()) {
        EXPECT_TRUE(names.insert(place.name).second) << place.name;
        EXPECT_GT(place.width, 0) << place.name;
        EXPECT_GT(place.height, 0) << place.name;
        EXPECT_GE(place.left, 0) << place.name;
        EXPECT_GE(place.top, 0) << place.name;
        EXPECT_LE(place.left + place.width, kMainWindowWidth) << place.name;
        EXPECT_LE(place.top + place.height, kMainWindowHeight) << place.name;
    }
    EXPECT_EQ(&PlaceOf("ScanBtn"), &*std::find_if(MainLayout().begin(), MainLayout().end(),
                                                  [](const ControlPlace& p) { return p.name == "ScanBtn"; }));
    EXPECT_THROW(PlaceOf("NoSuchControl"), std::out_of_range);
}

}  // namespace
}  // namespace brevinor::app
