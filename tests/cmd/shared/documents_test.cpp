/*
 * Covers the path of a document through the shared helpers: text is read into a record, the record
 * is printed as YAML or JSON, and the result goes to a file whose name and mode depend on the
 * request. The parsing and printing tests work in memory. The file tests use relative paths and
 * rely on their fixture having made a fresh directory the current one.
 */
#include "cmd/shared/documents.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "services/vokt/dev/records.hpp"
#include "support/helpers.hpp"
#include "util/fs.hpp"

namespace vokt::cmd {
namespace {

namespace fs = std::filesystem;
namespace dev = services::vokt::dev;

TEST(Documents, JsonOrYamlKeysAndEmptyInput) {
  dev::CreateDevInstanceArgs doc;
  // JSON is accepted after leading white space, with "NAME" filling the Name field despite its
  // case.
  ASSERT_TRUE(yamlOrJSONUnmarshal("  \n {\"NAME\":\"j\"}", doc));
  EXPECT_EQ(doc.Name, "j");

  dev::CreateDevInstanceArgs y;
  // The keys 1 and true are scalars of other kinds in YAML, yet a string map has to receive them
  // as "1" and "true".
  auto st = yamlOrJSONUnmarshal("NAME: n\nconf:\n  envs:\n    1: one\n    true: yes\n", y);
  ASSERT_TRUE(st) << st.error().message();
  EXPECT_EQ(y.Name, "n");
  ASSERT_TRUE(y.Conf && y.Conf->Envs);
  EXPECT_EQ(*y.Conf->Envs, (std::map<std::string, std::string>{{"1", "one"}, {"true", "yes"}}));

  dev::CreateDevInstanceArgs kept;
  kept.Name = "keep";
  // Nothing to read is not an error, and the record is not reset: the name set above must still be
  // there afterwards.
  ASSERT_TRUE(yamlOrJSONUnmarshal("", kept));
  ASSERT_TRUE(yamlOrJSONUnmarshal(" \n\t", kept));
  EXPECT_EQ(kept.Name, "keep");

  // Broken syntax is reported with a fixed prefix. The case after it parses, but a list cannot
  // fill a text field.
  auto bad = yamlOrJSONUnmarshal("a: [1", kept);
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().message().starts_with("yaml parse failed: ")) << bad.error().message();
  auto wrongKind = yamlOrJSONUnmarshal("name: [1]", kept);
  EXPECT_FALSE(wrongKind);
}

TEST(Documents, GenericYamlRoundTripsThroughTheDocumentReader) {
  dev::CreateDevInstanceArgs doc;
  doc.Name = "n<&>";
  doc.Conf.emplace();
  doc.Conf->UpdatedAt = 1742000000;
  doc.Conf->Resources.emplace().CPUs = 4;
  doc.Conf->Resources->Memory = 2500000;
  auto y = genericYAML(doc);
  ASSERT_TRUE(y) << y.error().message();
  // Numbers of this size are printed with an exponent: 2500000 becomes 2.5e+06. Reading the text
  // back has to restore the integers exactly, otherwise an exported document could not be loaded
  // again.
  EXPECT_NE(y->find("    updatedAt: 1.742e+09\n"), std::string::npos) << *y;
  EXPECT_NE(y->find("        memory: 2.5e+06\n"), std::string::npos) << *y;
  // Keys are sorted: conf before creator before name.
  EXPECT_LT(y->find("conf:"), y->find("creator:"));
  EXPECT_LT(y->find("creator:"), y->find("name:"));

  dev::CreateDevInstanceArgs back;
  auto st = yamlOrJSONUnmarshal(*y, back);
  ASSERT_TRUE(st) << st.error().message();
  ASSERT_TRUE(back.Conf && back.Conf->Resources);
  EXPECT_EQ(back.Conf->UpdatedAt, 1742000000);
  EXPECT_EQ(back.Conf->Resources->Memory, 2500000);
  // The characters that printJSON escapes must also survive the way through YAML.
  EXPECT_EQ(back.Name, "n<&>");
}

TEST(Documents, PrintJsonIndentsAndEscapes) {
  dev::Url u{.URL = "a<b>&c"};
  std::ostringstream out;
  ASSERT_TRUE(printJSON(out, u));
  EXPECT_EQ(out.str(), "{\n  \"url\": \"a\\u003cb\\u003e\\u0026c\"\n}\n");
}

// Runs each test in a fresh working directory (and HOME).
class Files : public ::testing::Test {
 protected:
  // Must be declared before root_, which is initialised from it: members are set up in declaration
  // order.
  testsupport::InHomeAndWork dirs_{"vokt-documents"};
  const fs::path& root_ = dirs_.work();
};

TEST_F(Files, ExportTargetsStayInTheWorkspace) {
  struct Case {
    std::string name, format, want;
  };
  // Names are reduced to their last path element and ".." is replaced by "_", so the target cannot
  // climb out of the workspace. In "..." the first two dots are replaced and the third stays,
  // which gives "_.".
  for (const Case& c : std::vector<Case>{
           {"my-dev", "json", "workspace/vokt/my-dev-copy.json"},
           {"my-dev", "yaml", "workspace/vokt/my-dev-copy.yaml"},
           {"a/b..c", "json", "workspace/vokt/b_c-copy.json"},
           {"", "json", "workspace/vokt/.-copy.json"},
           {"x/..", "json", "workspace/vokt/_-copy.json"},
           {"...", "json", "workspace/vokt/_.-copy.json"},
       }) {
    auto p = exportTargetPath("", c.name, c.format);
    ASSERT_TRUE(p) << p.error().message();
    EXPECT_EQ(*p, c.want) << c.name;
  }
  // Asking for a default target already creates the directory, whereas the explicit path below
  // creates nothing.
  EXPECT_TRUE(fs::is_directory(root_ / "workspace" / "vokt"));
  auto given = exportTargetPath("out/x.txt", "ignored", "yaml");
  ASSERT_TRUE(given);
  EXPECT_EQ(*given, "out/x.txt");
  EXPECT_FALSE(fs::exists(root_ / "out"));

  // A file where the workspace directory belongs stops the export.
  fs::remove_all(root_ / "workspace");
  // A plain file now holds the name, so the directory cannot be made and the call returns an error
  // instead of a path.
  ASSERT_TRUE(util::WriteFileAtomic("workspace", "x", 0644));
  auto blocked = exportTargetPath("", "n", "json");
  ASSERT_FALSE(blocked);
  EXPECT_TRUE(blocked.error().message().starts_with("failed to create workspace directory: "));
}

TEST_F(Files, SecretDocumentsArePrivate) {
  ASSERT_TRUE(writeDocumentFile("plain.json", "{}", false));
  ASSERT_TRUE(writeDocumentFile("secret.json", "{}", true));
  // The second write goes over an existing file, and both its new content and its 0600 mode are
  // checked below.
  ASSERT_TRUE(writeDocumentFile("secret.json", "{\"a\":1}", true));  // replaced whole
  struct stat st {};
  ASSERT_EQ(::stat("plain.json", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  ASSERT_EQ(::stat("secret.json", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(*util::ReadFile("secret.json"), "{\"a\":1}");
}

TEST_F(Files, FormatsAndTemplateDirectories) {
  EXPECT_EQ(*documentFormat("YAML", false), "yaml");
  // An empty format becomes json only when the flag is true. The error texts quote the format as
  // it was typed, "Xml" included.
  EXPECT_EQ(*documentFormat("", true), "json");
  auto empty = documentFormat("", false);
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().message(), "unsupported format:  (json / yaml)");
  EXPECT_EQ(documentFormat("Xml", true).error().message(), "unsupported format: Xml (json / yaml)");

  // Keys in the order b, a come out as a, b in YAML, while the json format returns the text as it
  // is.
  EXPECT_EQ(*exportText("{\n  \"b\": 1,\n  \"a\": 2\n}", "yaml"), "a: 2\nb: 1\n");
  EXPECT_EQ(*exportText("{}", "json"), "{}");

  // An empty argument stands for the current directory, returned as a resolved path.
  auto cwd = templateDir("");
  ASSERT_TRUE(cwd);
  EXPECT_EQ(fs::path(*cwd), fs::canonical(root_));
  ASSERT_TRUE(util::WriteFileAtomic("f", "x", 0644));
  // A path that exists but is a file gets a different message from one that cannot be found.
  EXPECT_EQ(templateDir("f").error().message(), "path is not a directory: f");
  EXPECT_EQ(templateDir("nope").error().message(),
            "path does not exist or is not accessible: stat nope: no such file or directory");
}

}  // namespace
}  // namespace vokt::cmd
