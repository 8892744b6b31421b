// The pixel rules the system's drawings rely on: excluded edges, line ends, wide pens, polygon
// fill, copies and clipping.
#include <gtest/gtest.h>

#include <vector>

#include "platform/gfx/dc.h"
#include "tests/gfx/pixels.h"

namespace gfx {
namespace {

using testing::Ascii;
using testing::Picture;

// Ascii maps this colour to '#' and everything else, including the white background, to '.'.
constexpr ColorRef kInk = Rgb(255, 0, 0);

// Pen and brush both use the ink, so outlines and fills alike show as '#'.
struct Canvas {
  explicit Canvas(int w, int h) : bitmap(w, h, kWhite), dc(&bitmap) {
    dc.SelectPen(Pen::Solid(kInk, 1));
    dc.SelectBrush(Brush::Solid(kInk));
  }
  std::string ascii() const { return Ascii(bitmap, kInk); }
  // Declared before dc, so the bitmap is built before the context is given a pointer to it;
  // members initialise in declaration order.
  Bitmap bitmap;
  DeviceContext dc;
};

// {1, 1, 4, 3} covers x 1..3 and y 1..2: right and bottom are exclusive.
TEST(FillRect, LeavesOutRightAndBottomEdges) {
  Canvas c(6, 5);
  c.dc.FillRect({1, 1, 4, 3}, kInk);
  EXPECT_EQ(c.ascii(), Picture("......", ".###..", ".###..", "......", "......"));
  // An empty or inverted rectangle fills nothing; one outside the picture is clipped.
  c.dc.FillRect({3, 3, 3, 5}, kInk);
  // Left 4 > right 2 and top 4 > bottom 2, so nothing is filled.
  c.dc.FillRect({4, 4, 2, 2}, kInk);
  // {5, 4, 9, 9} is clipped to the picture's last column and row, leaving only pixel (5, 4).
  c.dc.FillRect({5, 4, 9, 9}, kInk);
  EXPECT_EQ(c.ascii(), Picture("......", ".###..", ".###..", "......", ".....#"));
}

// The end point is never drawn, whichever way the line runs: (4, 3) to (1, 3) draws x 4, 3, 2. The
// diagonal (0, 0) to (3, 3) draws three pixels, and a zero-length line draws none.
TEST(Line, OnePixelPenLeavesOutTheEndPoint) {
  struct Case {
    Point a, b;
    std::string picture;
  };
  const std::vector<Case> cases = {
      {{1, 1}, {4, 1}, Picture(".....", ".###.", ".....", ".....")},
      {{3, 0}, {3, 3}, Picture("...#.", "...#.", "...#.", ".....")},
      {{4, 3}, {1, 3}, Picture(".....", ".....", ".....", "..###")},
      {{0, 0}, {3, 3}, Picture("#....", ".#...", "..#..", ".....")},
      {{2, 2}, {2, 2}, Picture(".....", ".....", ".....", ".....")},
  };
  for (const Case& k : cases) {
    Canvas c(5, 4);
    c.dc.MoveTo(k.a.x, k.a.y);
    c.dc.LineTo(k.b.x, k.b.y);
    EXPECT_EQ(c.ascii(), k.picture) << k.a.x << "," << k.a.y << " -> " << k.b.x << "," << k.b.y;
  }
}

// The extra row of an even pen goes above a horizontal line and the extra column to the left of a
// vertical one. The end point is still left out: x 1..4 for an end at 5.
TEST(Line, TwoPixelPenCoversTheRowAboveAndKeepsItsEnds) {
  Canvas c(8, 6);
  c.dc.SelectPen(Pen::Solid(kInk, 2));
  c.dc.MoveTo(1, 2);
  c.dc.LineTo(5, 2);  // horizontal at y 2: rows 1 and 2, x 1..4
  c.dc.MoveTo(7, 1);
  c.dc.LineTo(7, 5);  // vertical at x 7: columns 6 and 7, y 1..4
  EXPECT_EQ(c.ascii(),
            Picture("........", ".####.##", ".####.##", "......##", "......##", "........"));
}

// Width 3 covers rows 2-4 around row 3. Width 4 adds its fourth row above (rows 1-4), as the
// two-pixel pen does. Every width stops at x 2.
TEST(Line, WidePensCentreOnTheLine) {
  struct Case {
    int width;
    std::string picture;  // a horizontal line from (0, 3) to (3, 3)
  };
  const std::vector<Case> cases = {
      {1, Picture("....", "....", "....", "###.", "....", "....", "....")},
      {3, Picture("....", "....", "###.", "###.", "###.", "....", "....")},
      {4, Picture("....", "###.", "###.", "###.", "###.", "....", "....")},
  };
  for (const Case& k : cases) {
    Canvas c(4, 7);
    c.dc.SelectPen(Pen::Solid(kInk, k.width));
    c.dc.MoveTo(0, 3);
    c.dc.LineTo(3, 3);
    EXPECT_EQ(c.ascii(), k.picture) << "width " << k.width;
  }
}

// Each segment leaves out its end point, but the next segment or the other polyline starts there.
// (4, 4) ends the first and starts the second, and (3, 1) is drawn by the first, so no gap shows.
TEST(Polyline, BatteryPictogramOfTheTaskbarIcon) {
  Canvas c(6, 6);
  const Point first[] = {{3, 0}, {3, 1}, {4, 1}, {4, 4}};
  const Point second[] = {{4, 4}, {2, 4}, {2, 1}, {3, 1}};
  c.dc.Polyline(first);
  c.dc.Polyline(second);
  EXPECT_EQ(c.ascii(), Picture("...#..", "..###.", "..#.#.", "..#.#.", "..###.", "......"));
}

// With the pen selected, the outline adds the right and bottom edges the fill would leave out: row
// 4 runs x 1..4.
TEST(Polygon, FilledTriangleAndArrowHead) {
  Canvas c(6, 6);
  const Point triangle[] = {{1, 4}, {4, 4}, {4, 1}};
  c.dc.Polygon(triangle);
  EXPECT_EQ(c.ascii(), Picture("......", "....#.", "...##.", "..###.", ".####.", "......"));

  Canvas arrow(6, 6);
  const Point head[] = {{3, 0}, {3, 0}, {2, 1}, {4, 1}};  // a repeated point is harmless
  arrow.dc.Polygon(head);
  // The arrow's shaft: column 3, rows 2..4.
  arrow.dc.FillRect({3, 2, 4, 5}, kInk);
  EXPECT_EQ(arrow.ascii(), Picture("...#..", "..###.", "...#..", "...#..", "...#..", "......"));
}

// With no pen, the square (1, 1)-(4, 4) fills only x 1..3 and y 1..3.
TEST(Polygon, InteriorLeavesOutRightAndBottomEdgesWithoutPen) {
  Canvas c(6, 6);
  c.dc.SelectPen(Pen::Null());
  const Point square[] = {{1, 1}, {4, 1}, {4, 4}, {1, 4}};
  c.dc.Polygon(square);
  EXPECT_EQ(c.ascii(), Picture("......", ".###..", ".###..", ".###..", "......", "......"));
}

TEST(Polygon, AlternateRuleLeavesTheStarsCentreOpen) {
  Canvas c(21, 21);
  c.dc.SelectPen(Pen::Null());
  // A pentagram: its centre is crossed twice and stays empty; its points are filled.
  const Point star[] = {{10, 0}, {16, 20}, {0, 7}, {20, 7}, {4, 20}};
  c.dc.Polygon(star);
  EXPECT_EQ(c.bitmap.GetPixel(10, 11), kWhite);
  EXPECT_EQ(c.bitmap.GetPixel(10, 3), kInk);  // top point
  EXPECT_EQ(c.bitmap.GetPixel(3, 8), kInk);   // left point
  EXPECT_EQ(c.bitmap.GetPixel(17, 8), kInk);  // right point
  EXPECT_EQ(c.bitmap.GetPixel(5, 18), kInk);  // lower left point
  // A square traced twice around (outer, then inner the same way) leaves a hole.
  Canvas holed(8, 8);
  holed.dc.SelectPen(Pen::Null());
  // The outer square reaches 8, the canvas edge, so its excluded right and bottom edges fall
  // outside and the whole canvas is its interior. The inner square, traced the same way, is
  // crossed twice under the alternate rule and left empty.
  const Point ring[] = {{0, 0}, {8, 0}, {8, 8}, {0, 8}, {0, 0},
                        {2, 2}, {6, 2}, {6, 6}, {2, 6}, {2, 2}};
  holed.dc.Polygon(ring);
  EXPECT_EQ(holed.ascii(), Picture("########", "########", "##....##", "##....##", "##....##",
                                   "##....##", "########", "########"));
}

// The outline lies inside the rectangle, at x 0..4 and y 0..3, not x 5 or y 4. The blue interior
// is not ink, so it shows as '.'.
TEST(Rectangle, OutlinesWithThePenInsideAndFillsWithTheBrush) {
  Canvas c(6, 5);
  c.dc.SelectBrush(Brush::Solid(Rgb(0, 0, 255)));
  c.dc.Rectangle({0, 0, 5, 4});
  EXPECT_EQ(c.ascii(), Picture("#####.", "#...#.", "#...#.", "#####.", "......"));
  EXPECT_EQ(c.bitmap.GetPixel(2, 2), Rgb(0, 0, 255));
}

TEST(StretchBlt, TwiceTheSizeRepeatsEachPixel) {
  Bitmap src(3, 2);
  const ColorRef colours[] = {Rgb(1, 2, 3),    Rgb(4, 5, 6),    Rgb(7, 8, 9),
                              Rgb(10, 11, 12), Rgb(13, 14, 15), Rgb(16, 17, 18)};
  for (int i = 0; i < 6; ++i) src.SetPixel(i % 3, i / 3, colours[i]);
  Bitmap dst(6, 4, kWhite);
  DeviceContext dc(&dst);
  dc.StretchBlt(0, 0, 6, 4, src, 0, 0, 3, 2);
  for (int y = 0; y < 4; ++y) {
    // Destination pixel (x, y) takes source pixel (x / 2, y / 2).
    for (int x = 0; x < 6; ++x) EXPECT_EQ(dst.GetPixel(x, y), colours[(y / 2) * 3 + x / 2]);
  }
  // Halving takes every other pixel.
  Bitmap half(3, 2);
  DeviceContext hd(&half);
  // The kept pixels are the even ones, which hold the original colours, so the result equals src.
  hd.StretchBlt(0, 0, 3, 2, dst, 0, 0, 6, 4);
  EXPECT_EQ(half, src);
}

TEST(BitBlt, CopiesClippedAndOntoItself) {
  Bitmap b(4, 1);
  for (int x = 0; x < 4; ++x) b.SetPixel(x, 0, Rgb(x, x, x));
  DeviceContext dc(&b);
  // Reads behave as if taken before any write, so the shift gives 0, 0, 1, 2 rather than repeating
  // pixel 0.
  dc.BitBlt(1, 0, 3, 1, b, 0, 0);  // overlapping shift right by one
  EXPECT_EQ(b.GetPixel(1, 0), Rgb(0, 0, 0));
  EXPECT_EQ(b.GetPixel(2, 0), Rgb(1, 1, 1));
  EXPECT_EQ(b.GetPixel(3, 0), Rgb(2, 2, 2));
  Bitmap small(2, 2, kWhite);
  DeviceContext sd(&small);
  // Source x 0 would land at x -1 and is dropped, so small's column 0 gets b's column 1. b has one
  // row, so small's row 1 keeps its white.
  sd.BitBlt(-1, 0, 4, 4, b, 0, 0);  // partly outside both pictures: no crash, clipped
  EXPECT_EQ(small.GetPixel(0, 0), b.GetPixel(1, 0));
  EXPECT_EQ(small.GetPixel(1, 0), b.GetPixel(2, 0));
  EXPECT_EQ(small.GetPixel(0, 1), kWhite);
}

TEST(ClipRegion, DrawingStaysInsideTheRegion) {
  Canvas c(6, 4);
  Region clip = CreateRectRgn(0, 0, 2, 2);
  // The clip is the union of the top-left and bottom-right 2x2 squares.
  CombineRgnOr(clip, clip, CreateRectRgn(4, 2, 6, 4));
  c.dc.SelectClipRegion(clip);
  c.dc.FillRect({0, 0, 6, 4}, kInk);
  EXPECT_EQ(c.ascii(), Picture("##....", "##....", "....##", "....##"));
  c.dc.SelectClipRegion(std::nullopt);
  // Logical coordinates are shifted by the origin before drawing.
  c.dc.SetOrigin({1, 1});
  c.dc.SetPixel(0, 0, kInk);  // lands on device pixel (1, 1)
  EXPECT_EQ(c.bitmap.GetPixel(1, 1), kInk);
}

}  // namespace
}  // namespace gfx
