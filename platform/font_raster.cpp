#include "platform/font_raster.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H
#include FT_SYNTHESIS_H

#include <cstdlib>
#include <mutex>

namespace {

// Text of the language every match prefers (the program's code page is Traditional Chinese).
const FcChar8 kPreferredLanguage[] = "zh-tw";
// A character every Chinese face has; a Chinese face name must match a face that has it.
constexpr uint32_t kChineseProbe = 0x4E2D;
// Faces opened to draw code points the matched face lacks.
constexpr size_t kMaxFallbackFaces = 8;
// Bitmaps larger than this (either side) are not accepted from a face.
constexpr int32_t kMaxBitmapSide = 4 * FontRaster::kMaxPixelHeight;

bool InitFontconfig() {
  static std::once_flag once;
  static bool ready = false;
  std::call_once(once, [] { ready = FcInit() == FcTrue; });
  return ready;
}

bool IsAscii(const char* text) {
  for (; *text; ++text)
    if ((unsigned char)*text >= 0x80) return false;
  return true;
}

int32_t Round26Dot6(FT_Pos v) {
  return (int32_t)((v + 32) >> 6);
}

// What a face needs besides the FreeType handle: where it came from and how fontconfig says it
// should be rendered.
struct defOpenFace {
  FT_Face face = nullptr;
  std::string family;
  std::string file;
  int32_t index = 0;
  bool embolden = false;
  FT_Int32 loadFlags = FT_LOAD_DEFAULT;
};

std::string PatternString(FcPattern* pattern, const char* object) {
  FcChar8* value = nullptr;
  if (FcPatternGetString(pattern, object, 0, &value) != FcResultMatch || !value) return {};
  return reinterpret_cast<const char*>(value);
}

bool PatternBool(FcPattern* pattern, const char* object, bool fallback) {
  FcBool value;
  if (FcPatternGetBool(pattern, object, 0, &value) != FcResultMatch) return fallback;
  return value == FcTrue;
}

// A pattern for a face at the size and weight, substituted as the system's configuration says.
FcPattern* MakePattern(const char* family, int32_t pixelHeight, int32_t weight,
                       uint32_t needCodePoint) {
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return nullptr;
  if (family && *family)
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  else
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
  FcLangSet* languages = FcLangSetCreate();
  if (languages) {
    FcLangSetAdd(languages, kPreferredLanguage);
    FcPatternAddLangSet(pattern, FC_LANG, languages);
    FcLangSetDestroy(languages);
  }
  FcPatternAddDouble(pattern, FC_PIXEL_SIZE, (double)pixelHeight);
  if (weight >= 100) FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight));
  if (needCodePoint) {
    FcCharSet* set = FcCharSetCreate();
    if (set) {
      FcCharSetAddChar(set, needCodePoint);
      FcPatternAddCharSet(pattern, FC_CHARSET, set);
      FcCharSetDestroy(set);
    }
  }
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  return pattern;
}

// The best match for the pattern, or none. The caller destroys the result.
FcPattern* Match(FcPattern* pattern) {
  if (!pattern) return nullptr;
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (match && result != FcResultMatch) {
    FcPatternDestroy(match);
    return nullptr;
  }
  return match;
}

bool MatchHasChar(FcPattern* match, uint32_t codePoint) {
  FcCharSet* set = nullptr;
  if (FcPatternGetCharSet(match, FC_CHARSET, 0, &set) != FcResultMatch || !set) return false;
  return FcCharSetHasChar(set, codePoint) == FcTrue;
}

// Sizes the face to the em, or smaller so that ascent + descent fits the limit (scalable faces);
// picks the bitmap strike nearest to the em otherwise.
bool SizeFace(FT_Face face, int32_t em, int32_t lineLimit) {
  if (FT_IS_SCALABLE(face)) {
    if (FT_Set_Pixel_Sizes(face, 0, (FT_UInt)em) != 0) return false;
    int64_t line = (int64_t)face->ascender - face->descender; // font units
    if (lineLimit <= 0 || face->units_per_EM == 0 ||
        line * em <= (int64_t)lineLimit * face->units_per_EM)
      return true;
    FT_Size_RequestRec request = {};
    request.type = FT_SIZE_REQUEST_TYPE_REAL_DIM;
    request.height = (FT_Long)lineLimit * 64;
    return FT_Request_Size(face, &request) == 0;
  }
  if (face->num_fixed_sizes <= 0 || !face->available_sizes) return false;
  int32_t best = 0;
  int32_t bestDistance = -1;
  for (int32_t i = 0; i < face->num_fixed_sizes; ++i) {
    int32_t distance = std::abs((int32_t)face->available_sizes[i].height - em);
    if (bestDistance < 0 || distance < bestDistance) best = i, bestDistance = distance;
  }
  return FT_Select_Size(face, best) == 0;
}

} // namespace

// fontconfig 2.14 loses a few bytes of the system configuration it parses (the reject pattern of
// Debian's 70-no-bitmaps.conf) once per process. Leak-checked builds ignore leaks whose stack
// ends in fontconfig; the library has no frame pointers, so the parse cannot be singled out.
#if defined(__SANITIZE_ADDRESS__)
#define ORBIN_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORBIN_LEAK_CHECKED 1
#endif
#endif
#ifdef ORBIN_LEAK_CHECKED
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
#endif

struct FontRaster::Impl {
  FT_Library library = nullptr;
  defOpenFace primary;
  std::vector<defOpenFace> fallbacks;
  int32_t pixelHeight = 0;
  int32_t lineLimit = 0;
  int32_t weight = 0;

  ~Impl() {
    CloseFaces();
    if (library) FT_Done_FreeType(library);
  }

  void CloseFaces() {
    if (primary.face) FT_Done_Face(primary.face);
    primary = defOpenFace();
    for (defOpenFace& f : fallbacks)
      if (f.face) FT_Done_Face(f.face);
    fallbacks.clear();
  }

  // Opens the face a fontconfig match names.
  bool OpenMatch(FcPattern* match, defOpenFace* out) {
    std::string file = PatternString(match, FC_FILE);
    if (file.empty()) return false;
    int index = 0;
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    FT_Face face = nullptr;
    if (FT_New_Face(library, file.c_str(), index, &face) != 0) return false;
    if (!SizeFace(face, pixelHeight, lineLimit)) {
      FT_Done_Face(face);
      return false;
    }
    out->face = face;
    out->family = PatternString(match, FC_FAMILY);
    out->file = file;
    out->index = index;
    out->embolden = PatternBool(match, FC_EMBOLDEN, false);
    FT_Int32 flags = FT_LOAD_DEFAULT;
    if (!PatternBool(match, FC_EMBEDDED_BITMAP, true)) flags |= FT_LOAD_NO_BITMAP;
    if (!PatternBool(match, FC_HINTING, true)) {
      flags |= FT_LOAD_NO_HINTING;
    } else {
      int style = FC_HINT_FULL;
      FcPatternGetInteger(match, FC_HINT_STYLE, 0, &style);
      if (style == FC_HINT_SLIGHT || style == FC_HINT_NONE) flags |= FT_LOAD_TARGET_LIGHT;
      if (PatternBool(match, FC_AUTOHINT, false)) flags |= FT_LOAD_FORCE_AUTOHINT;
    }
    out->loadFlags = flags;
    return true;
  }

  // The face that draws the code point: the matched one, an opened fallback, or a new fallback
  // found by fontconfig. Sets *glyph to the face's glyph index; none when no face has it.
  defOpenFace* FaceFor(uint32_t codePoint, FT_UInt* glyph) {
    *glyph = FT_Get_Char_Index(primary.face, codePoint);
    if (*glyph) return &primary;
    for (defOpenFace& f : fallbacks) {
      *glyph = FT_Get_Char_Index(f.face, codePoint);
      if (*glyph) return &f;
    }
    if (fallbacks.size() >= kMaxFallbackFaces || codePoint == 0) return nullptr;
    FcPattern* match = Match(MakePattern(nullptr, pixelHeight, weight, codePoint));
    if (!match) return nullptr;
    defOpenFace found;
    bool usable = MatchHasChar(match, codePoint);
    if (usable) {
      std::string file = PatternString(match, FC_FILE);
      int index = 0;
      FcPatternGetInteger(match, FC_INDEX, 0, &index);
      // The matched face or an opened fallback would have answered already.
      usable = !(file == primary.file && index == primary.index);
      for (const defOpenFace& f : fallbacks)
        if (file == f.file && index == f.index) usable = false;
    }
    if (usable) usable = OpenMatch(match, &found);
    FcPatternDestroy(match);
    if (!usable) return nullptr;
    *glyph = FT_Get_Char_Index(found.face, codePoint);
    if (!*glyph) {
      FT_Done_Face(found.face);
      return nullptr;
    }
    fallbacks.push_back(found);
    return &fallbacks.back();
  }

  // Loads (and, for drawing, renders) one glyph of the face into its slot.
  bool Load(defOpenFace* f, FT_UInt glyph, bool render) {
    if (FT_Load_Glyph(f->face, glyph, f->loadFlags) != 0) return false;
    FT_GlyphSlot slot = f->face->glyph;
    if (f->embolden) FT_GlyphSlot_Embolden(slot);
    if (render && slot->format != FT_GLYPH_FORMAT_BITMAP &&
        FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0)
      return false;
    return true;
  }

