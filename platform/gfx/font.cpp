#include "platform/gfx/font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace gfx {
namespace {

constexpr int kDefaultCellHeight = 12;

// FreeType is loaded while glyphs are rendered: with the first font a program makes, and again
// for a glyph its fonts have not drawn before; a few seconds after the last, the faces are
// closed and FreeType is unloaded with the libraries it brings and the font files it mapped
// (about 1.2 MB resident). A program drawing the glyphs it has drawn before (a clock, figures
// at rest) or no text at all (the idle service) does not carry it.
#define TB_FREETYPE_CALLS(X) \
  X(FT_Done_Face)            \
  X(FT_Done_FreeType)        \
  X(FT_Get_Char_Index)       \
  X(FT_Get_Sfnt_Table)       \
  X(FT_GlyphSlot_Embolden)   \
  X(FT_Init_FreeType)        \
  X(FT_Load_Glyph)           \
  X(FT_New_Face)             \
  X(FT_Render_Glyph)         \
  X(FT_Set_Pixel_Sizes)

// fontconfig only turns face names into files, while fonts are made: it is loaded for a lookup
// and unloaded after it (FcFini, then the library and its XML parser: about 600 KB resident
// that a program drawing with the fonts it has made no longer carries).
#define TB_FONTCONFIG_CALLS(X) \
  X(FcConfigSubstitute)        \
  X(FcDefaultSubstitute)       \
  X(FcFini)                    \
  X(FcFontMatch)               \
  X(FcInit)                    \
  X(FcPatternAddBool)          \
  X(FcPatternAddInteger)       \
  X(FcPatternAddString)        \
  X(FcPatternCreate)           \
  X(FcPatternDestroy)          \
  X(FcPatternGetInteger)       \
  X(FcPatternGetString)

#define TB_FONT_CALL_MEMBER(name) decltype(&::name) name = nullptr;
struct FontCalls {
  TB_FREETYPE_CALLS(TB_FONT_CALL_MEMBER)
};
struct FontconfigCalls {
  TB_FONTCONFIG_CALLS(TB_FONT_CALL_MEMBER)
};
#undef TB_FONT_CALL_MEMBER

// Looks up every call of a list in `library`; false with the reason when one is missing.
#define TB_FONT_CALL_LOOKUP(name)                                                \
  c->name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name));          \
  if (c->name == nullptr) {                                                      \
    *reason = std::string(what) + " has no " #name;                              \
    return false;                                                                \
  }
bool LookUp(void* library, const char* what, FontCalls* c, std::string* reason) {
  TB_FREETYPE_CALLS(TB_FONT_CALL_LOOKUP)
  return true;
}
bool LookUp(void* library, const char* what, FontconfigCalls* c, std::string* reason) {
  TB_FONTCONFIG_CALLS(TB_FONT_CALL_LOOKUP)
  return true;
}
#undef TB_FONT_CALL_LOOKUP

// fontconfig for the lookups of one font: loaded and initialised, then finished and unloaded
// when this ends. When something else in the program had it loaded already, it is left as it
// was found.
class FontconfigSession {
 public:
  FontconfigSession() {
    const char* kLibrary = "libfontconfig.so.1";
    if (void* loaded = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD)) {
      others_ = true;
      dlclose(loaded);
    }
    library_ = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    if (library_ == nullptr) {
      const char* e = dlerror();
      error_ = std::string("cannot load fontconfig: ") + (e ? e : "?");
      return;
    }
    if (!LookUp(library_, "fontconfig", &calls_, &error_)) return;
    if (!calls_.FcInit()) {
      error_ = "fontconfig cannot read its configuration";
      return;
    }
    ready_ = true;
  }
  ~FontconfigSession() {
    if (ready_ && !others_) calls_.FcFini();  // every pattern of the session is destroyed
    if (library_ != nullptr) dlclose(library_);
  }
  FontconfigSession(const FontconfigSession&) = delete;
  FontconfigSession& operator=(const FontconfigSession&) = delete;

  // Null with the reason in error() when fontconfig cannot be had.
  const FontconfigCalls* calls() const { return ready_ ? &calls_ : nullptr; }
  const std::string& error() const { return error_; }

 private:
  void* library_ = nullptr;
  bool others_ = false;
  bool ready_ = false;
  FontconfigCalls calls_;
  std::string error_;
};

// Process-wide font machinery: FreeType while glyphs are rendered, fontconfig answers, the fonts
// made.
class FontSystem {
 public:
  static FontSystem& Get() {
    static FontSystem* system = new FontSystem();  // lives until the process ends
    return *system;
  }

  std::mutex& mutex() { return mutex_; }

