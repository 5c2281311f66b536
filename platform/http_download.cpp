/*
 * Fetches a URL over HTTP with libcurl and leaves the body as a file named by a hash.
 * HttpDownloadToCache drives it: the URL is normalized first, and that cleaned form is both what
 * is sent and what is hashed, so spellings that normalize alike share a cache name. During the
 * transfer libcurl calls back into WriteBody and Progress, which share one Transfer on the
 * caller's stack and leave there the reason for a stop. After it, the flags and the curl code are
 * turned into one status, and the first body bytes choose the extension for the final rename.
 */
#include "platform/http_download.h"

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// --- SHA-256, for cache names that another URL cannot be made to share ---------------------

struct Sha256 {
  // The running state starts from the standard's initial values and Finish does not restore them,
  // so each object hashes a single message.
  uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                   0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  // Bytes waiting for a full block; between calls of Add, used stays in 0..63.
  uint8_t block[64];
  size_t used = 0;
  // Message length in bytes; Finish turns it into bits.
  uint64_t total = 0;

  // n must be 1..31: with 0 the left shift would be by 32, which is undefined for a 32-bit value.
  static uint32_t Rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

  // Mixes the full 64-byte block into h. It leaves used alone, so the caller must reset it.
  void Compress() {
    static const uint32_t k[64] = {
        0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4,
        0xab1c5ed5, 0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe,
        0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f,
        0x4a7484aa, 0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7,
        0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc,
        0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b,
        0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116,
        0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
        0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7,
        0xc67178f2};
    uint32_t w[64];
    // Words are read big-endian byte by byte, so the result does not depend on the machine's byte
    // order.
    for (int i = 0; i < 16; ++i)
      w[i] = (uint32_t)block[4 * i] << 24 | (uint32_t)block[4 * i + 1] << 16 |
             (uint32_t)block[4 * i + 2] << 8 | (uint32_t)block[4 * i + 3];
    // Each further word reaches back at most 16 places, to words already filled in.
    for (int i = 16; i < 64; ++i) {
      uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
      uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
    for (int i = 0; i < 64; ++i) {
      uint32_t t1 =
          hh + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + k[i] + w[i];
      uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
      hh = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + t2;
    }
    // The old state is added to, not replaced, which chains this block to the ones before it.
    h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e, h[5] += f, h[6] += g, h[7] += hh;
  }

  // Fills the block and compresses whenever it is full. With used at 0, 100 bytes cause one
  // Compress and leave 36 bytes waiting.
  void Add(const uint8_t* data, size_t n) {
    total += n;
    while (n) {
      size_t take = std::min(n, sizeof block - used);
      std::memcpy(block + used, data, take);
      used += take, data += take, n -= take;
      if (used == sizeof block) {
        Compress();
        used = 0;
      }
    }
  }

  void Finish(uint8_t out[32]) {
    // Taken before padding, because Add counts the padding bytes into total as well.
    uint64_t bits = total * 8;
    uint8_t pad = 0x80;
    // Padding is 0x80, then zeros up to 56, leaving 8 bytes for the length. A 3-byte message gets
    // 52 zeros; with 60 bytes waiting, three zeros finish that block and 56 more start another.
    Add(&pad, 1);
    pad = 0;
    while (used != 56) Add(&pad, 1);
    uint8_t length[8];
    for (int i = 0; i < 8; ++i) length[i] = (uint8_t)(bits >> (56 - 8 * i));
    // These 8 bytes bring used to 64, so Add compresses the last block and h is final.
    Add(length, 8);
    for (int i = 0; i < 8; ++i)
      for (int j = 0; j < 4; ++j) out[4 * i + j] = (uint8_t)(h[i] >> (24 - 8 * j));
  }
};

// --- URLs -------------------------------------------------------------------------------------

bool StartsWithNoCase(const char* text, const char* prefix) {
  // Only text is folded, so prefix must be lower case. A shorter text stops the loop at its
  // terminating zero, which matches no prefix character.
  for (; *prefix; ++text, ++prefix) {
    char c = *text;
    if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
    if (c != *prefix) return false;
  }
  return true;
}

// Length of the scheme's "http://" or "https://", 0 for any other URL.
// Backslash separators count too (a friends page's escaped picture URLs come out as
// "http:" and two backslashes); NormalizeHttpUrl turns them into slashes.
size_t HttpSchemeLength(const char* url) {
  if (StartsWithNoCase(url, "http://") || StartsWithNoCase(url, "http:\\\\")) return 7;
  if (StartsWithNoCase(url, "https://") || StartsWithNoCase(url, "https:\\\\")) return 8;
  return 0;
}

// --- the cache folder -------------------------------------------------------------------------

// Makes every missing folder of `path` with mode 0700. True when it ends as a directory.
bool MakeFolders(const std::string& path) {
  if (path.empty()) return false;
  // Starts at 1 so that the leading slash is not taken as an empty name. "/a/b" makes "/a" at 2
  // and "/a/b" at 4.
  for (size_t at = 1; at <= path.size(); ++at) {
    if (at != path.size() && path[at] != '/') continue;
    std::string part = path.substr(0, at);
    // An existing entry is accepted here whatever its kind; the stat below catches a last part
    // that is not a directory.
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// --- the transfer -----------------------------------------------------------------------------

struct Transfer {
  // The callbacks' shared state. HttpDownloadToCache opens and closes fd; the callbacks only
  // borrow it.
  int fd = -1;
  int64_t written = 0;
  int64_t maxBytes = 0;
  bool tooLarge = false;
  bool writeFailed = false;
  // The body's first bytes, kept for WebCacheExtension, whose longest signature is 8 bytes.
  uint8_t head[16];
  size_t headSize = 0;
  const std::atomic<bool>* abort = nullptr;
};

// Returning anything but n makes libcurl end the transfer with a write error, so a flag is set
// first to tell the causes apart.
size_t WriteBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t n = size * count;
  // Checked before writing, so the file never grows past the cap. With a cap of 0 the first
  // non-empty piece is refused.
  if (t->written + (int64_t)n > t->maxBytes) {
    t->tooLarge = true;
    return 0;
  }
  // The first piece may be shorter than head, so it is filled across calls.
  if (t->headSize < sizeof t->head) {
    size_t take = std::min(n, sizeof t->head - t->headSize);
    std::memcpy(t->head + t->headSize, data, take);
    t->headSize += take;
  }
  for (size_t done = 0; done < n;) {
    ssize_t w = write(t->fd, data + done, n - done);
    // An interrupted write is repeated, and a short one continues from done.
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      t->writeFailed = true;
      return 0;
    }
    done += (size_t)w;
  }
  t->written += (int64_t)n;
  return n;
}

// A nonzero return makes libcurl stop with CURLE_ABORTED_BY_CALLBACK.
int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  return t->abort && t->abort->load() ? 1 : 0;
}

