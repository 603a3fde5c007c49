// Where the manager's title stands: centred by its length in the title bar of row 4.
#include <gtest/gtest.h>

#include "manager/startup.h"

namespace vesto {
namespace {

TEST(TitleColumn, CentresTheTitleByItsLength) {
  struct Case {
    int length, column;
  };
  const Case cases[] = {{37, 23}, {36, 24}, {38, 23}, {39, 22}, {0, 42}, {78, 3}};
  for (const Case& c : cases) EXPECT_EQ(titleColumn(c.length), c.column) << "length " << c.length;
  // The manager's own title fills columns 23-59.
  EXPECT_EQ(titleColumn(37) + 37 - 1, 59);
}

}  // namespace
}  // namespace vesto
