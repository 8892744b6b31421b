// The deliverables' pictures: every id at the sizes the programs ask for, and the built-in
// skin's colour key.
#include <gtest/gtest.h>

#include "platform/gfx/region.h"
#include "resources/images.h"

namespace gfx {
namespace {

TEST(BuiltInSkin, IsTheRightSizeAndCarriesTheColourKey) {
  auto skin = LoadBitmapResource(resources::ServiceImages(), 103);
  // ASSERT rather than EXPECT, because every later line dereferences skin, which is only valid
  // after a successful load; the status text is streamed so that a failure shows why.
  ASSERT_TRUE(skin.ok()) << skin.status().ToString();
  EXPECT_EQ(skin->width(), 240);
  EXPECT_EQ(skin->height(), 214);
  // The first 15 pixels of column 0, from top to bottom, must match this table entry by entry; the
  // loop below tags each mismatch with its row.
  const ColorRef key[15] = {
      Rgb(139, 209, 250), Rgb(0, 0, 0),      Rgb(255, 255, 255), Rgb(0, 0, 0),
      Rgb(0, 58, 117),    Rgb(36, 114, 159), Rgb(209, 225, 243), Rgb(255, 255, 255),
      Rgb(206, 207, 206), Rgb(0, 58, 117),   Rgb(0, 0, 0),       Rgb(12, 73, 134),
      Rgb(255, 255, 255), Rgb(90, 174, 222), Rgb(255, 255, 255),
  };
  for (int row = 0; row < 15; ++row) EXPECT_EQ(skin->GetPixel(0, row), key[row]) << "row " << row;
  // The corners are white, so the window's shape leaves them out.
  EXPECT_EQ(skin->GetPixel(239, 0), kWhite);
  // With a height of 214, y = 213 is the last row, and x = 1 keeps the sample out of column 0, so
  // this checks a corner rather than the key column.
  EXPECT_EQ(skin->GetPixel(1, 213), kWhite);
  // An interior point must not be the key colour, or a shape built from kWhite would have a hole
  // there.
  EXPECT_NE(skin->GetPixel(10, 100), kWhite);
}

TEST(BuiltInSkin, ShapeLeavesOutTheKeyColumnAndTheRoundedCorners) {
  auto skin = LoadBitmapResource(resources::ServiceImages(), 103);
  ASSERT_TRUE(skin.ok());
  // num goes to RegionFromColorKey as its fourth argument, and every expected coordinate below is
  // multiplied by it, so one set of checks covers both values: for example, the interior point
  // (120, 100) becomes (240, 200) when num = 2.
  for (int num : {1, 2}) {
    const Region shape = RegionFromColorKey(*skin, kWhite, 1, num, 1);
    const Rect b = shape.Bounds();
    // The left bound must be at least num, so no x from 0 to num - 1 is in the region: with num =
    // 2, the region starts at x = 2 or later.
    EXPECT_GE(b.left, num) << "column 0 never belongs to the window";
    // The right and bottom bounds may not pass the bitmap's 240 by 214 scaled by num.
    EXPECT_LE(b.right, 240 * num);
    EXPECT_LE(b.bottom, 214 * num);
    EXPECT_TRUE(shape.Contains({120 * num, 100 * num}));
    // (4, 2) and (237, 212) lie near opposite corners and must fall outside, while the centre
    // point above must fall inside.
    EXPECT_FALSE(shape.Contains({4 * num, 2 * num})) << "rounded top-left corner";
    EXPECT_FALSE(shape.Contains({237 * num, 212 * num})) << "rounded bottom-right corner";
  }
}

TEST(Resources, EveryIdLoadsAtTheSizesAskedFor) {
  // Each entry gives a table, whether to load an icon or a bitmap, an id, and the width and height
  // the result must have.
  struct Want {
    ResourceTable table;
    ResourceKind kind;
    int id, w, h;
  };
  // An icon id can appear more than once (128 at 32 and 64, 102 at three sizes), because the
  // requested size is passed to the loader; bitmaps take no size, so their w and h are the stored
  // dimensions.
  std::vector<Want> wants = {
      {resources::ServiceImages(), ResourceKind::kIcon, 105, 32, 32},
      {resources::ServiceImages(), ResourceKind::kIcon, 106, 16, 16},
      {resources::AppImages(), ResourceKind::kIcon, 128, 32, 32},
      {resources::AppImages(), ResourceKind::kIcon, 128, 64, 64},
      {resources::AppImages(), ResourceKind::kBitmap, 159, 12, 6},
      {resources::AppImages(), ResourceKind::kBitmap, 160, 12, 6},
      {resources::AppImages(), ResourceKind::kBitmap, 161, 12, 6},
      {resources::AppImages(), ResourceKind::kBitmap, 186, 24, 12},
      {resources::AppImages(), ResourceKind::kBitmap, 187, 24, 12},
      {resources::TodayImages(), ResourceKind::kIcon, 102, 43, 11},
      {resources::TodayImages(), ResourceKind::kIcon, 102, 86, 22},
      {resources::TodayImages(), ResourceKind::kIcon, 102, 59, 15},  // 131 dpi, resampled
      {resources::TodayImages(), ResourceKind::kIcon, 118, 12, 11},
  };
  // Four ids, each asked for at 16 by 16 and at 32 by 32, add eight entries.
  for (int id : {103, 107, 109, 110}) {
    wants.push_back({resources::TodayImages(), ResourceKind::kIcon, id, 16, 16});
    wants.push_back({resources::TodayImages(), ResourceKind::kIcon, id, 32, 32});
  }
  // Ids 148 to 157 must be 20 by 21 bitmaps and the ids 27 higher, 175 to 184, must be 40 by 42,
  // so ten pairs are added, the second of each twice the size of the first.
  for (int id = 148; id <= 157; ++id) {
    wants.push_back({resources::AppImages(), ResourceKind::kBitmap, id, 20, 21});
    wants.push_back({resources::AppImages(), ResourceKind::kBitmap, id + 27, 40, 42});
  }
  for (const Want& w : wants) {
    if (w.kind == ResourceKind::kIcon) {
      // The requested w and h go to the loader, and the icon must come back at exactly that size.
      auto icon = LoadIconResource(w.table, w.id, w.w, w.h);
      ASSERT_TRUE(icon.ok()) << w.id << ": " << icon.status().ToString();
      EXPECT_EQ(icon->width(), w.w) << w.id;
      EXPECT_EQ(icon->height(), w.h) << w.id;
      // At least one mask element must equal 1, so an icon of the right size whose mask is
      // entirely empty still fails.
      EXPECT_NE(std::count(icon->mask.begin(), icon->mask.end(), 1), 0) << w.id << " is empty";
    } else {
      auto bitmap = LoadBitmapResource(w.table, w.id);
      ASSERT_TRUE(bitmap.ok()) << w.id << ": " << bitmap.status().ToString();
      EXPECT_EQ(bitmap->width(), w.w) << w.id;
      EXPECT_EQ(bitmap->height(), w.h) << w.id;
    }
  }
}

}  // namespace
}  // namespace gfx
