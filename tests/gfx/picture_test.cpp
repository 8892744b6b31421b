// Pictures in and out: DIB rows, picture files, regions from colour-keyed pictures, scaling
// and resources by id.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>

#include "platform/gfx/image.h"
#include "platform/gfx/region.h"
#include "platform/gfx/resources.h"
#include "platform/gfx/scale.h"

namespace gfx {
namespace {

Bitmap Pattern(int w, int h) {
  Bitmap b(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) b.SetPixel(x, y, Rgb(x * 20, y * 30, 200 - x));
  }
  return b;
}

TEST(Dib, BottomUpRowsBlueGreenRedPadded) {
  const Bitmap b = Pattern(5, 3);
  const Dib24 dib = ToDib24(b);
  EXPECT_EQ(dib.stride, 16);  // 15 bytes padded to 4
  // The first row in memory is the picture's bottom row; bytes are blue, green, red.
  EXPECT_EQ(dib.bits[0], BlueOf(b.GetPixel(0, 2)));
  EXPECT_EQ(dib.bits[2], RedOf(b.GetPixel(0, 2)));
  EXPECT_EQ(*FromDib24(dib.bits, 5, 3, dib.stride), b);
  // Rows padded to a multiple of four pixels, as the skin holds them.
  const Dib24 wide = ToDib24(b, ((5 + 3) / 4 * 4) * 3);
  EXPECT_EQ(wide.stride, 24);
  EXPECT_EQ(*FromDib24(wide.bits, 5, 3, wide.stride), b);
  EXPECT_FALSE(FromDib24(dib.bits, 5, 4, dib.stride).ok()) << "too few bytes";
  EXPECT_FALSE(FromDib24(dib.bits, 6, 3, 16).ok()) << "row too short";
  EXPECT_FALSE(FromDib24(dib.bits, 0, 3, 16).ok());
  EXPECT_FALSE(FromDib24(dib.bits, 1 << 30, 1, 16).ok()) << "absurd width refused, no overflow";
}

TEST(Image, PngRoundTripAndBmpAndGifDecode) {
  const Bitmap b = Pattern(7, 4);
  EXPECT_EQ(*DecodeImage(EncodePng(b)), b);

  // A BMP file around a bottom-up DIB.
  const Dib24 dib = ToDib24(b);
  std::vector<uint8_t> bmp(54, 0);
  auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&bmp[at], &v, 4); };
  bmp[0] = 'B';
  bmp[1] = 'M';
  put32(2, static_cast<uint32_t>(54 + dib.bits.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, 7);
  put32(22, 4);
  bmp[26] = 1;
  bmp[28] = 24;
  bmp.insert(bmp.end(), dib.bits.begin(), dib.bits.end());
  EXPECT_EQ(*DecodeImage(bmp), b);
  // The decoder is loaded for each picture only.
  void* decoder = dlopen("libstb.so.0", RTLD_NOW | RTLD_NOLOAD);
  EXPECT_EQ(decoder, nullptr);
  if (decoder != nullptr) dlclose(decoder);

  // A 1 x 1 GIF whose one pixel is palette entry 0, red.
  const uint8_t gif[] = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0xff, 0, 0, 0,  0,
                         0,   ',', 0,   0,   0,   0,   1, 0, 1, 0, 0,    2, 2, 0x44, 1, 0, ';'};
  auto g = DecodeImage(gif);
  ASSERT_TRUE(g.ok()) << g.status().ToString();
  EXPECT_EQ(g->GetPixel(0, 0), Rgb(255, 0, 0));

  // A PNG header that claims 100000 x 100000 pixels is refused before anything is allocated.
  std::vector<uint8_t> huge = EncodePng(Bitmap(1, 1));
  huge[16] = 0;
  huge[17] = 1;
  huge[18] = 0x86;
  huge[19] = 0xA0;  // width 100000
  huge[20] = 0;
  huge[21] = 1;
  huge[22] = 0x86;
  huge[23] = 0xA0;  // height 100000
  EXPECT_EQ(DecodeImage(huge).code(), platform::ErrorCode::kInvalidArgument);
  const uint8_t junk[] = {1, 2, 3, 4, 5};
  EXPECT_EQ(DecodeImage(junk).code(), platform::ErrorCode::kInvalidArgument);
  EXPECT_EQ(DecodeImage({}).code(), platform::ErrorCode::kInvalidArgument);
  EXPECT_EQ(LoadImageFile("/nonexistent/skin.gif").code(), platform::ErrorCode::kNotFound);
}

// An 8 x 8 baseline JPEG of one grey block: quantisation all 1, one-code Huffman tables, a DC
// difference of 0 and the end of the block.
std::vector<uint8_t> GreyJpeg() {
  std::vector<uint8_t> jpeg = {0xFF, 0xD8};
  auto segment = [&](uint8_t marker, std::vector<uint8_t> body) {
    const size_t length = body.size() + 2;
    jpeg.insert(jpeg.end(), {0xFF, marker, uint8_t(length >> 8), uint8_t(length & 0xFF)});
    jpeg.insert(jpeg.end(), body.begin(), body.end());
  };
  std::vector<uint8_t> quant(65, 1);
  quant[0] = 0;
  segment(0xDB, quant);
  segment(0xC0, {8, 0, 8, 0, 8, 1, 1, 0x11, 0});
  for (uint8_t table : {0x00, 0x10}) {
    std::vector<uint8_t> huffman(18, 0);
    huffman[0] = table;
    huffman[1] = 1;  // one code of one bit, for the value 0
    segment(0xC4, huffman);
  }
  segment(0xDA, {1, 1, 0x00, 0, 63, 0});
  jpeg.insert(jpeg.end(), {0x3F, 0xFF, 0xD9});
  return jpeg;
}

// Only the formats the system reads reach the decoder. It knows others (JPEG among them, where
// fuzzing found Huffman tables that write past the decoder's table); a file of any other
// format is refused before the decoder sees it, however valid it is.
TEST(Image, OnlyGifPngAndBmpAreDecoded) {
  const uint8_t huffman_overflow[] = {0xff, 0xff, 0xd8, 0xff, 0xff, 0xff, 0xc4, 0x01, 0x00, 0x00,
                                      0x00, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
  const uint8_t targa_header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 24, 0};
  const std::vector<uint8_t> refused[] = {
      GreyJpeg(),
      {std::begin(huffman_overflow), std::end(huffman_overflow)},
      {std::begin(targa_header), std::end(targa_header)},
      {'8', 'B', 'P', 'S', 0, 1},  // the start of a PSD file
      {'B'},                       // too short to say
  };
  for (const std::vector<uint8_t>& file : refused) {
    auto picture = DecodeImage(file);
    ASSERT_FALSE(picture.ok()) << file.size() << " bytes decoded";
    EXPECT_EQ(picture.code(), platform::ErrorCode::kInvalidArgument);
    EXPECT_EQ(picture.status().message(), "not a GIF, PNG or BMP picture");
    EXPECT_EQ(DecodeIcon(file).status().message(), "not a GIF, PNG or BMP picture");
  }
}

// A 24-bit BMP file of the given size whose pixel rows are `data` bytes of zeros, however few.
std::vector<uint8_t> Bmp(uint32_t width, uint32_t height, size_t data) {
  std::vector<uint8_t> bmp(54 + data, 0);
  auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&bmp[at], &v, 4); };
  bmp[0] = 'B';
  bmp[1] = 'M';
  put32(2, static_cast<uint32_t>(bmp.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, width);
  put32(22, height);
  bmp[26] = 1;
  bmp[28] = 24;
  return bmp;
}

// Found by fuzzing: a BMP whose header gives 3 x 0 pixels decoded to an empty picture, which
// nothing can show or store again; an 80-byte BMP that claims 11523 x 939 pixels made the decoder
// allocate and fill 43 MB (a picture of up to 16384 x 16384 pixels, 1 GB, was taken). A picture
// without pixels, or of more than 2048 x 2048 pixels, is refused before it is decoded.
TEST(Image, PicturesWithoutPixelsOrWithTooManyAreRefused) {
  struct Case {
    std::vector<uint8_t> file;
    const char* message;
  } cases[] = {
      {Bmp(3, 0, 12), "picture of 3x0 pixels is empty"},
      {Bmp(11523, 939, 25), "picture of 11523x939 pixels is too large"},
      {Bmp(2049, 2048, 0), "picture of 2049x2048 pixels is too large"},
  };
  for (const Case& c : cases) {
    auto picture = DecodeImage(c.file);
    ASSERT_FALSE(picture.ok()) << picture->width() << "x" << picture->height() << " decoded";
    EXPECT_EQ(picture.status().message(), c.message);
    EXPECT_FALSE(DecodeIcon(c.file).ok());
  }
  auto largest = DecodeImage(Bmp(2048, 2048, 2048 * 2048 * 3));
  ASSERT_TRUE(largest.ok()) << largest.status().ToString();
  EXPECT_EQ(largest->width(), 2048);
}

TEST(Image, APalettedBmpWithAShortPaletteDecodesTheSameEachTime) {
  // 8 bits a pixel, 3 x 2, a palette of two entries where 256 can be named; the pixels use
  // entries 0, 255 and others the file does not have. Found by the picture fuzzer.
  std::vector<uint8_t> file(54 + 8, 0);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) file[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  file[0] = 'B', file[1] = 'M';
  put32(10, 54 + 8);  // two palette entries after the 40-byte header
  put32(14, 40);
  put32(18, 3);
  put32(22, 2);
  file[26] = 1;
  file[28] = 8;
  file[54] = 0xFF, file[55] = 0x00, file[56] = 0x00;  // entry 0: blue
  file[58] = 0x00, file[59] = 0xFF, file[60] = 0x00;  // entry 1: green
  const uint8_t rows[] = {0, 1, 200, 0, 255, 1, 0, 0};
  file.insert(file.end(), std::begin(rows), std::end(rows));
  auto first = DecodeImage(file);
  ASSERT_TRUE(first.ok()) << first.status().ToString();
  for (int i = 0; i < 3; ++i) {
    auto again = DecodeImage(file);
    ASSERT_TRUE(again.ok());
    EXPECT_TRUE(*again == *first);
  }
  EXPECT_EQ(first->GetPixel(0, 1), Rgb(0, 0, 255));  // rows are bottom-up: entry 0
  EXPECT_EQ(first->GetPixel(2, 1), Rgb(0, 0, 0));    // entry 200: completed as black
  // A palette that would begin inside the header is refused.
  put32(10, 37);
  EXPECT_FALSE(DecodeImage(file).ok());
}