// For failures before a transfer has run: httpCode stays 0 and no file is removed here.
HttpDownloadResult Fail(HttpDownloadStatus status, std::string error) {
  HttpDownloadResult r;
  r.status = status;
  r.error = std::move(error);
  return r;
}

// Shared by all calls, so that first downloads started at once on several threads initialise
// libcurl once, before any of them makes a handle.
std::once_flag curlInit;

} // namespace

std::string NormalizeHttpUrl(const char* url) {
  if (!url) return {};
  size_t length = std::strlen(url);
  size_t scheme = HttpSchemeLength(url);
  if (!scheme || length > kHttpUrlMax) return {};
  std::string out;
  out.reserve(length + 16);
  bool inQuery = false;
  static const char hex[] = "0123456789ABCDEF";
  for (size_t i = 0; i < length; ++i) {
    // Unsigned, so that bytes from 0x80 up pass the range test below and give valid hex indexes.
    auto c = (uint8_t)url[i];
    if (c == '?' || c == '#') inQuery = true;
    if (c == '\\' && !inQuery) {
      out += '/';
    } else if (c <= 0x20 || c >= 0x7F || c == '\\') {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += (char)c;
    }
  }
  // A host must follow the scheme.
  if (out.size() <= scheme || out[scheme] == '/' || out[scheme] == '?' || out[scheme] == '#')
    return {};
  // Checked again because escaping turns one byte into three.
  if (out.size() > kHttpUrlMax) return {};
  return out;
}

