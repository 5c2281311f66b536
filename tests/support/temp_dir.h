// TempDir: a private folder under /tmp for one test, removed with everything in it.
//   TempDir tmp;
//   std::string path = tmp / "graph.txt";
//   tmp.Write("sub/page.html", "<html>");
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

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
  std::string operator/(const std::string& name) const { return (dir / name).string(); }
  std::string Path() const { return dir.string(); }

  // Writes a file in the folder, making the folders on its way; its path.
  std::string Write(const std::string& name, const std::string& content) const {
    const std::filesystem::path path = dir / name;
    std::error_code ignored;
    std::filesystem::create_directories(path.parent_path(), ignored);
    std::ofstream(path, std::ios::binary) << content;
    return path.string();
  }

  // The names of what the folder (or a folder in it) holds, hidden ones too, sorted.
  std::vector<std::string> Names(const std::string& folder = "") const {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(dir / folder, ignored))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};
