// Downloads into the web cache, against a loopback server that the tests start.
#include "platform/http_download.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The signature is given with its length, which makes the body exactly 3008 bytes. Its first bytes
// are what later earns the file the .png ending.
const std::string kPngBytes = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(3000, 'p');

// Polls every 2 ms and gives up after 15 seconds, so a condition that never comes true fails the
// test instead of hanging it. The steady clock keeps the limit independent of changes to the
// system time.
bool Until(const std::function<bool()>& done) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Binary mode keeps the bytes as stored. A file that cannot be opened reads as empty, so a
// comparison with a real body fails.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// gtest builds a new fixture for each test, so tests share neither server nor cache folder. SetUp
// does not create the cache folder; the first download has to.
class HttpDownload : public ::testing::Test {
protected:
  void SetUp() override {
    options.cacheDir = root + "/orbin/web";
    options.connectTimeoutMs = 5000;
    options.totalTimeoutMs = 20000;
    ASSERT_TRUE(server.Start());
  }
  void TearDown() override { server.Stop(); }
  // Every file name in the cache folder.
  std::vector<std::string> CacheFiles() const {
    std::vector<std::string> names;
    // With an error code, a folder that does not exist gives an empty list instead of an
    // exception. The tests for failed downloads rely on this.
    std::error_code ec;
    for (auto& e : fs::directory_iterator(options.cacheDir, ec))
      names.push_back(e.path().filename().string());
    return names;
  }

  // The order of these members matters: root is read from rootDir, so rootDir must be built first,
  // and it is destroyed last, after the server.
  TempDir rootDir;
  const std::string root = rootDir.Path();
  HttpDownloadOptions options;
  LoopbackHttpServer server{40, 30};
};

} // namespace

