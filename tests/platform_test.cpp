// The platform layer's promises, the same on every system: this file is
// built and run against the POSIX layer (with its registry in files) and
// against the Win32 one (under Wine, with Wine's own registry). It uses the
// standard library and the layer's functions only.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "util/config_store.h"
#include "util/dir_tree.h"
#include "util/growable_array.h"
#include "util/platform/adler32.h"
#include "util/platform/files.h"
#include "util/platform/memory.h"
#include "util/platform/output_file.h"
#include "util/platform/sha1.h"

namespace vormap {
namespace {

namespace fs = std::filesystem;

// UTF-8 text of a path, whatever the system's narrow encoding.
std::string utf8(const fs::path& p) {
  const std::u8string s = p.u8string();
  return std::string(s.begin(), s.end());
}
fs::path from_utf8(const std::string& s) { return fs::path(std::u8string(s.begin(), s.end())); }

class scratch {
 public:
  scratch() {
    std::random_device random;
    path_ = fs::temp_directory_path() / ("vormap-platform-" + std::to_string(random()) + std::to_string(random()));
    fs::create_directories(path_);
  }
  ~scratch() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  scratch(const scratch&) = delete;
  scratch& operator=(const scratch&) = delete;
  std::string operator/(const std::string& name) const { return utf8(path_) + "/" + name; }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

void write_file(const std::string& utf8_path, const std::string& content) {
  std::ofstream out(from_utf8(utf8_path), std::ios::binary | std::ios::trunc);
  out << content;
}

std::string read_file(const std::string& utf8_path) {
  std::ifstream in(from_utf8(utf8_path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(utf8(e.path().filename()));
  std::sort(out.begin(), out.end());
  return out;
}

bool equal_ascii_nocase(std::string a, std::string b) {
  const auto lower = [](std::string& s) {
    for (char& c : s)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  };
  lower(a);
  lower(b);
  return a == b;
}

// Names in several scripts, one outside the 16-bit plane (a surrogate pair in
// UTF-16), as files and as a folder.
const char* const unusual_names[] = {"März.vxl", "日本語", "emoji-\xF0\x9F\x97\xBA.txt", "plain.txt"};

TEST(PlatformFiles, ListingGivesUtf8NamesKindsAndSizes) {
  scratch tmp;
  for (const char* name : unusual_names) write_file(tmp / name, std::string(std::strlen(name), 'x'));
  fs::create_directory(from_utf8(tmp / "Ordner-ä"));
  std::vector<platform_dir_entry> entries;
  ASSERT_TRUE(platform_list_dir((tmp / "").c_str(), &entries));  // a trailing separator is fine
  std::vector<std::string> listed;
  for (const platform_dir_entry& e : entries) {
    listed.push_back(e.name);
    EXPECT_EQ(e.status.is_dir, e.name == "Ordner-ä") << e.name;
    if (!e.status.is_dir) {
      EXPECT_EQ(e.status.size, static_cast<int64_t>(e.name.size())) << e.name;
    }
  }
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, names_in(tmp.path()));
  EXPECT_EQ(listed.size(), 5u);

  platform_file_status st;
  ASSERT_TRUE(platform_stat((tmp / "März.vxl").c_str(), &st));
  EXPECT_FALSE(st.is_dir);
  EXPECT_EQ(st.size, 9);
  ASSERT_TRUE(platform_stat((tmp / "Ordner-ä").c_str(), &st));
  EXPECT_TRUE(st.is_dir);
  EXPECT_FALSE(platform_stat((tmp / "missing").c_str(), &st));
  EXPECT_FALSE(platform_list_dir((tmp / "missing").c_str(), &entries));
  EXPECT_TRUE(entries.empty());
}

// The root of the drive (or of the file system) lists, written with either
// separator, and holds the first folder of the temporary folder's path.
TEST(PlatformFiles, DriveRootListsWithEitherSeparator) {
  const fs::path temp = fs::temp_directory_path();
  const std::string root = utf8(temp.root_path());
  std::string first = utf8(*std::next(temp.relative_path().begin(), 0));
  std::string slashes = root;
  std::replace(slashes.begin(), slashes.end(), '\\', '/');
  for (const std::string& form : {root, slashes}) {
    SCOPED_TRACE(form);
    std::vector<platform_dir_entry> entries;
    ASSERT_TRUE(platform_list_dir(form.c_str(), &entries));
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [&](const platform_dir_entry& e) {
      return e.status.is_dir && equal_ascii_nocase(e.name, first);
    })) << first;
    platform_file_status st;
    ASSERT_TRUE(platform_stat(form.c_str(), &st));
    EXPECT_TRUE(st.is_dir);
  }
}

TEST(PlatformFiles, ReplaceReadAndRefuse) {
  scratch tmp;
  const std::string target = tmp / "Kärtchen.cfg";
  ASSERT_TRUE(platform_replace_file(target.c_str(), "first", 5));
  ASSERT_TRUE(platform_replace_file(target.c_str(), "second!", 7));
  std::vector<uint8_t> data;
  ASSERT_TRUE(platform_read_file(target.c_str(), &data));
  EXPECT_EQ(std::string(data.begin(), data.end()), "second!");
  EXPECT_EQ(names_in(tmp.path()), std::vector<std::string>{"Kärtchen.cfg"});  // no temporary file left

  int err = 0;
  EXPECT_EQ(platform_read_bounded(target.c_str(), 6, &data, &err), platform_read_status::too_large);
  EXPECT_EQ(platform_read_bounded(utf8(tmp.path()).c_str(), 100, &data, &err), platform_read_status::not_regular);
  EXPECT_EQ(platform_read_bounded((tmp / "missing").c_str(), 100, &data, &err), platform_read_status::cannot_open);

  // A folder, a file in a missing folder, a read-only file: refused, and
  // the read-only file keeps its content.
  fs::create_directory(from_utf8(tmp / "folder"));
  EXPECT_FALSE(platform_replace_file((tmp / "folder").c_str(), "x", 1));
  EXPECT_FALSE(platform_replace_file((tmp / "missing/file").c_str(), "x", 1));
  fs::permissions(from_utf8(target), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  // Windows refuses a read-only file to everyone; root on Linux may write
  // any file, and so may replace it.
  const bool writable_anyway =
      fs::path::preferred_separator == '/' && std::ofstream(from_utf8(target), std::ios::app).is_open();
  EXPECT_EQ(platform_replace_file(target.c_str(), "third", 5), writable_anyway);
  EXPECT_EQ(read_file(target), writable_anyway ? "third" : "second!");
  fs::permissions(from_utf8(target), fs::perms::owner_write, fs::perm_options::add);
}

// Threads replacing one file at once never share a temporary file: every
// save succeeds, the file always holds one whole content (read through the
// layer, whose readers never stand in a replacement's way), and no
// temporary file stays behind.
TEST(PlatformFiles, ConcurrentReplacementsUseTheirOwnTemporaryFiles) {
  scratch tmp;
  const std::string target = tmp / "shared.bin";
  const std::string contents[2] = {std::string(100000, 'a'), std::string(70000, 'b')};
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t)
    threads.emplace_back([&, t] {
      for (int k = 0; k < 40; ++k)
        if (!platform_replace_file(target.c_str(), contents[t].data(), contents[t].size())) ++failures;
    });
  for (int k = 0; k < 40; ++k) {
    std::vector<uint8_t> data;
    platform_read_file(target.c_str(), &data);
    const std::string now(data.begin(), data.end());
    EXPECT_TRUE(now.empty() || now == contents[0] || now == contents[1]) << now.size();
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(names_in(tmp.path()), std::vector<std::string>{"shared.bin"});
}

// Paths longer than the old 260-character limit work.
TEST(PlatformFiles, LongPaths) {
  scratch tmp;
  std::string dir = tmp / "";
  while (dir.size() < 300) dir += std::string(40, 'd') + "/";
  fs::create_directories(from_utf8(dir));
  const std::string file = dir + "long-päth.vxl";
  ASSERT_GT(file.size(), 300u);
  ASSERT_TRUE(platform_replace_file(file.c_str(), "long", 4));
  std::vector<uint8_t> data;
  ASSERT_TRUE(platform_read_file(file.c_str(), &data));
  EXPECT_EQ(std::string(data.begin(), data.end()), "long");
  std::vector<platform_dir_entry> entries;
  ASSERT_TRUE(platform_list_dir(dir.c_str(), &entries));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "long-päth.vxl");
}

TEST(PlatformFiles, OutputFileMessagesAndNothingLeftBehind) {
  scratch tmp;
  std::string error;
  const std::string missing = tmp / "no folder/map.vxl";
  EXPECT_FALSE(write_output_file(missing, std::string_view("map"), error));
  EXPECT_EQ(error, "cannot create '" + missing + "': No such file or directory");
  EXPECT_FALSE(write_output_file(utf8(tmp.path()), std::string_view("map"), error));
  EXPECT_EQ(error.rfind("cannot write '", 0), 0u) << error;
  // A failing producer leaves no file.
  const std::string target = tmp / "Karte.vxl";
  EXPECT_FALSE(write_output_file(
      target, [](const output_sink& sink, std::string& why) { sink("half", 4); why = "stopped"; return -1; }, error,
      output_links::replace_target));
  EXPECT_EQ(error, "cannot write '" + target + "': stopped");
  EXPECT_TRUE(names_in(tmp.path()).empty());
  ASSERT_TRUE(write_output_file(target, std::string_view("whole"), error)) << error;
  EXPECT_EQ(read_file(target), "whole");
}

TEST(PlatformMemory, HugePagesAreZeroedWritableAndFreed) {
  for (const size_t size : {size_t{1}, size_t{3} << 20}) {
    auto* p = static_cast<uint8_t*>(map_huge_pages(size));
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(std::all_of(p, p + size, [](uint8_t b) { return b == 0; }));
    std::memset(p, 0x5A, size);
    unmap_huge_pages(p, size);
  }
}

// Known answers of both libraries behind the layer, and Adler-32 continued
// across pieces.
TEST(PlatformChecksums, Sha1AndAdler32KnownAnswers) {
  std::array<uint8_t, 20> digest{};
  ASSERT_TRUE(sha1_digest("abc", 3, &digest));
  EXPECT_EQ(digest[0], 0xA9);
  EXPECT_EQ(digest[1], 0x99);
  EXPECT_EQ(digest[19], 0x9D);
  const char* text = "Wikipedia";
  EXPECT_EQ(platform_adler32(1, reinterpret_cast<const uint8_t*>(text), 9), 0x11E60398u);
  const uint32_t half = platform_adler32(1, reinterpret_cast<const uint8_t*>(text), 4);
  EXPECT_EQ(platform_adler32(half, reinterpret_cast<const uint8_t*>(text) + 4, 5), 0x11E60398u);
}

constexpr const char* test_key = "Software\\vormap tests\\platform";

TEST(PlatformRegistry, ValuesRoundTripThroughTheRegistryCalls) {
  reg_key* w = reg_open("wHKCU", test_key);
  ASSERT_NE(w, nullptr);
  const uint8_t binary[] = {0, 1, 2, 0xFF};
  ASSERT_EQ(reg_write_string(w, "Ordner", "C:/Spiele/Karten-ä"), 1);
  ASSERT_EQ(reg_write(w, "bytes", binary, 4), 1);
  reg_close(w);

  reg_key* r = reg_open("rcu", test_key);
  ASSERT_NE(r, nullptr);
  char text[64];
  ASSERT_EQ(reg_read_string(r, "ORDNER", text, sizeof text), 1);  // names ignore case
  EXPECT_STREQ(text, "C:/Spiele/Karten-ä");
  uint8_t bytes[8] = {};
  ASSERT_EQ(reg_read(r, "bytes", bytes, sizeof bytes), 1);
  EXPECT_EQ(std::memcmp(bytes, binary, 4), 0);
  EXPECT_EQ(bytes[4], 0);           // a zero after shorter data
  EXPECT_EQ(reg_read(r, "bytes", bytes, 3), 0);  // too long for the buffer
  EXPECT_EQ(reg_read(r, "absent", bytes, sizeof bytes), 0);
  reg_close(r);

  EXPECT_EQ(reg_open("rHKCU", "Software\\vormap tests\\no such key"), nullptr);
  EXPECT_EQ(reg_open("xHKCU", test_key), nullptr);
  EXPECT_EQ(reg_open("rHKCR", test_key), nullptr);
  EXPECT_EQ(reg_write_string(nullptr, "v", "x"), 0);
}

// The registry value "dirtree" names the folder of dir_tree_get's cache
// files, and the listing of a tree with unusual names is UTF-8.
TEST(PlatformRegistry, DirTreeCacheGoesWhereTheRegistrySays) {
  scratch tmp;
  const std::string tree = tmp / "Bäume";
  fs::create_directories(from_utf8(tree + "/日本語"));
  for (const char* name : unusual_names) write_file(tree + "/日本語/" + name, "x");
  const std::string cache = tmp / "cache-ü";
  fs::create_directory(from_utf8(cache));

  reg_key* key = reg_open("wHKLM", "Software\\AmberFoundry\\vor");
  ASSERT_NE(key, nullptr);
  char old[512] = {};
  const bool had_old = reg_read_string(key, "dirtree", old, sizeof old) == 1;
  ASSERT_EQ(reg_write_string(key, "dirtree", cache.c_str()), 1);

  dir_tree* t = dir_tree_get(tree.c_str());
  ASSERT_NE(t, nullptr);
  std::vector<std::string> files;
  for (const dir_tree_file* f = t->files; f != nullptr && f < t->files + array_count(t->files); ++f)
    files.push_back(std::string(t->dirs[f->dir_index].path) + "|" + f->name);
  dir_tree_free(t);
  if (had_old) reg_write_string(key, "dirtree", old);
  reg_close(key);

  std::sort(files.begin(), files.end());
  std::vector<std::string> expected;
  for (const char* name : unusual_names) expected.push_back(tree + "/日本語|" + name);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(files, expected);
  const std::vector<std::string> cached = names_in(from_utf8(cache));
  ASSERT_EQ(cached.size(), 1u);
  EXPECT_EQ(cached[0].rfind("dirtree_", 0), 0u);
}

}  // namespace
}  // namespace vormap
