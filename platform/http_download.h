// Downloading a picture URL into the program's web cache.
//
// The cache is $XDG_CACHE_HOME/orbin/web/ (~/.cache/orbin/web/ when that is unset), made private
// (0700) when missing. A file's name comes from a hash of the whole URL, never from the URL's own
// path, with an extension that says what the bytes are (".png", ".jpg", ...) so that the picture
// loaders pick the right decoder. The body goes to a temporary file beside it that is renamed into
// place only when the transfer is complete, so a reader never sees a partial picture and two
// downloads of one URL at once both end with a whole file.
//
// Only http and https URLs are fetched, redirects too; TLS certificates and host names are
// verified. Connect, stall and overall timeouts and a size cap bound every transfer, and an abort
// flag that another thread raises ends a running transfer within about a second.
// Safe to call from several threads at once.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

enum class HttpDownloadStatus : int32_t {
  Ok,
  BadUrl,     // empty, too long, or not http/https
  Failed,     // connection, TLS, timeout or protocol failure
  HttpError,  // the server answered with a status other than 2xx
  TooLarge,   // the body passed the size cap
  Aborted,    // the abort flag was raised
  CacheError, // the cache folder or file could not be written
};

struct HttpDownloadOptions {
  std::string cacheDir;             // empty: WebCacheDir()
  int32_t connectTimeoutMs = 15000; // to have a connection
  int32_t stallSeconds = 30;        // give up when slower than stallBytesPerSecond this long
  int32_t stallBytesPerSecond = 16;
  int32_t totalTimeoutMs = 120000;          // the whole transfer; 0: no limit
  int64_t maxBytes = 32ll << 20;            // the body's size cap
  const std::atomic<bool>* abort = nullptr; // raised by another thread: stop now
};

struct HttpDownloadResult {
  HttpDownloadStatus status = HttpDownloadStatus::Failed;
  std::string path;  // the cached file, when Ok
  std::string error; // a one-line reason, when not Ok
  int32_t httpCode = 0;
  bool ok() const { return status == HttpDownloadStatus::Ok; }
};

// Longest URL accepted.
constexpr size_t kHttpUrlMax = 8192;

// Downloads `url` into the cache. Backslashes before the query are read as path separators.
HttpDownloadResult HttpDownloadToCache(const char* url, const HttpDownloadOptions& options);

// The URL as it is sent: backslashes before the query become slashes, and spaces, control bytes
// and bytes above 0x7E are percent-encoded. Empty when the URL is not http or https (any letter
// case), has no host, or is longer than kHttpUrlMax.
std::string NormalizeHttpUrl(const char* url);

// The default cache folder (not created): $XDG_CACHE_HOME/orbin/web, else ~/.cache/orbin/web.
// Empty when neither that variable nor a home folder is known.
std::string WebCacheDir();

// The hash part of a URL's cache file name: 32 lower-case hex digits.
std::string WebCacheKey(const char* url);

// The file extension (with its dot) for a body that begins with `head`: the picture kind read
// from its first bytes, else from the URL path's extension when it is one the loaders know, else
// ".bin".
std::string WebCacheExtension(const char* url, const uint8_t* head, size_t headSize);
