#include "platform/gfx/image.h"

#include <dlfcn.h>
#include <png.h>
#include <stb_image.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace gfx {
namespace {

// libpng is loaded when a first picture is written: most programs never write one (the service
// draws its icon and pop-up on the screen) and do not carry it.
#define TB_PNG_CALLS(X)        \
  X(png_create_info_struct)    \
  X(png_create_write_struct)   \
  X(png_destroy_write_struct)  \
  X(png_get_io_ptr)            \
  X(png_set_IHDR)              \
  X(png_set_compression_level) \
  X(png_set_longjmp_fn)        \
  X(png_set_write_fn)          \
  X(png_write_end)             \
  X(png_write_info)            \
  X(png_write_row)

struct PngCalls {
#define TB_PNG_CALL_MEMBER(name) decltype(&::name) name = nullptr;
  TB_PNG_CALLS(TB_PNG_CALL_MEMBER)
#undef TB_PNG_CALL_MEMBER
};

// The calls, or null with the reason; looked up once, the library stays loaded.
const PngCalls* LoadPngCalls(std::string* error) {
  static std::string reason;
  static const PngCalls* calls = []() -> const PngCalls* {
    void* png = dlopen("libpng16.so.16", RTLD_NOW | RTLD_LOCAL);
    if (png == nullptr) {
      const char* e = dlerror();
      reason = std::string("cannot load libpng: ") + (e ? e : "?");
      return nullptr;
    }
    auto* c = new PngCalls;
#define TB_PNG_CALL_LOOKUP(name)                                    \
  c->name = reinterpret_cast<decltype(&::name)>(dlsym(png, #name)); \
  if (c->name == nullptr) {                                         \
    reason = "libpng has no " #name;                                \
    delete c;                                                       \
    return nullptr;                                                 \
  }
    TB_PNG_CALLS(TB_PNG_CALL_LOOKUP)
#undef TB_PNG_CALL_LOOKUP
    return c;
  }();
  if (calls == nullptr && error != nullptr) *error = reason;
  return calls;
}

// Only reached after LoadPngCalls succeeded.
const PngCalls& P() { return *LoadPngCalls(nullptr); }

// The picture decoder is loaded for each picture read and unloaded after it: a program that
// reads none (the command line's report) does not carry it, and one that read its pictures
// while starting (the Today item's host: its icons) does not keep it (about 300 KB resident).
#define TB_STB_CALLS(X)    \
  X(stbi_failure_reason)   \
  X(stbi_image_free)       \
  X(stbi_info_from_memory) \
  X(stbi_load_from_memory)

class StbSession {
 public:
  StbSession() {
    library_ = dlopen("libstb.so.0", RTLD_NOW | RTLD_LOCAL);
    if (library_ == nullptr) return;
#define TB_STB_CALL_LOOKUP(name)                                               \
  name = reinterpret_cast<decltype(&::name)>(dlsym(library_, #name));          \
  if (name == nullptr) return;
    TB_STB_CALLS(TB_STB_CALL_LOOKUP)
#undef TB_STB_CALL_LOOKUP
    ready_ = true;
  }
  ~StbSession() {
    if (library_ != nullptr) dlclose(library_);
  }
  StbSession(const StbSession&) = delete;
  StbSession& operator=(const StbSession&) = delete;
  bool ready() const { return ready_; }

#define TB_STB_CALL_MEMBER(name) decltype(&::name) name = nullptr;
  TB_STB_CALLS(TB_STB_CALL_MEMBER)
#undef TB_STB_CALL_MEMBER

 private:
  void* library_ = nullptr;
  bool ready_ = false;
};

// The most pixels a picture file may decode to (16 MB of pixels while decoding): far more than
// any skin or icon, and a bound on what a small file can make a program allocate (a BMP of 80
// bytes may claim 16384 x 16384 pixels).
constexpr int64_t kMaxDecodedPixels = 2048 * 2048;

// The formats the system reads, by their first bytes. The decoder knows more (JPEG, PSD, TGA,
// HDR, ...); a file of those is refused here, so their decoding code is never reached.
bool IsGifPngOrBmp(std::span<const uint8_t> bytes) {
  auto starts_with = [&](std::string_view signature) {
    return bytes.size() >= signature.size() &&
           std::memcmp(bytes.data(), signature.data(), signature.size()) == 0;
  };
  return starts_with("\x89PNG\r\n\x1a\n") || starts_with("GIF87a") || starts_with("GIF89a") ||
         starts_with("BM");
}

uint32_t Le32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// A BMP of 1, 4 or 8 bits a pixel whose palette has fewer entries than its pixels can name: the
// decoder would take the missing entries from memory it never set, so the picture would change
// from one decoding to the next. The palette is completed with black entries in a copy first; a
// palette that would overlap the header is refused.
platform::Result<std::span<const uint8_t>> WithFullPalette(std::span<const uint8_t> bytes,
                                                           std::vector<uint8_t>* copy) {
  if (bytes.size() < 30 || bytes[0] != 'B' || bytes[1] != 'M') return bytes;
  const uint32_t offset = Le32(&bytes[10]);
  const uint32_t header = Le32(&bytes[14]);
  if (header != 12 && header < 40) return bytes;  // the decoder refuses it
  const size_t bpp_at = header == 12 ? 24 : 28;
  const unsigned bpp = bytes[bpp_at] | unsigned{bytes[bpp_at + 1]} << 8;
  if (bpp == 0 || bpp > 8) return bytes;
  const size_t palette_at = size_t{14} + header;
  const size_t full = (size_t{1} << bpp) * (header == 12 ? 3 : 4);
  if (offset < palette_at) {
    return platform::Status::InvalidArgument("BMP palette overlaps its header");
  }
  if (offset > bytes.size() || offset - palette_at >= full) return bytes;
  copy->assign(bytes.begin(), bytes.begin() + offset);
  copy->resize(palette_at + full, 0);
  copy->insert(copy->end(), bytes.begin() + offset, bytes.end());
  const uint32_t new_offset = static_cast<uint32_t>(palette_at + full);
  for (int i = 0; i < 4; ++i) (*copy)[10 + i] = static_cast<uint8_t>(new_offset >> (8 * i));
  return std::span<const uint8_t>(*copy);
}

// The picture as RGBA pixels, rows top-down.
platform::Result<std::vector<uint8_t>> DecodeRgba(std::span<const uint8_t> file, int* w, int* h) {
  if (file.empty()) return platform::Status::InvalidArgument("empty picture file");
  if (!IsGifPngOrBmp(file)) {
    return platform::Status::InvalidArgument("not a GIF, PNG or BMP picture");
  }
  std::vector<uint8_t> completed;
  auto full = WithFullPalette(file, &completed);
  if (!full.ok()) return full.status();
  const std::span<const uint8_t> bytes = *full;
  StbSession stb;
  if (!stb.ready()) return platform::Status::Unavailable("cannot load the picture decoder");
  int channels = 0;
  if (stb.stbi_info_from_memory(bytes.data(), static_cast<int>(bytes.size()), w, h, &channels) &&
      (*w > kMaxPictureSide || *h > kMaxPictureSide ||
       int64_t{*w} * int64_t{*h} > kMaxDecodedPixels)) {
    return platform::Status::InvalidArgument("picture of " + std::to_string(*w) + "x" +
                                             std::to_string(*h) + " pixels is too large");
  }
  unsigned char* px = stb.stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), w,
                                                h, &channels, 4);
  if (px == nullptr) {
    return platform::Status::InvalidArgument(std::string("cannot decode picture: ") +
                                             stb.stbi_failure_reason());
  }
  // A BMP header may give a height of 0; such a file has nothing to show.
  const size_t size = *w > 0 && *h > 0 ? static_cast<size_t>(*w) * static_cast<size_t>(*h) * 4 : 0;
  std::vector<uint8_t> pixels(px, px + size);
  stb.stbi_image_free(px);
  if (size == 0) {
    return platform::Status::InvalidArgument("picture of " + std::to_string(*w) + "x" +
                                             std::to_string(*h) + " pixels is empty");
  }
  return pixels;
}

void PngWrite(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<std::vector<uint8_t>*>(P().png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}

std::vector<uint8_t> Encode(int w, int h, int channels, const std::vector<uint8_t>& rows) {
  if (LoadPngCalls(nullptr) == nullptr) return {};  // no libpng: nothing encoded
  std::vector<uint8_t> out;
  png_structp png = P().png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = P().png_create_info_struct(png);
  if (setjmp(*P().png_set_longjmp_fn(png, longjmp, sizeof(jmp_buf)))) {
    P().png_destroy_write_struct(&png, &info);
    return {};
  }
  P().png_set_write_fn(png, &out, PngWrite, nullptr);
  P().png_set_IHDR(png, info, w, h, 8, channels == 4 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
                   PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  P().png_set_compression_level(png, 6);
  P().png_write_info(png, info);
  for (int y = 0; y < h; ++y) {
    P().png_write_row(png,
                      const_cast<png_bytep>(rows.data() + static_cast<size_t>(y) * w * channels));
  }
  P().png_write_end(png, nullptr);
  P().png_destroy_write_struct(&png, &info);
  return out;
}

platform::Status WriteFileAtomically(const std::vector<uint8_t>& bytes, const std::string& path) {
  if (bytes.empty()) return platform::Status::InvalidArgument("nothing to write to " + path);
  const std::string tmp = path + ".tmp";
  FILE* f = std::fopen(tmp.c_str(), "wb");
  if (f == nullptr) return platform::Status::FromErrno(errno, "create " + tmp);
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  ok = (std::fclose(f) == 0) && ok;
  if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
    int err = errno;
    std::remove(tmp.c_str());
    return platform::Status::FromErrno(err, "write " + path);
  }
  return platform::Status::Ok();
}

}  // namespace

platform::Result<Bitmap> DecodeImage(std::span<const uint8_t> bytes) {
  int w = 0, h = 0;
  auto px = DecodeRgba(bytes, &w, &h);
  if (!px.ok()) return px.status();
  Bitmap b(w, h);
  const uint8_t* p = px->data();
  for (int y = 0; y < h; ++y) {
    uint8_t* row = b.row(y);
    for (int x = 0; x < w; ++x, p += 4) std::memcpy(row + x * 3, p, 3);
  }
  return b;
}

platform::Result<Icon> DecodeIcon(std::span<const uint8_t> bytes) {
  int w = 0, h = 0;
  auto px = DecodeRgba(bytes, &w, &h);
  if (!px.ok()) return px.status();
  Icon icon{Bitmap(w, h), std::vector<uint8_t>(static_cast<size_t>(w) * h)};
  const uint8_t* p = px->data();
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x, p += 4) {
      std::memcpy(icon.image.row(y) + x * 3, p, 3);
      icon.mask[static_cast<size_t>(y) * w + x] = p[3] >= 128 ? 1 : 0;
    }
  }
  return icon;
}

platform::Result<Bitmap> LoadImageFile(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return platform::Status::FromErrno(errno, "open " + path);
  std::vector<uint8_t> bytes;
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) return platform::Status::IoError("read " + path);
  auto b = DecodeImage(bytes);
  if (!b.ok()) return platform::Status::InvalidArgument(path + ": " + b.status().message());
  return b;
}

