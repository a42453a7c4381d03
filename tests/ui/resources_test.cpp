// The string table, the application icon and the version block.
#include "resources/app_icon.h"
#include "resources/resource_ids.h"
#include "resources/string_table.h"
#include "resources/version_info.h"

#include <gtest/gtest.h>

namespace {

TEST(Resources, AboutBoxMenuText) {
  EXPECT_EQ(resources::LoadString(resources::IDS_ABOUTBOX), "バージョン情報 Veltrane(&A)...");
  // An ID that the table does not hold gives an empty string.
  EXPECT_TRUE(resources::LoadString(4711).empty());
}

TEST(Resources, FileVersionIsTheProjectVersion) { EXPECT_EQ(resources::FileVersion(), "1.0.0.0"); }

TEST(Resources, ApplicationIconHasTheWindowSizes) {
  const QIcon icon = resources::LoadIcon(resources::IDR_MAINFRAME);
  ASSERT_FALSE(icon.isNull());
  // availableSizes() names the sizes the icon holds, so an icon that merely scales one picture to
  // the others would not pass.
  for (int size : {16, 32, 48}) EXPECT_TRUE(icon.availableSizes().contains(QSize(size, size))) << size;
  EXPECT_TRUE(resources::LoadIcon(4711).isNull());
}

}  // namespace