  // Caller holds mutex(). FreeType's calls, loaded and initialised if they were not, or null
  // with the reason; valid while the mutex is held. Marks FreeType as used now.
  const FontCalls* FreeType(std::string* error) {
    last_use_ = std::chrono::steady_clock::now();
    if (library_ == nullptr && !LoadFreeType(error)) return nullptr;
    if (!releasing_) {
      releasing_ = true;
      std::thread([this] { UnloadWhenIdle(); }).detach();
    }
    return &calls_;
  }
  FT_Library library() const { return library_; }
  // Caller holds mutex(): faces open, closed when FreeType is unloaded.
  std::set<Font::Impl*>& open_faces() { return open_faces_; }

  struct Match {
    std::string file;
    int index = 0;
    std::string family;
    bool synthetic_bold = false;
    // For a stand-in: the cell height per em of the face it stands for, so that a cell height
    // gives the letters that face would have; 0 for the face itself.
    double cell_per_em = 0;
  };

  // Caller holds mutex(). A face that is not installed and has a stand-in of about its width
  // takes that stand-in; the rest go to fontconfig's own substitution.
  //
  // fontconfig is loaded for a face not looked up before and unloaded afterwards; the face's
  // other weight is looked up meanwhile, as a program asking for one mostly asks for both.
  platform::Result<Match> Resolve(const std::string& face, bool bold, bool italic) {
    auto key = std::make_tuple(face, bold, italic);
    if (auto it = matches_.find(key); it != matches_.end()) return it->second;
    FontconfigSession session;
    if (session.calls() == nullptr) return platform::Status::NotFound(session.error());
    platform::Result<Match> m = Lookup(*session.calls(), face, bold, italic);
    if (m.ok()) {
      matches_[key] = *m;
      auto other = std::make_tuple(face, !bold, italic);
      if (!matches_.contains(other)) {
        if (auto o = Lookup(*session.calls(), face, !bold, italic); o.ok()) matches_[other] = *o;
      }
    }
    return m;
  }

 private:
  // The system's faces that fontconfig's usual aliases do not cover with a face of the same
  // width: without Tahoma, the default sans face runs a fifth wider and texts laid out for
  // Tahoma no longer fit their boxes.
  // A stand-in is drawn at the size the missing face would have for the same cell height.
  struct StandIn {
    const char* face;
    double cell_per_em;
  };
  static constexpr std::pair<const char*, StandIn> kStandIns[] = {
      {"Tahoma", {"Liberation Sans", (2049.0 + 423.0) / 2048.0}},
  };

  static bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
             return std::tolower(static_cast<unsigned char>(x)) ==
                    std::tolower(static_cast<unsigned char>(y));
           });
  }

  platform::Result<Match> Lookup(const FontconfigCalls& fc, const std::string& face, bool bold,
                                 bool italic) {
    auto m = FindFace(fc, face, bold, italic);
    if (m.ok() && !SameName(m->family, face)) {
      for (const auto& [name, stand_in] : kStandIns) {
        if (!SameName(face, name)) continue;
        if (auto s = FindFace(fc, stand_in.face, bold, italic);
            s.ok() && SameName(s->family, stand_in.face)) {
          m = s;
          m->cell_per_em = stand_in.cell_per_em;
        }
      }
    }
    return m;
  }

  static platform::Result<Match> FindFace(const FontconfigCalls& fc, const std::string& face,
                                          bool bold, bool italic) {
    FcPattern* pattern = fc.FcPatternCreate();
    fc.FcPatternAddString(
        pattern, FC_FAMILY,
        reinterpret_cast<const FcChar8*>(face.empty() ? "sans-serif" : face.c_str()));
    fc.FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    fc.FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    fc.FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    fc.FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    fc.FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* found = fc.FcFontMatch(nullptr, pattern, &result);
    fc.FcPatternDestroy(pattern);
    if (found == nullptr) return platform::Status::NotFound("no font matches \"" + face + "\"");
    Match m;
    FcChar8* file = nullptr;
    FcChar8* family = nullptr;
    int weight = FC_WEIGHT_REGULAR;
    if (fc.FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch)
      m.file = (const char*)file;
    if (fc.FcPatternGetString(found, FC_FAMILY, 0, &family) == FcResultMatch) {
      m.family = (const char*)family;
    }
    fc.FcPatternGetInteger(found, FC_INDEX, 0, &m.index);
    fc.FcPatternGetInteger(found, FC_WEIGHT, 0, &weight);
    m.synthetic_bold = bold && weight < FC_WEIGHT_DEMIBOLD;
    fc.FcPatternDestroy(found);
    if (m.file.empty()) return platform::Status::NotFound("no font file for \"" + face + "\"");
    return m;
  }

 public:
  std::vector<std::pair<LogFont, std::shared_ptr<const Font>>>& fonts() { return fonts_; }

 private:
  FontSystem() = default;

  bool LoadFreeType(std::string* error) {
    handle_ = dlopen("libfreetype.so.6", RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
      const char* e = dlerror();
      *error = std::string("cannot load the font libraries: ") + (e ? e : "?");
      return false;
    }
    if (!LookUp(handle_, "FreeType", &calls_, error) || calls_.FT_Init_FreeType(&library_) != 0) {
      if (error->empty()) *error = "FreeType cannot start";
      library_ = nullptr;
      dlclose(handle_);
      handle_ = nullptr;
      return false;
    }
    return true;
  }

  // The thread that unloads FreeType once it has not been used for a while; it ends then.
  void UnloadWhenIdle();

  static constexpr std::chrono::seconds kIdle{3};
  std::mutex mutex_;
  std::condition_variable never_;  // waited on with a deadline only
  void* handle_ = nullptr;
  FontCalls calls_;
  FT_Library library_ = nullptr;
  std::set<Font::Impl*> open_faces_;
  std::chrono::steady_clock::time_point last_use_;
  bool releasing_ = false;
  std::map<std::tuple<std::string, bool, bool>, Match> matches_;
  std::vector<std::pair<LogFont, std::shared_ptr<const Font>>> fonts_;
};

}  // namespace

