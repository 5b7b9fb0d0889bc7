/*
 * Checks the table that maps file extensions to MIME types, both through the lookup that takes a
 * whole file name and through the table itself. Names go through TypeByExtension, which answers
 * with a default type when no row fits, while Find on the table returns an empty optional, so a
 * missing row can be told from a row that holds the default. Known rows and absent extensions are
 * checked one by one, and totals over a walk of the whole table catch rows added, lost or retyped
 * elsewhere. The last test reads the table from several threads at once and expects a single
 * shared instance.
 */
#include "util/mime.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <thread>
#include <vector>

namespace util {
namespace {

TEST(Mime, TypesByName) {
  // The default type comes out in two ways: "a.bin" has a row that holds it, while "main.py" has
  // no row at all. This test can't tell them apart; the next one does, with Find.
  const std::pair<const char*, const char*> cases[] = {
      {"code.zip", "application/zip"},
      {"vokt/tempfile/a.zip", "application/zip"},
      {"CODE.ZIP", "application/octet-stream"},  // case matters
      {"a.Zip", "application/octet-stream"},
      {"data.json", "text/json"},
      {"main.py", "application/octet-stream"},
      {"Makefile", "application/octet-stream"},
      {"", "application/octet-stream"},
      {"dir.d/file", "application/octet-stream"},  // the last dot is in a folder name
      {"archive.tar.gz", "application/octet-stream"},
      {".zip", "application/zip"},
      {"name.", "application/octet-stream"},
      {"x.rs", "application/rls-services+xml"},
      {"font.otf", "application/vnd.oasis.opendocument.formula-template"},
      {"a.bin", "application/octet-stream"},
      {"a.zi", "application/octet-stream"},  // beside a row, not on it
      {"a.zipx", "application/octet-stream"},
  };
  for (const auto& [name, want] : cases) EXPECT_EQ(TypeByExtension(name), want) << name;
}

TEST(Mime, TheTableHoldsTheFixedRows) {
  const std::map<std::string, std::string> fixed = {
      {".zip", "application/zip"},
      {".tar", "application/x-tar"},
      {".bz2", "application/x-bzip2"},
      {".rar", "application/x-rar-compressed"},
      {".txt", "text/plain"},
      {".text", "text/plain"},
      {".log", "text/plain"},
      {".conf", "text/plain"},
      {".html", "text/html"},
      {".htm", "text/html"},
      {".css", "text/css"},
      {".js", "text/javascript"},
      {".json", "text/json"},
      {".xml", "text/xml"},
      {".xsl", "application/xml"},
      {".csv", "text/csv"},
      {".tsv", "text/tab-separated-values"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".bmp", "image/bmp"},
      {".svg", "image/svg+xml"},
      {".svgz", "image/svg+xml"},
      {".ico", "image/x-icon"},
      {".webp", "image/webp"},
      {".heic", "image/heic"},
      {".tif", "image/tiff"},
      {".tiff", "image/tiff"},
      {".pdf", "application/pdf"},
      {".doc", "application/msword"},
      {".dot", "application/msword"},
      {".xls", "application/vnd.ms-excel"},
      {".ppt", "application/vnd.ms-powerpoint"},
      {".mp3", "audio/mpeg"},
      {".wav", "audio/wav"},
      {".ogg", "application/ogg"},
      {".mp4", "video/mp4"},
      {".avi", "video/x-msvideo"},
      {".mov", "video/quicktime"},
      {".exe", "application/x-msdownload"},
      {".dll", "application/x-msdownload"},
      {".bat", "application/x-msdownload"},
      {".msi", "application/x-msdownload"},
      {".com", "application/x-msdownload"},
      {".c", "text/x-c"},
      {".cc", "text/x-c"},
      {".cpp", "text/x-c"},
      {".h", "text/x-c"},
      {".hh", "text/x-c"},
      {".java", "text/x-java-source"},
      {".sh", "application/x-sh"},
      {".rs", "application/rls-services+xml"},
      {".otf", "application/vnd.oasis.opendocument.formula-template"},
      {".apk", "application/vnd.android.package-archive"},
      {".ipa", "application/vnd.iphone"},
      {".ez", "application/andrew-inset"},
  };
  const auto& m = GetMimeMap();
  for (const auto& [ext, type] : fixed) {
    // The presence check must stop the test, because reading an empty optional on the next line
    // would be undefined.
    auto found = m.Find(ext);
    ASSERT_TRUE(found.has_value()) << ext;
    EXPECT_EQ(*found, type) << ext;
  }
  // These rows hold the default type explicitly, so they must be present, unlike the extensions in
  // the loop after this one.
  for (const char* ext : {".bin", ".dms", ".lha", ".lzh", ".class", ".so", ".iso", ".dmg", ".dist",
                          ".distz", ".pkg", ".bpk", ".dump", ".elc"}) {
    ASSERT_TRUE(m.Find(ext).has_value()) << ext;
    EXPECT_EQ(*m.Find(ext), kDefaultMimeType) << ext;
  }
  for (const char* ext :
       {"gz",   "tgz",  "xz",   "7z",  "jar",  "py",    "md",  "yaml", "yml",  "ipynb",
        "docx", "xlsx", "pptx", "ttf", "woff", "woff2", "mkv", "webm", "flac", "ts"}) {
    // The list leaves out the dot, but keys in the table start with one: "gz" is looked up as
    // ".gz".
    EXPECT_FALSE(m.Find(std::string(".") + ext).has_value()) << ext;
  }
}

TEST(Mime, TableShape) {
  const auto& m = GetMimeMap();
  EXPECT_EQ(m.size(), 647u);
  std::set<std::string> types;
  std::map<std::string, int> byTop;
  int octet = 0;
  for (size_t i = 0; i < m.size(); ++i) {
    const auto [ext, type] = m[i];
    ASSERT_GE(ext.size(), 2u);
    EXPECT_EQ(ext[0], '.') << ext;
    for (char c : ext) EXPECT_FALSE(c >= 'A' && c <= 'Z') << ext;
    size_t slash = type.find('/');
    // Without a slash, substr would take the whole type as its top-level part and give byTop a
    // false key.
    ASSERT_NE(slash, std::string::npos) << type;
    types.emplace(type);
    byTop[std::string(type.substr(0, slash))]++;
    if (type == kDefaultMimeType) ++octet;
    // Two rows with the same extension but different types would fail here, since a lookup can
    // return only one of them.
    EXPECT_EQ(m.Find(ext), type) << ext;  // every row is found by its extension
  }
  // Fewer types than rows, because extensions may share one, as .jpg and .jpeg do.
  EXPECT_EQ(types.size(), 499u);
  // The fourteen extensions looked up in the test above account for all of these.
  EXPECT_EQ(octet, 14);
  const std::map<std::string, int> want = {
      {"application", 464}, {"text", 57},    {"image", 44},  {"video", 31},      {"audio", 28},
      {"model", 12},        {"chemical", 6}, {"message", 4}, {"x-conference", 1}};
  // The counts in want add up to the 647 rows, and a top-level type not listed there fails the
  // comparison too.
  EXPECT_EQ(byTop, want);
}

TEST(Mime, ConcurrentFirstUseSeesOneFullTable) {
  std::vector<std::thread> threads;
  std::vector<const void*> seen(8);
  std::vector<size_t> sizes(8);
  for (int i = 0; i < 8; ++i) {
    // i is captured by value because the loop goes on changing it. Each thread writes just its own
    // element of vectors sized beforehand, so no lock is needed.
    threads.emplace_back([&, i] {
      sizes[i] = GetMimeMap().size();
      seen[i] = &GetMimeMap();
    });
  }
  // Joining first makes the threads' writes visible to the checks below.
  for (auto& t : threads) t.join();
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(sizes[i], 647u);
    EXPECT_EQ(seen[i], seen[0]);
  }
}

}  // namespace
}  // namespace util