TEST(HttpUrl, OnlyHttpAndHttpsWithAHostAreFetched) {
  struct Case {
    const char* url;
    const char* sent; // empty: refused
  };
  // Backslashes become slashes up to the query, where they are data and become %5C. Spaces,
  // control bytes and bytes above ASCII are percent-encoded, so \xA4 gives %A4 while \x48 is a
  // plain H. A scheme needs two separators and a host after it.
  const Case cases[] = {
      {"http://a.example/p.jpg", "http://a.example/p.jpg"},
      {"HTTPS://a.example/p.jpg", "HTTPS://a.example/p.jpg"},
      {"http://a.example\\pics\\p.jpg?x=a\\b", "http://a.example/pics/p.jpg?x=a%5Cb"},
      {"http:\\\\a.example\\pics\\p.jpg", "http://a.example/pics/p.jpg"},
      {"https:\\\\a.example\\p.jpg", "https://a.example/p.jpg"},
      {"http:\\\\", ""},
      {"http:\\a.example/", ""},
      {"http://a.example/a b\x01\xA4\x48.jpg", "http://a.example/a%20b%01%A4H.jpg"},
      {"ftp://a.example/p.jpg", ""},
      {"file:///etc/passwd", ""},
      {"javascript:alert(1)", ""},
      {"httpx://a.example/", ""},
      {"http:/a.example/", ""},
      {"http://", ""},
      {"http:///p.jpg", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(NormalizeHttpUrl(c.url), c.sent) << c.url;
  EXPECT_EQ(NormalizeHttpUrl(nullptr), "");
  // The prefix comes on top of kHttpUrlMax characters, so the URL is too long whatever the limit
  // is.
  std::string longUrl = "http://a.example/" + std::string(kHttpUrlMax, 'x');
  EXPECT_EQ(NormalizeHttpUrl(longUrl.c_str()), "");
}

TEST(HttpUrl, CacheNamesComeFromAHashOfTheUrl) {
  // SHA-256 of "abc" and of a two-block message, first 16 bytes.
  EXPECT_EQ(WebCacheKey("abc"), "ba7816bf8f01cfea414140de5dae2223");
  // These 56 bytes, the end marker and the 8-byte length need 65 bytes, one more than a block, so
  // the padding runs into a second block.
  EXPECT_EQ(WebCacheKey("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039");
  EXPECT_EQ(WebCacheKey(""), "e3b0c44298fc1c149afbf4c8996fb924");
  EXPECT_NE(WebCacheKey("http://a.example/1.jpg"), WebCacheKey("http://a.example/2.jpg"));

  struct Case {
    const char* url;
    std::string head;
    const char* ext;
  };
  // A known signature wins over the name in the URL: PNG bytes under x.jpg are stored as .png.
  // Otherwise the ending comes from the last path segment, without query or fragment and in lower
  // case, and .jpeg becomes .jpg. An ending that is not a known image type, such as .exe, becomes
  // .bin.
  const Case cases[] = {
      {"http://a/x.jpg", std::string("\x89PNG\r\n\x1a\n", 8), ".png"},
      {"http://a/x.png", "\xFF\xD8\xFF\xE0", ".jpg"},
      {"http://a/x", "BM....", ".bmp"},
      {"http://a/x", "GIF89a", ".gif"},
      {"http://a/x", "DDS |", ".dds"},
      {"http://a/face.TGA?size=2", "\0\0\2", ".tga"},
      {"http://a/face.JPEG#top", "????", ".jpg"},
      {"http://a/face.exe", "????", ".bin"},
      {"http://a/dir.png/face", "????", ".bin"},
      {"http://a/noext", "", ".bin"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(
        WebCacheExtension(c.url, reinterpret_cast<const uint8_t*>(c.head.data()), c.head.size()),
        c.ext)
        << c.url;
}

TEST(HttpUrl, CacheFolderFollowsXdgCacheHome) {
  ScopedEnv xdg("XDG_CACHE_HOME", "/tmp/xdg-cache");
  EXPECT_EQ(WebCacheDir(), "/tmp/xdg-cache/orbin/web");
  ScopedEnv home("HOME", "/tmp/home-of-test");
  xdg.Set("relative/cache"); // not absolute: ignored
  EXPECT_EQ(WebCacheDir(), "/tmp/home-of-test/.cache/orbin/web");
  // Null removes the variable, which must lead to the same fallback under HOME as a relative path.
  xdg.Set(nullptr);
  EXPECT_EQ(WebCacheDir(), "/tmp/home-of-test/.cache/orbin/web");
}

TEST_F(HttpDownload, StoresTheBodyUnderAHashedNameAndLeavesNoTemporaryFile) {
  server.Set("/pics/face_q.jpg", kPngBytes);
  HttpDownloadResult r = HttpDownloadToCache(server.Url("/pics/face_q.jpg").c_str(), options);
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(r.httpCode, 200);
  std::string name = WebCacheKey(server.Url("/pics/face_q.jpg").c_str()) + ".png";
  EXPECT_EQ(r.path, options.cacheDir + "/" + name);
  EXPECT_EQ(ReadAll(r.path), kPngBytes);
  // A single entry proves that a temporary file used on the way was renamed or removed.
  EXPECT_EQ(CacheFiles(), std::vector<std::string>{name});
  // The folder must be open to its owner alone, mode 0700. The mask leaves out special bits such
  // as set-group-ID.
  EXPECT_EQ(fs::status(options.cacheDir).permissions() & fs::perms::all, fs::perms::owner_all);

  // Backslashes in the path are separators: the same request, the same cache file.
  std::string backslashed =
      "http://127.0.0.1:" + std::to_string(server.Port()) + "\\pics\\face_q.jpg";
  HttpDownloadResult again = HttpDownloadToCache(backslashed.c_str(), options);
  ASSERT_TRUE(again.ok()) << again.error;
  EXPECT_EQ(again.path, r.path);
  // Two entries show that the second call fetched again; a file already in the cache does not save
  // the request.
  EXPECT_EQ(server.Requests(), (std::vector<std::string>{"/pics/face_q.jpg", "/pics/face_q.jpg"}));
}

TEST_F(HttpDownload, FailuresLeaveNothingInTheCache) {
  server.Set("/big", std::string(5000, 'b'));
  LoopbackHttpServer::Response serverError;
  serverError.status = 500;
  serverError.body = "oops";
  server.Set("/error", serverError);
  LoopbackHttpServer::Response toFile;
  toFile.status = 302;
  toFile.location = "file:///etc/passwd";
  server.Set("/to-file", toFile);
  LoopbackHttpServer::Response toOk;
  toOk.status = 302;
  toOk.location = "/big";
  server.Set("/to-big", toOk);

  // /big has 5000 bytes, so this cap of 1000 refuses it both directly and through the redirect.
  HttpDownloadOptions small = options;
  small.maxBytes = 1000;
  struct Case {
    std::string url;
    const HttpDownloadOptions* options;
    HttpDownloadStatus status;
  };
  const Case cases[] = {
      {server.Url("/missing"), &options, HttpDownloadStatus::HttpError},
      {server.Url("/error"), &options, HttpDownloadStatus::HttpError},
      {server.Url("/big"), &small, HttpDownloadStatus::TooLarge},
      {server.Url("/to-big"), &small, HttpDownloadStatus::TooLarge},
      {server.Url("/to-file"), &options, HttpDownloadStatus::BadUrl},
      {"file://" + options.cacheDir, &options, HttpDownloadStatus::BadUrl},
      {"ftp://127.0.0.1:" + std::to_string(server.Port()) + "/big", &options,
       HttpDownloadStatus::BadUrl},
  };
  // The table order matters, since the request list is compared afterwards. Five cases reach the
  // server and the followed redirect adds one request, which makes six.
  for (const Case& c : cases) {
    HttpDownloadResult r = HttpDownloadToCache(c.url.c_str(), *c.options);
    EXPECT_EQ(r.status, c.status) << c.url << ": " << r.error;
    EXPECT_TRUE(r.path.empty());
    EXPECT_FALSE(r.error.empty());
  }
  EXPECT_TRUE(CacheFiles().empty());
  // The refused schemes never reached the server; the redirect to a file was not followed.
  EXPECT_EQ(server.Requests(), (std::vector<std::string>{"/missing", "/error", "/big", "/to-big",
                                                         "/big", "/to-file"}));

  // The redirect to /big within the cap is followed.
  HttpDownloadResult followed = HttpDownloadToCache(server.Url("/to-big").c_str(), options);
  ASSERT_TRUE(followed.ok()) << followed.error;
  EXPECT_EQ(ReadAll(followed.path), std::string(5000, 'b'));
}

TEST_F(HttpDownload, NoServerListeningFails) {
  // Starting and stopping a server yields a port on which nothing listens any more, so the
  // connection is refused. The URL is taken while the server still runs.
  LoopbackHttpServer closed(1, 5);
  ASSERT_TRUE(closed.Start());
  std::string url = closed.Url("/x");
  closed.Stop();
  HttpDownloadResult r = HttpDownloadToCache(url.c_str(), options);
  EXPECT_EQ(r.status, HttpDownloadStatus::Failed);
  EXPECT_TRUE(CacheFiles().empty());
}

TEST_F(HttpDownload, AbortFlagEndsAStalledTransfer) {
  LoopbackHttpServer::Response stalled;
  stalled.body = kPngBytes;
  stalled.stallAfter = 100;
  server.Set("/stall.png", stalled);
  std::atomic<bool> abort{false};
  // The stall limit is 60 seconds and the total limit is off, so neither can end the transfer
  // before the flag does.
  HttpDownloadOptions patient = options;
  patient.abort = &abort;
  patient.stallSeconds = 60;
  patient.totalTimeoutMs = 0;

  HttpDownloadResult r;
  std::thread downloader(
      [&] { r = HttpDownloadToCache(server.Url("/stall.png").c_str(), patient); });
  // Waits until the server has sent its 100 bytes and stopped, so that the flag meets a running
  // transfer and not one still connecting.
  ASSERT_TRUE(Until([&] { return server.Stalled() == 1; }));
  abort = true;
  // The result is written by the other thread and may be read only after the join.
  downloader.join();
  EXPECT_EQ(r.status, HttpDownloadStatus::Aborted);
  EXPECT_EQ(server.Stalled(), 1); // it ended through the flag, not the server's 30 s
  EXPECT_TRUE(CacheFiles().empty());
  server.ReleaseStalls();

  // A raised flag refuses before connecting.
  EXPECT_EQ(HttpDownloadToCache(server.Url("/stall.png").c_str(), patient).status,
            HttpDownloadStatus::Aborted);
  EXPECT_EQ(server.RequestCount(), 1);
}

TEST_F(HttpDownload, StallTimeoutEndsATransferThatStopsMoving) {
  LoopbackHttpServer::Response stalled;
  stalled.body = kPngBytes;
  stalled.stallAfter = 10;
  server.Set("/stall.png", stalled);
  HttpDownloadOptions quick = options;
  // After 10 bytes the rate stays under 100 bytes per second, so the one-second limit ends the
  // transfer well before the 20-second total.
  quick.stallSeconds = 1;
  quick.stallBytesPerSecond = 100;
  HttpDownloadResult r = HttpDownloadToCache(server.Url("/stall.png").c_str(), quick);
  EXPECT_EQ(r.status, HttpDownloadStatus::Failed);
  EXPECT_TRUE(CacheFiles().empty());
}

TEST_F(HttpDownload, TwoDownloadsOfOneUrlAtOnceBothEndWithTheWholeFile) {
  server.Set("/same.png", kPngBytes);
  // The gate must close before the threads start. It holds back the answers, as otherwise the
  // first download could finish before the second began and the two would not overlap.
  server.CloseGate();
  HttpDownloadResult first, second;
  std::thread a([&] { first = HttpDownloadToCache(server.Url("/same.png").c_str(), options); });
  std::thread b([&] { second = HttpDownloadToCache(server.Url("/same.png").c_str(), options); });
  ASSERT_TRUE(server.WaitForRequests(2, 10000)); // both transfers are open at once
  server.OpenGate();
  a.join();
  b.join();
  ASSERT_TRUE(first.ok()) << first.error;
  ASSERT_TRUE(second.ok()) << second.error;
  EXPECT_EQ(first.path, second.path);
  EXPECT_EQ(ReadAll(first.path), kPngBytes);
  // Both downloads end at one name, and neither leaves a temporary file behind.
  EXPECT_EQ(CacheFiles().size(), 1u);
}