struct Font::Impl {
  // What opens the face again after FreeType was unloaded.
  std::string file;
  int index = 0;
  int ppem = 0;
  bool synthetic_bold = false;
  FontQuality quality = FontQuality::kMonochrome;
  FT_Face face = nullptr;  // while FreeType is loaded and the face is used
  mutable std::mutex mutex;
  mutable std::unordered_map<char32_t, Glyph> glyphs;

  // Caller holds the FontSystem's mutex with FreeType loaded.
  bool Open(FontSystem& sys, const FontCalls& ft) {
    if (face != nullptr) return true;
    // FreeType maps the file: only the pages of the glyphs drawn are read, and they are the
    // page cache's, shared with every other program of the device.
    if (ft.FT_New_Face(sys.library(), file.c_str(), index, &face) != 0) {
      face = nullptr;
      return false;
    }
    if (ppem > 0) ft.FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(ppem));
    sys.open_faces().insert(this);
    return true;
  }
  void Close(FontSystem& sys, const FontCalls& ft) {
    if (face == nullptr) return;
    ft.FT_Done_Face(face);
    face = nullptr;
    sys.open_faces().erase(this);
  }
  // Caller holds the FontSystem's mutex; an empty glyph when FreeType cannot be had.
  Glyph Render(FontSystem& sys, char32_t cp);
};

void FontSystem::UnloadWhenIdle() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (auto due = last_use_ + kIdle; std::chrono::steady_clock::now() < due;
       due = last_use_ + kIdle) {
    never_.wait_until(lock, due);
  }
  for (Font::Impl* impl : std::set<Font::Impl*>(open_faces_)) impl->Close(*this, calls_);
  calls_.FT_Done_FreeType(library_);
  library_ = nullptr;
  dlclose(handle_);
  handle_ = nullptr;
  releasing_ = false;
}

Glyph Font::Impl::Render(FontSystem& sys, char32_t cp) {
  Glyph g;
  std::string error;
  const FontCalls* ft = sys.FreeType(&error);
  if (ft == nullptr || !Open(sys, *ft)) return g;
  FT_UInt glyph_index = ft->FT_Get_Char_Index(face, cp);
  const bool mono = quality == FontQuality::kMonochrome;
  FT_Int32 flags = mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL;
  if (ft->FT_Load_Glyph(face, glyph_index, flags | FT_LOAD_NO_BITMAP) != 0) return g;
  FT_GlyphSlot slot = face->glyph;
  if (synthetic_bold) ft->FT_GlyphSlot_Embolden(slot);
  if (ft->FT_Render_Glyph(slot, mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) != 0) return g;
  const FT_Bitmap& bm = slot->bitmap;
  g.left = slot->bitmap_left;
  g.top = slot->bitmap_top;
  g.width = static_cast<int>(bm.width);
  g.rows = static_cast<int>(bm.rows);
  g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
  g.coverage.resize(static_cast<size_t>(g.width) * g.rows);
  for (int y = 0; y < g.rows; ++y) {
    const uint8_t* src = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
    for (int x = 0; x < g.width; ++x) {
      uint8_t c =
          bm.pixel_mode == FT_PIXEL_MODE_MONO ? ((src[x >> 3] >> (7 - (x & 7))) & 1) * 255 : src[x];
      g.coverage[static_cast<size_t>(y) * g.width + x] = c;
    }
  }
  return g;
}