std::vector<uint8_t> EncodePng(const Bitmap& bitmap) {
  std::vector<uint8_t> rows(static_cast<size_t>(bitmap.width()) * bitmap.height() * 3);
  for (int y = 0; y < bitmap.height(); ++y) {
    std::memcpy(rows.data() + static_cast<size_t>(y) * bitmap.width() * 3, bitmap.row(y),
                static_cast<size_t>(bitmap.width()) * 3);
  }
  return Encode(bitmap.width(), bitmap.height(), 3, rows);
}

std::vector<uint8_t> EncodePng(const Icon& icon) {
  const int w = icon.width(), h = icon.height();
  std::vector<uint8_t> rows(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint8_t* d = rows.data() + (static_cast<size_t>(y) * w + x) * 4;
      std::memcpy(d, icon.image.row(y) + x * 3, 3);
      d[3] = icon.Opaque(x, y) ? 255 : 0;
    }
  }
  return Encode(w, h, 4, rows);
}

platform::Status WritePng(const Bitmap& bitmap, const std::string& path) {
  if (std::string error; LoadPngCalls(&error) == nullptr)
    return platform::Status::Unavailable(error);
  return WriteFileAtomically(EncodePng(bitmap), path);
}
platform::Status WritePng(const Icon& icon, const std::string& path) {
  if (std::string error; LoadPngCalls(&error) == nullptr)
    return platform::Status::Unavailable(error);
  return WriteFileAtomically(EncodePng(icon), path);
}

Bitmap Resize(const Bitmap& bitmap, int width, int height) {
  Bitmap out(width, height);
  if (bitmap.empty()) return out;
  DeviceContext dc(&out);
  dc.StretchBlt(0, 0, width, height, bitmap, 0, 0, bitmap.width(), bitmap.height());
  return out;
}

Icon Resize(const Icon& icon, int width, int height) {
  Icon out{Resize(icon.image, width, height),
           std::vector<uint8_t>(static_cast<size_t>(std::max(width, 0)) * std::max(height, 0))};
  if (icon.image.empty()) return out;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      out.mask[static_cast<size_t>(y) * width + x] =
          icon.Opaque(static_cast<int>(1LL * x * icon.width() / width),
                      static_cast<int>(1LL * y * icon.height() / height));
    }
  }
  return out;
}

}  // namespace gfx
