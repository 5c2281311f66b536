// TempDir: a private folder under /tmp for one test, removed with everything in it.
//   TempDir tmp;
//   std::string path = tmp / "graph.txt";
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

struct TempDir {
  std::filesystem::path dir;

  TempDir() {
    char pattern[] = "/tmp/orbin-test-XXXXXX";
    if (const char* made = mkdtemp(pattern)) dir = made;
  }
  ~TempDir() {
    std::error_code ignored;
    if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string operator/(const char* name) const { return (dir / name).string(); }
};