Font::Font(std::unique_ptr<Impl> impl, LogFont logfont)
    : impl_(std::move(impl)), logfont_(std::move(logfont)) {}

Font::~Font() {
  FontSystem& sys = FontSystem::Get();
  std::lock_guard<std::mutex> lock(sys.mutex());
  if (impl_->face != nullptr) {
    std::string error;
    impl_->Close(sys, *sys.FreeType(&error));  // an open face means FreeType is loaded
  }
}

platform::Result<std::shared_ptr<const Font>> Font::Create(const LogFont& logfont) {
  FontSystem& sys = FontSystem::Get();
  std::lock_guard<std::mutex> lock(sys.mutex());
  for (const auto& [lf, font] : sys.fonts()) {
    if (lf == logfont) return font;
  }
  std::string error;
  const FontCalls* ft = sys.FreeType(&error);
  if (ft == nullptr) return platform::Status::NotFound(error);
  const bool bold = logfont.weight >= 600;
  auto match = sys.Resolve(logfont.face, bold, logfont.italic);
  if (!match.ok()) return match.status();
  auto impl = std::make_unique<Impl>();
  impl->file = match->file;
  impl->index = match->index;
  impl->synthetic_bold = match->synthetic_bold;
  impl->quality = logfont.quality;
  if (!impl->Open(sys, *ft)) {
    return platform::Status::Corruption("FreeType cannot open " + match->file);
  }
  FT_Face face = impl->face;

  // The cell is the face's Windows ascent and descent when it has them, as the system's
  // layout constants were chosen for that cell.
  double up = face->units_per_EM > 0 ? face->units_per_EM : 2048;
  double win_ascent = face->ascender, win_descent = -face->descender;
  if (auto* os2 = static_cast<TT_OS2*>(ft->FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
      os2 != nullptr && os2->usWinAscent + os2->usWinDescent > 0) {
    win_ascent = os2->usWinAscent;
    win_descent = os2->usWinDescent;
  }
  FontMetrics m;
  int ppem;
  int height = logfont.height == 0 ? kDefaultCellHeight : logfont.height;
  if (height > 0) {
    const double cell_per_em =
        match->cell_per_em > 0 ? match->cell_per_em : (win_ascent + win_descent) / up;
    ppem = std::max(1, static_cast<int>(std::lround(height / cell_per_em)));
    m.height = height;
    m.ascent = static_cast<int>(std::lround(win_ascent * height / (win_ascent + win_descent)));
    m.descent = height - m.ascent;
  } else {
    ppem = -height;
    m.ascent = static_cast<int>(std::lround(win_ascent * ppem / up));
    m.descent = static_cast<int>(std::lround(win_descent * ppem / up));
    m.height = m.ascent + m.descent;
  }
  m.internal_leading = std::max(0, m.height - ppem);
  impl->ppem = ppem;
  ft->FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(ppem));

  std::shared_ptr<Font> font(new Font(std::move(impl), logfont));
  font->family_ = match->family;
  font->file_ = match->file;
  // Average width as the platform measures it: the lower-case letters.
  int sum = 0;
  for (char32_t c = 'a'; c <= 'z'; ++c) sum += font->impl_->Render(sys, c).advance;
  m.average_char_width = (sum + 13) / 26;
  font->metrics_ = m;
  sys.fonts().emplace_back(logfont, font);
  return std::shared_ptr<const Font>(font);
}

const Glyph& Font::GetGlyph(char32_t cp) const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  auto it = impl_->glyphs.find(cp);
  if (it == impl_->glyphs.end()) {
    FontSystem& sys = FontSystem::Get();
    std::lock_guard<std::mutex> system_lock(sys.mutex());
    it = impl_->glyphs.emplace(cp, impl_->Render(sys, cp)).first;
  }
  return it->second;
}

int Font::TextWidth(std::string_view utf8) const {
  int w = 0;
  for (size_t i = 0; i < utf8.size();) w += GetGlyph(NextCodePoint(utf8, i)).advance;
  return w;
}

char32_t NextCodePoint(std::string_view s, size_t& i) {
  const auto b = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
  uint8_t c = b(i);
  int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  if (len == 0 || i + len > s.size()) {
    ++i;
    return 0xFFFD;
  }
  char32_t cp = len == 1 ? c : c & (0x7F >> len);
  for (int k = 1; k < len; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  i += len;
  return cp;
}

}  // namespace gfx

#if defined(__has_feature)
#if __has_feature(address_sanitizer)  // clang's way of saying -fsanitize=address
#define TB_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(TB_ADDRESS_SANITIZER)
// fontconfig keeps a few blocks of its parsed configuration unreachable for the life of the
// process; that is its business, not a leak of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif
