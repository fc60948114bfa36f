// Files served from a folder: content types, HEAD, folders, and every way a
// request path could try to leave the folder.
#include "platform/fileserver/fileserver.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/http/file_body.h"
#include "process.h"

namespace fs = std::filesystem;
using platform::http::Context;
using platform::http::Engine;
using platform::http::Request;

namespace {

// A working folder with a secret outside static/ and links out of it.
class StaticFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    wd_.Write("config/settings.yml", "secret: yes\n");
    wd_.Write("static/x.js", "console.log(1)");
    wd_.Write("static/css/a.CSS", "body{}");
    wd_.Write("static/logo.png", "\x89PNG");
    wd_.Write("static/data.bin", "raw");
    wd_.Write("static/%2e%2e/config/settings.yml", "decoy inside static");
    fs::create_directories(root() / "empty");
    fs::create_symlink(fs::path(wd_.path()) / "config", root() / "out");
    fs::create_symlink(fs::path(wd_.path()) / "config/settings.yml", root() / "settings.yml");
    fs::create_symlink(root() / "x.js", root() / "same.js");
    fs::create_symlink(root() / "css", root() / "styles");
    platform::fileserver::SetContentType(".js", "application/javascript");
    platform::fileserver::Static(engine_, "/static", root().string());
  }

  fs::path root() const { return fs::path(wd_.path()) / "static"; }

  // Serves `target` exactly as the request line carried it.
  struct Answer {
    int status;
    std::string content_type, body;
  };
  Answer serve(const std::string& method, const std::string& target) {
    Request r;
    r.method = method;
    r.target = target;
    Context c(std::move(r));
    engine_.ServeHTTP(c);
    return {c.StatusCode(), std::string(c.ResponseHeader("Content-Type")), body_of(c.GetResponse())};
  }

  // The bytes the server would send: a file body is read whole here.
  static std::string body_of(const platform::http::Response& r) {
    if (!r.file) return r.body;
    EXPECT_TRUE(r.body.empty());
    std::string out(r.file->Size(), '\0');
    EXPECT_EQ(r.file->ReadAt(0, out.data(), out.size()), static_cast<std::int64_t>(out.size()));
    return out;
  }

  testsupport::TempDir wd_;
  Engine engine_;
};

}  // namespace

TEST_F(StaticFolder, ServesFilesWithTheirContentType) {
  struct Case {
    std::string target, type, body;
  } cases[] = {
      {"/static/x.js", "application/javascript", "console.log(1)"},
      {"/static/css/a.CSS", "text/css; charset=utf-8", "body{}"},
      {"/static/logo.png", "image/png", "\x89PNG"},
      {"/static/data.bin", "application/octet-stream", "raw"},
      {"/static/same.js", "application/javascript", "console.log(1)"},  // a link that stays inside
      {"/static/styles/a.CSS", "text/css; charset=utf-8", "body{}"},    // a folder link that stays inside
      {"/static//css//a.CSS", "text/css; charset=utf-8", "body{}"},
      {"/static/%63ss/a.CSS", "text/css; charset=utf-8", "body{}"},
  };
  for (const auto& c : cases) {
    auto a = serve("GET", c.target);
    EXPECT_EQ(a.status, 200) << c.target;
    EXPECT_EQ(a.content_type, c.type) << c.target;
    EXPECT_EQ(a.body, c.body) << c.target;
  }
}

TEST_F(StaticFolder, HeadAnswersLikeGet) {
  // The server sends HEAD answers without their body; the length stays.
  auto a = serve("HEAD", "/static/x.js");
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.content_type, "application/javascript");
  EXPECT_EQ(a.body.size(), std::string("console.log(1)").size());
}

TEST_F(StaticFolder, FilesAreAnsweredAsFileBodiesNotCopiesInMemory) {
  wd_.Write("static/big.bin", std::string(3 * 1024 * 1024, 'b'));
  Request r;
  r.method = "GET";
  r.target = "/static/big.bin";
  Context c(std::move(r));
  engine_.ServeHTTP(c);
  ASSERT_EQ(c.StatusCode(), 200);
  ASSERT_TRUE(c.GetResponse().file);
  EXPECT_EQ(c.GetResponse().file->Size(), 3u * 1024 * 1024);
  EXPECT_TRUE(c.GetResponse().body.empty());
  // Something that is not a regular file in a file's place is not opened.
  ASSERT_EQ(mkfifo((root() / "pipe").c_str(), 0600), 0);
  EXPECT_FALSE(platform::http::FileBody::Open(root() / "pipe"));
  EXPECT_FALSE(platform::http::FileBody::Open(root() / "css"));
}

TEST_F(StaticFolder, NeverLeavesTheFolder) {
  for (std::string target : {
           "/static/../config/settings.yml",
           "/static/%2e%2e/config/settings.yml",
           "/static/%2E%2E/config/settings.yml",
           "/static/.%2e/config/settings.yml",
           "/static/..%2fconfig%2fsettings.yml",
           "/static/%2e%2e%2fconfig%2fsettings.yml",
           "/static/css/../../config/settings.yml",
           "/static/..%5cconfig%5csettings.yml",
           "/static/..\\config\\settings.yml",
           "/static/x.js%00.png",
           "/static/out/settings.yml",  // folder link pointing outside
           "/static/settings.yml",      // file link pointing outside
           "/static/./x.js",
       }) {
    for (std::string method : {"GET", "HEAD"}) {
      auto a = serve(method, target);
      EXPECT_EQ(a.status, 404) << method << " " << target;
      EXPECT_EQ(a.body.find("secret"), std::string::npos) << method << " " << target;
    }
  }
}

TEST_F(StaticFolder, DoubleEncodingIsTakenLiterally) {
  // "%252e%252e" decodes once, to a folder really named "%2e%2e".
  auto a = serve("GET", "/static/%252e%252e/config/settings.yml");
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.body, "decoy inside static");
}

TEST_F(StaticFolder, FoldersAreNotListed) {
  for (std::string target : {"/static/", "/static/css", "/static/css/", "/static/empty/", "/static/out/"}) {
    auto a = serve("GET", target);
    EXPECT_EQ(a.status, 404) << target;
    EXPECT_EQ(a.body, "404 page not found") << target;
  }
}

TEST(ContentTypes, KnownByExtensionRegardlessOfCase) {
  EXPECT_EQ(platform::fileserver::ContentTypeOf("a/b/INDEX.HTML"), "text/html; charset=utf-8");
  EXPECT_EQ(platform::fileserver::ContentTypeOf("icon.svg"), "image/svg+xml");
  EXPECT_EQ(platform::fileserver::ContentTypeOf("noext"), "application/octet-stream");
  EXPECT_EQ(platform::fileserver::ContentTypeOf("dir.d/noext"), "application/octet-stream");
}