// Relative values of either variable are ignored, so the folder never depends on the working
// directory.
std::string WebCacheDir() {
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  if (xdg && xdg[0] == '/') return std::string(xdg) + "/orbin/web";
  std::string home;
  const char* env = std::getenv("HOME");
  if (env && env[0] == '/') {
    home = env;
  } else {
    struct passwd pw, *found = nullptr;
    char buffer[4096];
    // pw's strings live in buffer, so the home path is copied before this scope ends.
    if (getpwuid_r(getuid(), &pw, buffer, sizeof buffer, &found) == 0 && found && pw.pw_dir &&
        pw.pw_dir[0] == '/')
      home = pw.pw_dir;
  }
  if (home.empty()) return {};
  return home + "/.cache/orbin/web";
}

// A null URL hashes like an empty one.
std::string WebCacheKey(const char* url) {
  Sha256 sha;
  if (url) sha.Add(reinterpret_cast<const uint8_t*>(url), std::strlen(url));
  uint8_t digest[32];
  sha.Finish(digest);
  static const char hex[] = "0123456789abcdef";
  std::string key;
  // Half of the 32-byte digest is used: 16 bytes give the 32 digits.
  for (int i = 0; i < 16; ++i) {
    key += hex[digest[i] >> 4];
    key += hex[digest[i] & 15];
  }
  return key;
}

// The signature wins over the URL: PNG bytes from a path ending in ".jpg" get ".png".
std::string WebCacheExtension(const char* url, const uint8_t* head, size_t headSize) {
  auto starts = [&](const char* magic, size_t n) {
    return headSize >= n && std::memcmp(head, magic, n) == 0;
  };
  if (starts("\x89PNG\r\n\x1a\n", 8)) return ".png";
  if (starts("\xFF\xD8\xFF", 3)) return ".jpg";
  if (starts("GIF8", 4)) return ".gif";
  if (starts("DDS ", 4)) return ".dds";
  if (starts("BM", 2)) return ".bmp";
  // TGA has no signature: trust the URL path's extension for the kinds the loaders read.
  if (url) {
    const char* end = url + std::strcspn(url, "?#");
    // Walks back to just after the last dot, stopping at a separator so that a dot in a folder
    // name does not count. "/pic.TGA?x=1" gives ".tga"; "/v1.2/pic" falls through to ".bin".
    const char* dot = end;
    while (dot > url && dot[-1] != '.' && dot[-1] != '/' && dot[-1] != '\\') --dot;
    if (dot > url && dot[-1] == '.' && end - dot <= 4) {
      std::string ext(dot, end);
      for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
      if (ext == "tga" || ext == "png" || ext == "bmp" || ext == "dds") return "." + ext;
      if (ext == "jpg" || ext == "jpeg") return ".jpg";
    }
  }
  return ".bin";
}