  bool Copy(FT_GlyphSlot slot, defRasterGlyph* out) {
    const FT_Bitmap& b = slot->bitmap;
    out->advance = Round26Dot6(slot->advance.x);
    out->left = slot->bitmap_left;
    out->top = slot->bitmap_top;
    out->width = out->height = 0;
    out->coverage.clear();
    if (b.width == 0 || b.rows == 0 || !b.buffer) return true;
    if (b.width > (unsigned)kMaxBitmapSide || b.rows > (unsigned)kMaxBitmapSide) return false;
    int32_t w = (int32_t)b.width, h = (int32_t)b.rows;
    int32_t stride = b.pitch < 0 ? -b.pitch : b.pitch;
    out->coverage.assign((size_t)w * (size_t)h, 0);
    for (int32_t y = 0; y < h; ++y) {
      // A negative pitch stores the rows bottom-up.
      const uint8_t* row = b.buffer + (size_t)(b.pitch < 0 ? h - 1 - y : y) * (size_t)stride;
      uint8_t* to = out->coverage.data() + (size_t)y * (size_t)w;
      switch (b.pixel_mode) {
      case FT_PIXEL_MODE_GRAY: {
        int32_t levels = b.num_grays > 1 ? b.num_grays - 1 : 255;
        for (int32_t x = 0; x < w; ++x) to[x] = (uint8_t)(row[x] * 255 / levels);
        break;
      }
      case FT_PIXEL_MODE_MONO:
        for (int32_t x = 0; x < w; ++x) to[x] = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
        break;
      case FT_PIXEL_MODE_BGRA:
        if ((int64_t)stride < (int64_t)w * 4) return false;
        for (int32_t x = 0; x < w; ++x) to[x] = row[x * 4 + 3];
        break;
      default:
        return false;
      }
    }
    out->width = w;
    out->height = h;
    return true;
  }
};

FontRaster::FontRaster() : impl(std::make_unique<Impl>()) {}

FontRaster::~FontRaster() = default;

bool FontRaster::Open(const char* familyUtf8, int32_t pixelHeight, int32_t weight,
                      int32_t lineLimit) {
  Close();
  if (pixelHeight < 1 || pixelHeight > kMaxPixelHeight) return false;
  if (!InitFontconfig()) return false;
  if (!impl->library && FT_Init_FreeType(&impl->library) != 0) {
    impl->library = nullptr;
    return false;
  }
  impl->pixelHeight = pixelHeight;
  impl->lineLimit = lineLimit;
  impl->weight = weight;
  const char* family = familyUtf8 ? familyUtf8 : "";
  FcPattern* match = Match(MakePattern(family, pixelHeight, weight, 0));
  // A Chinese face name asks for Chinese glyphs: when the configuration maps it to a face
  // without them, take the best face for the language instead.
  if (match && !IsAscii(family) && !MatchHasChar(match, kChineseProbe)) {
    FcPatternDestroy(match);
    match = Match(MakePattern(nullptr, pixelHeight, weight, kChineseProbe));
  }
  if (!match) return false;
  bool opened = impl->OpenMatch(match, &impl->primary);
  FcPatternDestroy(match);
  return opened;
}

void FontRaster::Close() {
  impl->CloseFaces();
}

bool FontRaster::IsOpen() const {
  return impl->primary.face != nullptr;
}

std::string FontRaster::Family() const {
  return impl->primary.family;
}

std::string FontRaster::File() const {
  return impl->primary.file;
}

defFaceMetrics FontRaster::Metrics() const {
  defFaceMetrics m;
  if (!IsOpen()) return m;
  const FT_Size_Metrics& s = impl->primary.face->size->metrics;
  m.ascent = Round26Dot6(s.ascender);
  m.descent = Round26Dot6(-s.descender);
  m.lineGap = Round26Dot6(s.height) - m.ascent - m.descent;
  if (m.lineGap < 0) m.lineGap = 0;
  return m;
}

bool FontRaster::HasGlyph(uint32_t codePoint) const {
  return IsOpen() && FT_Get_Char_Index(impl->primary.face, codePoint) != 0;
}

bool FontRaster::Rasterise(uint32_t codePoint, defRasterGlyph* out) {
  if (!IsOpen() || !out) return false;
  FT_UInt glyph = 0;
  defOpenFace* face = impl->FaceFor(codePoint, &glyph);
  out->found = face != nullptr;
  if (!face) face = &impl->primary, glyph = 0;
  return impl->Load(face, glyph, true) && impl->Copy(face->face->glyph, out);
}

bool FontRaster::RasteriseNotdef(defRasterGlyph* out) {
  if (!IsOpen() || !out) return false;
  out->found = false;
  return impl->Load(&impl->primary, 0, true) && impl->Copy(impl->primary.face->glyph, out);
}

int32_t FontRaster::Advance(uint32_t codePoint) {
  if (!IsOpen()) return 0;
  FT_UInt glyph = 0;
  defOpenFace* face = impl->FaceFor(codePoint, &glyph);
  if (!face) face = &impl->primary, glyph = 0;
  if (!impl->Load(face, glyph, false)) return 0;
  return Round26Dot6(face->face->glyph->advance.x);
}