TEST(Region, FromASkinLikeShape) {
  // Column 0 is a colour key and never part of the shape; white is transparent at the row ends
  // but stays inside between opaque pixels.
  const char* rows[] = {
      "kWW##WWW",  // columns 3-4
      "k######W",  // 1-6
      "k######W",  // 1-6 (joins the rectangle above)
      "kWWWWWWW",  // fully transparent: ends the rectangle
      "k#WWWW#W",  // 1-6 with a transparent middle
  };
  Bitmap skin(8, 5);
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 8; ++x) {
      char c = rows[y][x];
      skin.SetPixel(x, y, c == 'W' ? kWhite : c == 'k' ? Rgb(1, 2, 3) : Rgb(0, 0, 128));
    }
  }
  const Region r = RegionFromColorKey(skin, kWhite, 1);
  EXPECT_EQ(r.rects(), (std::vector<Rect>{{3, 0, 5, 1}, {1, 1, 7, 3}, {1, 4, 7, 5}}));
  EXPECT_TRUE(r.Contains({3, 4}));
  EXPECT_FALSE(r.Contains({0, 1}));
  EXPECT_FALSE(r.Contains({2, 3}));
  // Doubled: each rectangle scales and covers its doubled rows; the right end is the doubled
  // last column plus one.
  const Region d = RegionFromColorKey(skin, kWhite, 1, 2, 1);
  EXPECT_EQ(d.rects(), (std::vector<Rect>{{6, 0, 9, 2}, {2, 2, 13, 6}, {2, 8, 13, 10}}));
  // Halved: only every other row is looked at, so rows 2 and 4 join across the gap.
  const Region h = RegionFromColorKey(skin, kWhite, 1, 1, 2);
  EXPECT_EQ(h.rects(), (std::vector<Rect>{{1, 0, 3, 1}, {0, 1, 4, 3}}));
  EXPECT_EQ(h.Bounds(), (Rect{0, 0, 4, 3}));
}

TEST(Scale, RoundsToTheNearestPixelAndKeepsTheSign) {
  EXPECT_EQ(Dpi{}.ScaleX(13), 13);
  EXPECT_EQ((Dpi{192, 192}).ScaleY(13), 26);
  EXPECT_EQ((Dpi{131, 131}).ScaleX(13), 18);  // (131*13+48)/96 = 18.2
  EXPECT_EQ((Dpi{144, 144}).ScaleX(1), 2);    // 1.5 rounds up
  EXPECT_EQ((Dpi{192, 192}).ScaleY(-10), -20);
  EXPECT_EQ((Dpi{131, 131}).ScaleX(-13), -18);
}

TEST(Resources, PicksTheBestSizeAndKeepsTheMask) {
  Icon small{Bitmap(2, 2, Rgb(10, 0, 0)), {1, 0, 0, 1}};
  Icon big{Bitmap(4, 4, Rgb(20, 0, 0)), std::vector<uint8_t>(16, 1)};
  const std::vector<uint8_t> small_png = EncodePng(small), big_png = EncodePng(big);
  const std::vector<uint8_t> bmp_png = EncodePng(Bitmap(3, 1, Rgb(0, 0, 9)));
  const ResourceImage table[] = {
      {7, ResourceKind::kIcon, 2, 2, small_png},
      {7, ResourceKind::kIcon, 4, 4, big_png},
      {9, ResourceKind::kBitmap, 3, 1, bmp_png},
  };
  auto exact = LoadIconResource(table, 7, 2, 2);
  ASSERT_TRUE(exact.ok());
  EXPECT_EQ(exact->mask, small.mask);
  EXPECT_EQ(LoadIconResource(table, 7, 3, 3)->image.GetPixel(0, 0), Rgb(20, 0, 0));
  EXPECT_EQ(LoadIconResource(table, 7, 8, 8)->width(), 8);
  EXPECT_EQ(LoadBitmapResource(table, 9)->width(), 3);
  EXPECT_EQ(LoadIconResource(table, 9, 2, 2).code(), platform::ErrorCode::kNotFound);
  EXPECT_EQ(LoadBitmapResource(table, 8).code(), platform::ErrorCode::kNotFound);
  EXPECT_EQ(LoadIconResource(table, 7, 0, 2).code(), platform::ErrorCode::kInvalidArgument);
  EXPECT_EQ(LoadIconResource(table, 7, 1 << 20, 2).code(), platform::ErrorCode::kInvalidArgument);
}

}  // namespace
}  // namespace gfx