HttpDownloadResult HttpDownloadToCache(const char* url, const HttpDownloadOptions& options) {
  std::string sent = NormalizeHttpUrl(url);
  if (sent.empty()) return Fail(HttpDownloadStatus::BadUrl, "not an http or https URL");
  if (options.abort && options.abort->load()) return Fail(HttpDownloadStatus::Aborted, "aborted");

  std::string dir = options.cacheDir.empty() ? WebCacheDir() : options.cacheDir;
  if (!MakeFolders(dir)) return Fail(HttpDownloadStatus::CacheError, "no web cache folder");
  std::string key = WebCacheKey(sent.c_str());
  // In the same folder as the final name, so the rename stays within one file system. mkstemp
  // replaces the X's, giving simultaneous downloads of one URL separate files.
  std::string temp = dir + "/." + key + ".XXXXXX";
  Transfer t;
  t.fd = mkstemp(temp.data());
  if (t.fd < 0) return Fail(HttpDownloadStatus::CacheError, "cannot make a file in the web cache");
  t.maxBytes = options.maxBytes > 0 ? options.maxBytes : 0;
  t.abort = options.abort;

  std::call_once(curlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  CURL* curl = curl_easy_init();
  if (!curl) {
    // failWith does not exist yet, so the temporary file is closed and removed by hand.
    close(t.fd);
    unlink(temp.c_str());
    return Fail(HttpDownloadStatus::Failed, "cannot start a transfer");
  }
  // Loopback never goes through a proxy; other hosts follow the user's proxy settings.
  std::string noProxy = "localhost,127.0.0.1,::1";
  // Setting CURLOPT_NOPROXY makes libcurl ignore these variables, so both spellings are appended
  // to the list.
  if (const char* env = std::getenv("no_proxy"); env && *env) noProxy += std::string(",") + env;
  if (const char* env = std::getenv("NO_PROXY"); env && *env) noProxy += std::string(",") + env;

  // libcurl writes into this during the transfer, so it must outlive the handle.
  char curlError[CURL_ERROR_SIZE] = "";
  curl_easy_setopt(curl, CURLOPT_URL, sent.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  // Keeps libcurl from using signals for timeouts, which would be unsuitable in a threaded
  // program.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(curl, CURLOPT_NOPROXY, noProxy.c_str());
  curl_easy_setopt(curl, CURLOPT_USERAGENT, "Orbin");
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
  // At least 1, since libcurl reads 0 as its own default timeout.
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, (long)std::max(options.connectTimeoutMs, 1));
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, (long)std::max(options.totalTimeoutMs, 0));
  // Both stall values are kept at 1 or more, because 0 would switch the stall check off.
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, (long)std::max(options.stallSeconds, 1));
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, (long)std::max(options.stallBytesPerSecond, 1));
  // Lets libcurl refuse an announced length early; WriteBody still counts what arrives.
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, (curl_off_t)t.maxBytes);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
  // Without this libcurl never calls Progress, and the abort flag would go unread during the
  // transfer.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, Progress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, curlError);

  CURLcode code = curl_easy_perform(curl);
  long httpCode = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &httpCode);
  curl_easy_cleanup(curl);
  // Closed before the rename, and its result kept, because a delayed write error may only show up
  // here.
  bool closed = close(t.fd) == 0;

  HttpDownloadResult result;
  result.httpCode = (int32_t)httpCode;
  // Every failure from here on goes through this, so the temporary file is removed and httpCode is
  // still reported.
  auto failWith = [&](HttpDownloadStatus status, std::string error) {
    unlink(temp.c_str());
    result.status = status;
    result.error = std::move(error);
    return result;
  };
  // The order matters: when WriteBody stops a transfer, code is just a write error, so its flags
  // must be tested before the general failure at the end.
  if (code == CURLE_ABORTED_BY_CALLBACK) return failWith(HttpDownloadStatus::Aborted, "aborted");
  if (code == CURLE_FILESIZE_EXCEEDED || t.tooLarge)
    return failWith(HttpDownloadStatus::TooLarge, "the picture is too large");
  // CURLOPT_FAILONERROR covers 400 and up; the range test also turns away a final 3xx, such as a
  // 304.
  if (code == CURLE_HTTP_RETURNED_ERROR || (code == CURLE_OK && (httpCode < 200 || httpCode > 299)))
    return failWith(HttpDownloadStatus::HttpError, "HTTP status " + std::to_string(httpCode));
  if (code == CURLE_UNSUPPORTED_PROTOCOL)
    return failWith(HttpDownloadStatus::BadUrl, "redirected to a URL that is not http or https");
  if (t.writeFailed || !closed)
    return failWith(HttpDownloadStatus::CacheError, "cannot write the web cache");
  if (code != CURLE_OK)
    return failWith(HttpDownloadStatus::Failed,
                    curlError[0] ? std::string(curlError) : std::string(curl_easy_strerror(code)));

  std::string path = dir + "/" + key + WebCacheExtension(sent.c_str(), t.head, t.headSize);
  // Replaces an earlier file of that name in one step, so a reader that has it open keeps the old
  // contents.
  if (rename(temp.c_str(), path.c_str()) != 0)
    return failWith(HttpDownloadStatus::CacheError, "cannot place the file in the web cache");
  result.status = HttpDownloadStatus::Ok;
  result.path = std::move(path);
  return result;
}