TEST_F(StaticFolder, FilesOfInertFoldersNeverRunScript) {
  wd_.Write("static/uploadfile/page.html", "<script>alert(1)</script>");
  wd_.Write("static/uploadfile/pic.svg", "<svg/>");
  wd_.Write("static/uploadfile/app.js", "alert(1)");
  wd_.Write("static/uploadfile/a.xml", "<a/>");
  wd_.Write("static/uploadfile/avatar.png", "\x89PNG");
  // Types the table lacks are served as application/octet-stream; a browser
  // may still run them by their name, so they go as downloads too.
  for (const char* name : {"p.xhtml", "p.xht", "p.shtml", "p.xsl", "p.svgz", "p.html", "p.svg", "p.css", "p.json"})
    wd_.Write(std::string("static/uploadfile/") + name, "<script>alert(1)</script>");
  wd_.Write("static/uploadfile/doc.pdf", "%PDF-1.4");
  wd_.Write("static/uploadfile/note.txt", "<script>alert(1)</script>");
  wd_.Write("static/page.html", "<p>own page</p>");
  fs::create_symlink(root() / "uploadfile/page.html", root() / "linked.html");
  // An inert folder that is itself a link: the folder it leads to is inert.
  wd_.Write("static/kept/page.html", "<script>alert(1)</script>");
  fs::create_symlink(root() / "kept", root() / "linkedfolder");
  platform::fileserver::Static(engine_, "/inert", root().string(), {.inert_folders = {"uploadfile", "linkedfolder"}});
  struct Case {
    std::string target, sandbox, disposition;
  } cases[] = {
      {"/inert/uploadfile/p.xhtml", "sandbox", "attachment"},
      {"/inert/uploadfile/p.xht", "sandbox", "attachment"},
      {"/inert/uploadfile/p.shtml", "sandbox", "attachment"},
      {"/inert/uploadfile/p.xsl", "sandbox", "attachment"},
      {"/inert/uploadfile/p.svgz", "sandbox", "attachment"},
      {"/inert/uploadfile/p.html", "sandbox", "attachment"},
      {"/inert/uploadfile/p.svg", "sandbox", "attachment"},
      {"/inert/uploadfile/p.css", "sandbox", "attachment"},
      {"/inert/uploadfile/p.json", "sandbox", "attachment"},
      {"/inert/uploadfile/doc.pdf", "sandbox", ""},
      {"/inert/uploadfile/note.txt", "sandbox", ""},  // plain text, and the browser may not sniff it
      {"/inert/uploadfile/page.html", "sandbox", "attachment"},
      {"/inert/uploadfile/pic.svg", "sandbox", "attachment"},
      {"/inert/uploadfile/app.js", "sandbox", "attachment"},
      {"/inert/uploadfile/a.xml", "sandbox", "attachment"},
      {"/inert/uploadfile/avatar.png", "sandbox", ""},  // images still show inline
      {"/inert/uploadfile//page.html", "sandbox", "attachment"},
      {"/inert/linked.html", "sandbox", "attachment"},  // reached by a link from outside the folder
      {"/inert/kept/page.html", "sandbox", "attachment"},
      {"/inert/linkedfolder/page.html", "sandbox", "attachment"},
      {"/inert/page.html", "", ""},
      {"/static/uploadfile/page.html", "", ""},  // a route without inert folders
  };
  for (const auto& c : cases) {
    for (std::string method : {"GET", "HEAD"}) {
      Request r;
      r.method = method;
      r.target = c.target;
      Context ctx(std::move(r));
      engine_.ServeHTTP(ctx);
      EXPECT_EQ(ctx.StatusCode(), 200) << method << " " << c.target;
      EXPECT_EQ(ctx.ResponseHeader("Content-Security-Policy"), c.sandbox) << method << " " << c.target;
      EXPECT_EQ(ctx.ResponseHeader("Content-Disposition"), c.disposition) << method << " " << c.target;
      EXPECT_EQ(ctx.ResponseHeader("X-Content-Type-Options"), c.sandbox.empty() ? "" : "nosniff")
          << method << " " << c.target;
    }
  }
}

// The root's real path is kept for a second, but an inert folder made
// after it was looked up (the first upload makes it) is inert at once.
TEST_F(StaticFolder, AnInertFolderMadeLaterIsInertAtOnce) {
  wd_.Write("static/page.html", "<p>own page</p>");
  platform::fileserver::Static(engine_, "/inert", root().string(), {.inert_folders = {"uploadfile"}});
  const auto sandbox_of = [&](const std::string& target) {
    Request r;
    r.method = "GET";
    r.target = target;
    Context ctx(std::move(r));
    engine_.ServeHTTP(ctx);
    EXPECT_EQ(ctx.StatusCode(), 200) << target;
    return std::string(ctx.ResponseHeader("Content-Security-Policy"));
  };
  EXPECT_EQ(sandbox_of("/inert/page.html"), "");
  wd_.Write("static/uploadfile/new.html", "<script>alert(1)</script>");
  EXPECT_EQ(sandbox_of("/inert/uploadfile/new.html"), "sandbox");
}

TEST(ContentTypes, OnlyImagesButSvgPdfAndPlainTextAreKnownInert) {
  for (std::string_view type :
       {"text/html; charset=utf-8", "application/xhtml+xml", "text/xml; charset=utf-8", "image/svg+xml",
        "application/javascript", "text/javascript; charset=utf-8", "application/rss+xml", "TEXT/HTML",
        "application/json", "application/octet-stream", "text/css; charset=utf-8", "text/csv; charset=utf-8"})
    EXPECT_FALSE(platform::fileserver::KnownInert(type)) << type;
  for (std::string_view type :
       {"image/png", "IMAGE/JPEG", "image/webp", "application/pdf", "text/plain; charset=utf-8"})
    EXPECT_TRUE(platform::fileserver::KnownInert(type)) << type;
}
