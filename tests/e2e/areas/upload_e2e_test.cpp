// The file upload as the seeded admin on MariaDB: one file, several files
// and data-URL images, as a browser or curl sends them, then read back
// through "/static".
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "console.h"

namespace {

using e2e::Msg;

namespace fs = std::filesystem;
namespace json = boost::json;
using namespace std::string_literals;

// Must be the same in the request's header and in its body, and must not occur inside a field's
// value, where it would end the part early.
constexpr std::string_view kBoundary = "------------------------e2eUpload7f3a";

// A multipart form field: a file when `filename` is given.
struct Field {
  // `value` is the file's content when there is a filename, else the plain form value. The default
  // content type says nothing about the bytes, so a more precise type in an answer has to come
  // from the content.
  std::string name, value, filename, content_type = "application/octet-stream";
};

// Names and values are written as they are, without escaping, so that tests can send NUL bytes and
// bytes outside UTF-8. A quote in a name would therefore break the header.
std::string multipart(const std::vector<Field>& fields) {
  std::string body;
  for (const auto& f : fields) {
    body += "--" + std::string(kBoundary) + "\r\nContent-Disposition: form-data; name=\"" + f.name + "\"";
    if (!f.filename.empty()) body += "; filename=\"" + f.filename + "\"\r\nContent-Type: " + f.content_type;
    // The empty line ends the part's headers. The line break after the value belongs to the next
    // delimiter, so it does not count toward the file's size.
    body += "\r\n\r\n" + f.value + "\r\n";
  }
  return body + "--" + std::string(kBoundary) + "--\r\n";
}

// The s suffix makes a std::string of the full length; as a plain literal the text would end at
// its \x00. The bytes outside ASCII show that the content passes through unchanged.
const std::string kPdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj<<>>endobj\n\x00\x01trailer\n%%EOF\n"s;
// Only the signature and the start of the first chunk: enough to be recognised as PNG, though no
// viewer could show it.
const std::string kPng = "\x89PNG\r\n\x1A\n\x00\x00\x00\rIHDR\x00\x00\x00\x01\x00\x00\x00\x01\x08\x02"s;

// Sends uploads and looks at the folder where the server stores them. Tests on failures change
// that folder on disk, so each has to leave it usable for its own later steps.
class Upload : public e2e::MysqlConsoleTest {
 protected:
  // Answers the raw response and adds the admin's token. `host` matters only where the server
  // builds a full address from the request's Host header.
  e2e::HttpResponse post(const std::string& body, const std::string& host = {}, const std::string& query = {}) {
    e2e::HeaderList headers{{"Authorization", "Bearer " + console_->admin_token()},
                            {"Content-Type", "multipart/form-data; boundary=" + std::string(kBoundary)}};
    std::string target = "/api/v1/public/uploadFile" + query;
    std::optional<e2e::HttpResponse> r;
    if (host.empty()) {
      r = e2e::Call(console_->server().port(), "POST", target, headers, body);
    } else {
      // The harness names its own Host; this request carries the one asked for.
      e2e::Connection c(console_->server().port());
      std::string text = "POST " + target + " HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n";
      for (const auto& [k, v] : headers) text += k + ": " + v + "\r\n";
      // This request is written by hand, so the length has to be the body's exact byte count, NUL
      // bytes included; size() gives that.
      text += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
      c.Send(text);
      r = c.Read();
    }
    EXPECT_TRUE(r);
    return r ? *r : e2e::HttpResponse{};
  }
  json::value answer(const std::string& body, const std::string& host = {}) {
    auto r = post(body, host);
    // Failed uploads also arrive with HTTP status 200; the outcome is in the body's "code", "msg"
    // and "status".
    EXPECT_EQ(r.status, 200) << r.body;
    boost::system::error_code ec;
    auto v = json::parse(r.body, ec);
    // A body that is no JSON becomes null, on which the caller's at() throws and so fails the
    // test.
    return ec ? json::value() : v;
  }
  e2e::HttpResponse get(const std::string& path) {
    // Sent without a token: stored files can be read without a login.
    auto r = e2e::Call(console_->server().port(), "GET", path);
    EXPECT_TRUE(r) << path;
    return r ? *r : e2e::HttpResponse{};
  }
  fs::path folder() const { return fs::path(console_->server().dir()) / "static/uploadfile"; }
  std::size_t stored_count() const {
    // The folder is missing until the first upload makes it, and a directory_iterator would throw
    // on a missing one.
    if (!fs::exists(folder())) return 0;
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder()), fs::directory_iterator()));
  }
};

// 36 characters of hex digits and dashes are the length of a UUID in its usual text form.
const std::regex kUrlPath("^/static/uploadfile/[0-9a-f-]{36}\\.pdf$");

}  // namespace

TEST_F(Upload, OneFileIsStoredUnderANewNameAndServedBack) {
  // The name has two dots: the answer keeps it whole, while the stored name takes only the last
  // extension, .pdf.
  auto a = answer(multipart({{"file", kPdf, "report.final.pdf"}}));
  EXPECT_EQ(Msg(a), "上传成功") << a;
  EXPECT_EQ(a.at("code"), 200);
  const auto& d = a.at("data").as_object();
  // Exactly five fields, so one added by accident is noticed.
  ASSERT_EQ(d.size(), 5u) << d;
  EXPECT_EQ(d.at("name"), "report.final.pdf");
  EXPECT_EQ(d.at("type"), "application/pdf");
  EXPECT_EQ(d.at("size"), static_cast<int64_t>(kPdf.size()));
  const std::string path(d.at("path").as_string());
  // Without a source the full path is no full address but the same URL path.
  EXPECT_EQ(d.at("full_path"), json::value(path));
  EXPECT_TRUE(std::regex_match(path, kUrlPath)) << path;
  auto back = get(path);
  EXPECT_EQ(back.status, 200);
  // The comparison covers the NUL and the bytes outside ASCII, so a conversion or a cut on the way
  // in or out would show.
  EXPECT_EQ(back.body, kPdf);
  EXPECT_EQ(back.Header("Content-Security-Policy"), "sandbox");
  EXPECT_EQ(back.Header("Content-Disposition"), "");  // a PDF is no script

  // No extension: the UUID alone. "type" absent, "1" or another value all take this kind.
  for (std::string type : {"", "1", "9", "two"}) {
    std::vector<Field> fields{{"file", "x", "README"}};
    // For the empty text the field is left out entirely, which is not the same as sending it
    // empty.
    if (!type.empty()) fields.push_back({"type", type});
    auto r = answer(multipart(fields));
    EXPECT_EQ(Msg(r), "上传成功") << type;
    EXPECT_TRUE(std::regex_match(std::string(r.at("data").at("path").as_string()),
                                 std::regex("^/static/uploadfile/[0-9a-f-]{36}$")))
        << r;
  }
}

// The name is echoed as it came, except for bytes outside UTF-8: the answer
// stays valid JSON, with U+FFFD in their place.
TEST_F(Upload, ANameOutsideUtf8IsAnsweredAsValidJson) {
  auto r = post(multipart({{"file", "text", "\xff\xfe.txt"}}));
  EXPECT_EQ(r.status, 200);
  // Checked on the raw text before parsing, since a parser might reject or replace the byte
  // itself.
  EXPECT_EQ(r.body.find("\xff"), std::string::npos) << r.body;
  boost::system::error_code ec;
  auto a = json::parse(r.body, ec);
  ASSERT_FALSE(ec) << r.body;
  EXPECT_EQ(Msg(a), "上传成功") << a;
  // Each bad byte is replaced on its own: two bytes in, two U+FFFD out. The extension after them
  // still reaches the stored name.
  EXPECT_EQ(a.at("data").at("name"), "\ufffd\ufffd.txt");
  EXPECT_TRUE(std::string(a.at("data").at("path").as_string()).ends_with(".txt")) << a;
}

// A NUL byte ends a file's name: "a.txt\0.php" is stored and answered as a
// ".txt" file, in each form a name can come in; a data-URL image is a
// ".jpg" whatever its text holds.
TEST_F(Upload, ANameIsCutAtItsFirstNulByte) {
  // Without the s suffix the literal would end at "a.txt" and the test would pass without having
  // sent a NUL.
  const std::string nul_name = "a.txt\0.php"s;
  // Written by hand because multipart() only knows filename=. In the extended form the NUL is
  // percent-encoded as %00, so it appears only once the server has decoded the name.
  const std::string extended = "--" + std::string(kBoundary) +
                               "\r\nContent-Disposition: form-data; name=\"file\"; filename*=UTF-8''a.txt%00.php"
                               "\r\n\r\nplain text\r\n--" +
                               std::string(kBoundary) + "--\r\n";
  const std::regex txt("^/static/uploadfile/[0-9a-f-]{36}\\.txt$");
  struct Case {
    const char* kind;
    std::string body;
  } cases[] = {
      {"one file", multipart({{"file", "plain text", nul_name}})},
      {"one file, extended name", extended},
      {"several files", multipart({{"type", "2"}, {"file", "plain text", nul_name}})},
  };
  for (const auto& c : cases) {
    auto a = answer(c.body);
    ASSERT_EQ(Msg(a), "上传成功") << c.kind << a;
    // One file is answered as an object, several as an array even when there is just one.
    const auto& d = a.at("data").is_array() ? a.at("data").at(0) : a.at("data");
    EXPECT_EQ(d.at("name"), "a.txt") << c.kind;
    EXPECT_TRUE(std::regex_match(std::string(d.at("path").as_string()), txt)) << c.kind << d;
  }

  auto image = answer(multipart({{"type", "3"}, {"file", "data:image/png\0.php;base64,iVBORw0KGgo="s}}));
  EXPECT_TRUE(std::string(image.at("data").at("path").as_string()).ends_with(".jpg")) << image;
  // The same image as an ordinary form body, where %00 is decoded by another route than in a
  // multipart body.
  auto form = e2e::Call(
      console_->server().port(), "POST", "/api/v1/public/uploadFile",
      {{"Authorization", "Bearer " + console_->admin_token()}, {"Content-Type", "application/x-www-form-urlencoded"}},
      "type=3&file=data:image/png%00.php;base64,iVBORw0KGgo=");
  ASSERT_TRUE(form);
  auto formed = json::parse(form->body);
  EXPECT_EQ(Msg(formed), "上传成功") << form->body;
  EXPECT_TRUE(std::string(formed.at("data").at("path").as_string()).ends_with(".jpg")) << form->body;

  // Looks at every file the steps above stored, so a .php file would be found even if its answer
  // had claimed another name.
  for (const auto& f : fs::directory_iterator(folder())) EXPECT_NE(f.path().extension(), ".php") << f.path();
}

TEST_F(Upload, ContentTypesAreSniffedFromTheBytes) {
  struct Case {
    std::string bytes, filename, type;
  } cases[] = {
      {std::string(40, 'a'), "forty.txt", "application/octet-stream"},  // short text: the zero padding counts
      {std::string(600, 'a'), "long.txt", "text/plain"},
      {kPng, "x.txt", "image/png"},
      {"<html><script>alert(1)</script></html>", "page.pdf", "text/html"},
  };
  for (const auto& c : cases) {
    auto a = answer(multipart({{"file", c.bytes, c.filename}}));
    EXPECT_EQ(a.at("data").at("type"), json::value(c.type)) << c.filename;
    // The size is that of the file sent, for example 40 for the first case, without the padding
    // used for finding the type.
    EXPECT_EQ(a.at("data").at("size"), static_cast<int64_t>(c.bytes.size())) << c.filename;
  }
}

TEST_F(Upload, SeveralFilesFollowTheSourcesPathRule) {
  // Source "1" puts the request's Host into the full path, so a host with a port is sent that the
  // harness would not use itself.
  auto a = answer(multipart({{"type", "2"}, {"source", "1"}, {"file", kPdf, "a.pdf"}, {"file", kPng, "b.png"}}),
                  "h.test:81");
  EXPECT_EQ(Msg(a), "上传成功") << a;
  const auto& list = a.at("data").as_array();
  ASSERT_EQ(list.size(), 2u) << a;
  // The answers follow the order of the parts in the body.
  EXPECT_EQ(list.at(0).at("name"), "a.pdf");
  EXPECT_EQ(list.at(1).at("name"), "b.png");
  EXPECT_EQ(list.at(1).at("type"), "image/png");
  for (const auto& entry : list) {
    const std::string path(entry.at("path").as_string());
    // No leading slash here, unlike the single upload. The path can so be joined to the server's
    // folder below; with a leading slash, operator/ would drop the left side.
    EXPECT_TRUE(path.starts_with("static/uploadfile/")) << path;
    EXPECT_EQ(entry.at("full_path"), json::value("http://h.test:81/" + path));
    EXPECT_TRUE(fs::exists(fs::path(console_->server().dir()) / path)) << path;
  }

  // Any other source: both paths are the URL path.
  auto other = answer(multipart({{"type", "2"}, {"file", kPdf, "c.pdf"}}));
  const auto& entry = other.at("data").at(0);
  EXPECT_EQ(entry.at("path"), entry.at("full_path"));
  EXPECT_TRUE(std::regex_match(std::string(entry.at("path").as_string()), kUrlPath)) << entry;

  // No files at all: success without data.
  auto none = answer(multipart({{"type", "2"}, {"source", "1"}}));
  EXPECT_EQ(Msg(none), "上传成功");
  // data is null here and not an empty array, so a client has to check before it loops.
  EXPECT_TRUE(none.at("data").is_null()) << none;
}

TEST_F(Upload, DataUrlImages) {
  auto a = answer(multipart({{"type", "3"}, {"file", "data:image/png;base64,iVBORw0KGgo="}}));
  EXPECT_EQ(Msg(a), "上传成功") << a;
  const auto& d = a.at("data").as_object();
  EXPECT_EQ(d.at("type"), "image/png");
  EXPECT_EQ(d.at("name"), "");
  // Twelve Base64 characters stand for 9 bytes, less one for the single "=": 8, the length of the
  // PNG signature.
  EXPECT_EQ(d.at("size"), 8);
  const std::string path(d.at("path").as_string());
  // The stored name ends in .jpg even though the image is a PNG.
  EXPECT_TRUE(std::regex_match(path, std::regex("^/static/uploadfile/[0-9a-f-]{36}\\.jpg$"))) << path;
  EXPECT_EQ(get(path).body, "\x89PNG\r\n\x1A\n");

  // Line breaks inside the Base64 text are skipped; a second comma ends it.
  auto wrapped =
      answer(multipart({{"type", "3"}, {"source", "1"}, {"file", "data:image/png;base64,iVBO\r\nRw0K\nGgo=,tail"}}),
             "h.test:81");
  EXPECT_EQ(wrapped.at("data").at("size"), 8) << wrapped;
  EXPECT_TRUE(std::string(wrapped.at("data").at("full_path").as_string()).starts_with("http://h.test:81/static/"));

  // Texts that do not decode store nothing.
  const auto before = stored_count();
  // In turn: characters after the padding, no comma and so no data, 11 characters where the
  // padding is missing, and an empty text.
  for (const std::string& text :
       {"data:image/png;base64,iVBORw0KGgo=!!"s, "data:image/png;base64"s, "data:image/png;base64,iVBORw0KGgo"s, ""s}) {
    auto bad = answer(multipart({{"type", "3"}, {"file", text}}));
    EXPECT_EQ(bad.at("code"), 500) << text;
    EXPECT_EQ(Msg(bad), "图片数据解析失败") << text;
    EXPECT_EQ(bad.at("status"), "error") << text;
  }
  // Compared with the count from before, since the images above are still in the folder.
  EXPECT_EQ(stored_count(), before);
}

TEST_F(Upload, Failures) {
  // One file without a file.
  auto none = answer(multipart({{"type", "1"}, {"file", "not a file"}}));
  // This failure has code 200; only "status" and the message tell it from a success.
  EXPECT_EQ(none.at("code"), 200);
  EXPECT_EQ(Msg(none), "图片不能为空");
  EXPECT_EQ(none.at("status"), "error");
  // The closing delimiter never comes, so the body cannot be read as a form. It is answered as if
  // no file had been sent.
  auto garbled = answer("--" + std::string(kBoundary) +
                        "\r\nContent-Disposition: form-data; name=\"file\"; "
                        "filename=\"a.pdf\"\r\n\r\n%PDF- never closed");
  EXPECT_EQ(Msg(garbled), "图片不能为空");

  // The object store is not configured: the push fails after the first file.
  const auto before = stored_count();
  auto pushed = answer(multipart({{"type", "2"}, {"source", "2"}, {"file", kPdf, "a.pdf"}, {"file", kPng, "b.png"}}));
  EXPECT_EQ(pushed.at("code"), 500);
  EXPECT_EQ(Msg(pushed), "上传第三方失败");
  // The first file is saved locally before it is pushed and stays there when the push fails. The
  // second is never reached, hence +1 and not +2.
  EXPECT_EQ(stored_count(), before + 1);
  auto pushed_image =
      answer(multipart({{"type", "3"}, {"source", "3"}, {"file", "data:image/png;base64,iVBORw0KGgo="}}));
  // The same failure has code 500 for several files but 200 for an image.
  EXPECT_EQ(pushed_image.at("code"), 200);
  EXPECT_EQ(Msg(pushed_image), "上传第三方失败");
  EXPECT_EQ(pushed_image.at("status"), "error");
  EXPECT_NE(console_->server().Err().find("Error: object store: the store has no client"), std::string::npos)
      << "the push logs its failure";

  // The folder cannot be made: a file stands where it belongs.
  fs::remove_all(folder());
  // The temporary stream creates the file and closes it at the end of the statement, so it is in
  // place before the upload.
  std::ofstream(folder()) << "in the way";
  auto blocked = answer(multipart({{"file", kPdf, "a.pdf"}}));
  EXPECT_EQ(blocked.at("code"), 500);
  EXPECT_EQ(Msg(blocked), "初始化文件路径失败");
  // The file has to go, or the next steps would fail for this reason too.
  fs::remove(folder());

  // A name the file system refuses: the save fails, and an unsaved file
  // of several is left out.
  const std::string long_name = "a." + std::string(300, 'x');
  auto unsaved = answer(multipart({{"file", kPdf, long_name}}));
  EXPECT_EQ(unsaved.at("code"), 500);
  EXPECT_EQ(Msg(unsaved), "文件保存失败");
  auto unsaved_list = answer(multipart({{"type", "2"}, {"file", kPdf, long_name}}));
  // With several files a failed save is no error; the file is just missing from the list, and data
  // is null when none is left.
  EXPECT_EQ(Msg(unsaved_list), "上传成功");
  EXPECT_TRUE(unsaved_list.at("data").is_null()) << unsaved_list;
  auto partly = answer(multipart({{"type", "2"}, {"file", kPdf, long_name}, {"file", kPng, "kept.png"}}));
  ASSERT_EQ(partly.at("data").as_array().size(), 1u) << partly;
  EXPECT_EQ(partly.at("data").at(0).at("name"), "kept.png");

  // A folder that takes no files, even from root: the image is not saved.
  fs::remove_all(folder());
  // The link makes the folder exist, so setting up the path succeeds, but no process can create
  // files under /proc/self. Taking away write permission would not stop root.
  fs::create_directory_symlink("/proc/self", folder());
  auto unsaved_image = answer(multipart({{"type", "3"}, {"file", "data:image/png;base64,iVBORw0KGgo="}}));
  EXPECT_EQ(unsaved_image.at("code"), 500);
  EXPECT_EQ(Msg(unsaved_image), "文件保存失败");
  // Removes the link itself, not what it points to.
  fs::remove(folder());

  // The folder is made again, with its parents, when missing.
  fs::remove_all(fs::path(console_->server().dir()) / "static");
  EXPECT_EQ(Msg(answer(multipart({{"file", kPdf, "again.pdf"}}))), "上传成功");
  EXPECT_EQ(stored_count(), 1u);
}

