#include "web/page_search.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// The rest of the text, from `at`, with the C library's search.
size_t FindPlain(std::string_view text, size_t at, std::string_view marker) {
  const void* hit = memmem(text.data() + at, text.size() - at, marker.data(), marker.size());
  return hit ? (size_t)(static_cast<const char*>(hit) - text.data()) : kNotFound;
}

#if defined(__x86_64__)
// Candidates are the positions whose byte equals the marker's first byte and whose byte n - 1
// further on equals its last; each block load stays inside the text, and the part too short
// for a block is left to FindPlain.

// The candidate at bit positions of `mask` that is a whole match, or kNotFound.
inline size_t Confirm(const char* s, size_t at, uint32_t mask, std::string_view marker) {
  while (mask) {
    unsigned bit = (unsigned)__builtin_ctz(mask);
    if (std::memcmp(s + at + bit + 1, marker.data() + 1, marker.size() - 2) == 0) return at + bit;
    mask &= mask - 1;
  }
  return kNotFound;
}

size_t FindSse2(std::string_view text, size_t at, std::string_view marker) {
  const char* s = text.data();
  const size_t n = marker.size();
  const __m128i first = _mm_set1_epi8(marker.front()), last = _mm_set1_epi8(marker.back());
  for (; at + n - 1 + 16 <= text.size(); at += 16) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + at));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + at + n - 1));
    auto mask = (uint32_t)_mm_movemask_epi8(
        _mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last)));
    if (mask) {
      size_t hit = Confirm(s, at, mask, marker);
      if (hit != kNotFound) return hit;
    }
  }
  return FindPlain(text, at, marker);
}

__attribute__((target("avx2"))) size_t FindAvx2(std::string_view text, size_t at,
                                                std::string_view marker) {
  const char* s = text.data();
  const size_t n = marker.size();
  const __m256i first = _mm256_set1_epi8(marker.front()), last = _mm256_set1_epi8(marker.back());
  for (; at + n - 1 + 32 <= text.size(); at += 32) {
    __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + at));
    __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + at + n - 1));
    auto mask = (uint32_t)_mm256_movemask_epi8(
        _mm256_and_si256(_mm256_cmpeq_epi8(a, first), _mm256_cmpeq_epi8(b, last)));
    if (mask) {
      size_t hit = Confirm(s, at, mask, marker);
      if (hit != kNotFound) return hit;
    }
  }
  return FindSse2(text, at, marker);
}

bool HasAvx2() {
  static const bool avx2 = (__builtin_cpu_init(), __builtin_cpu_supports("avx2") != 0);
  return avx2;
}
#endif

} // namespace

size_t FindMarker(std::string_view text, size_t from, std::string_view marker) {
  if (from > text.size() || marker.size() > text.size() - from) return kNotFound;
  if (marker.size() < 2) return FindPlain(text, from, marker);
#if defined(__x86_64__)
  return HasAvx2() ? FindAvx2(text, from, marker) : FindSse2(text, from, marker);
#else
  return FindPlain(text, from, marker);
#endif
}