TEST_F(Upload, UploadsNeverRunScriptAndBodiesAreCapped) {
  // Every type not known to be inert is a download, those the type table
  // lacks included.
  for (std::string name :
       {"page.html", "pic.svg", "app.js", "p.xhtml", "p.xht", "p.shtml", "p.xsl", "p.svgz", "p.html", "p.svg"}) {
    // The content is the same for all names, so the differences tested lie in the extension alone.
    auto a = answer(multipart({{"file", "<html><svg onload=alert(1)></svg></html>", name}}));
    auto back = get(std::string(a.at("data").at("path").as_string()));
    EXPECT_EQ(back.status, 200) << name;
    EXPECT_EQ(back.Header("Content-Security-Policy"), "sandbox") << name;
    EXPECT_EQ(back.Header("Content-Disposition"), "attachment") << name;
    EXPECT_EQ(back.Header("X-Content-Type-Options"), "nosniff") << name;
  }
  auto image = answer(multipart({{"file", kPng, "avatar.png"}}));
  auto shown = get(std::string(image.at("data").at("path").as_string()));
  EXPECT_EQ(shown.Header("Content-Type"), "image/png");
  // The contrast to the loop: an image is shown in place, though the type it declares still may
  // not be second-guessed by the browser.
  EXPECT_EQ(shown.Header("Content-Disposition"), "");
  EXPECT_EQ(shown.Header("X-Content-Type-Options"), "nosniff");

  // A token is needed.
  auto anonymous = e2e::Call(console_->server().port(), "POST", "/api/v1/public/uploadFile",
                             {{"Content-Type", "multipart/form-data; boundary=" + std::string(kBoundary)}},
                             multipart({{"file", kPdf, "a.pdf"}}));
  ASSERT_TRUE(anonymous);
  EXPECT_EQ(json::parse(anonymous->body).at("code"), 401) << anonymous->body;

  // A role other than admin may upload too.
  auto other = e2e::Call(console_->server().port(), "POST", "/api/v1/public/uploadFile",
                         {{"Authorization", "Bearer " + console_->TokenOfRole("guest")},
                          {"Content-Type", "multipart/form-data; boundary=" + std::string(kBoundary)}},
                         multipart({{"file", kPdf, "a.pdf"}}));
  ASSERT_TRUE(other);
  EXPECT_EQ(Msg(json::parse(other->body)), "上传成功") << other->body;

  // Over 32 MiB: refused before the body is read.
  e2e::Connection c(console_->server().port());
  // Announces 33554433 bytes, one above the limit, and sends none of them. A server that waited
  // for the body would not answer; "Expect" lets it refuse on the headers alone.
  c.Send("POST /api/v1/public/uploadFile HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + console_->admin_token() +
         "\r\nContent-Type: multipart/form-data; boundary=" + std::string(kBoundary) +
         "\r\nContent-Length: " + std::to_string(32 * 1024 * 1024 + 1) + "\r\nExpect: 100-continue\r\n\r\n");
  auto big = c.Read();
  ASSERT_TRUE(big);
  // This refusal shows in the HTTP status itself, not in a JSON code under status 200.
  EXPECT_EQ(big->status, 413);
}
