#include "app/other/apis/file.h"

#include <boost/json.hpp>
#include <optional>
#include <vector>

#include "common/api/serve.h"
#include "common/file_store/file_store.h"
#include "common/service/error.h"
#include "common/upload/upload.h"
#include "platform/http/multipart.h"
#include "platform/protojson/text.h"

namespace app::other::apis {

namespace upload = common::upload;
namespace rec = platform::record;
using common::api::Reply;
using common::service::Fault;
using common::service::Refused;
using common::service::Result;

namespace {

constexpr std::string_view kUploaded = "上传成功";
constexpr std::string_view kNoFile = "图片不能为空";
constexpr std::string_view kFolderFailed = "初始化文件路径失败";
constexpr std::string_view kPushFailed = "上传第三方失败";
constexpr std::string_view kSaveFailed = "文件保存失败";
constexpr std::string_view kImageUnreadable = "图片数据解析失败";

// What a request asks for besides its files.
struct UploadRequest {
  common::api::Api& e;
  const platform::http::Form& form;
  std::string source;      // the push and the path rule
  std::string url_prefix;  // "http://" + Host + "/"
};

// The paths of a stored file: with "source" "1" the folder path without its
// leading "/" and the full URL; otherwise the URL path for both.
void set_paths(FileResponse& r, const UploadRequest& req, const std::string& stored_name) {
  if (req.source == "1") {
    r.Path = std::string(upload::kFolder) + stored_name;
    r.FullPath = req.url_prefix + r.Path;
  } else {
    r.Path = r.FullPath = std::string(upload::kUrlFolder) + stored_name;
  }
}

// Creates the folder when missing.
Result<> folder_ready(const UploadRequest& req) {
  if (auto made = upload::EnsureFolder(); !made) {
    req.e.Log().Error(made.error().text);
    return Fault(std::string(kFolderFailed));
  }
  return {};
}

// Stores `bytes` under a new name; the answer record, or nullopt after
// logging the failure.
std::optional<FileResponse> store(const UploadRequest& req, std::string_view bytes, std::string_view extension,
                                  std::string& stored_name) {
  stored_name = upload::NewStoredName(extension);
  if (auto saved = upload::Save(stored_name, bytes); !saved) {
    req.e.Log().Error(saved.error().text);
    return std::nullopt;
  }
  FileResponse r;
  r.Size = static_cast<int64_t>(bytes.size());
  return r;
}

bool pushed(const UploadRequest& req, const std::string& stored_name) {
  return thirdUpload(req.source, stored_name, std::string(upload::kFolder) + stored_name).has_value();
}

// A refusal is answered with code 200, a fault with code 500.
Result<Reply> one_file(const UploadRequest& req) {
  const auto* file = req.form.File("file");
  if (!file) return Refused(std::string(kNoFile));
  return folder_ready(req).and_then([&]() -> Result<Reply> {
    std::string stored_name;
    auto r = store(req, file->data, upload::ExtensionOf(file->filename), stored_name);
    if (!r) return Fault(std::string(kSaveFailed));
    r->Path = r->FullPath = std::string(upload::kUrlFolder) + stored_name;
    r->Name = upload::OwnName(file->filename);
    r->Type = upload::SniffedType(file->data);
    return Reply{rec::to_json(*r), std::string(kUploaded)};
  });
}

Result<Reply> several_files(const UploadRequest& req) {
  std::vector<FileResponse> stored;
  for (const auto* file : req.form.Files("file")) {
    if (auto ready = folder_ready(req); !ready) return std::unexpected(ready.error());
    std::string stored_name;
    auto r = store(req, file->data, upload::ExtensionOf(file->filename), stored_name);
    if (!r) continue;  // an unsaved file is left out of the list
    r->Type = upload::SniffedType(file->data);
    if (!pushed(req, stored_name)) return Fault(std::string(kPushFailed));
    set_paths(*r, req, stored_name);
    r->Name = upload::OwnName(file->filename);
    stored.push_back(std::move(*r));
  }
  return Reply{platform::record::list_or_null(stored), std::string(kUploaded)};
}

// The image bytes of a data-URL text: the Base64 text between the first
// and the second comma, line breaks skipped.
std::optional<std::string> image_bytes(std::string_view data_url) {
  const auto comma = data_url.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  auto rest = data_url.substr(comma + 1);
  const std::string_view text = rest.substr(0, rest.find(','));
  if (text.find_first_of("\r\n") == std::string_view::npos) return platform::protojson::DecodeBase64(text);
  std::string joined;
  joined.reserve(text.size());
  for (char ch : text)
    if (ch != '\r' && ch != '\n') joined += ch;
  return platform::protojson::DecodeBase64(joined);
}

// The head of a data-URL text without every "data:" and ";base64".
std::string image_type(std::string_view data_url) {
  std::string head(data_url.substr(0, data_url.find(',')));
  for (std::string_view cut : {std::string_view("data:"), std::string_view(";base64")})
    for (auto at = head.find(cut); at != std::string::npos; at = head.find(cut)) head.erase(at, cut.size());
  return head;
}

Result<Reply> data_url_image(const UploadRequest& req) {
  const std::string data_url = req.form.Value("file").value_or("");
  const auto bytes = image_bytes(data_url);
  if (!bytes) return Fault(std::string(kImageUnreadable));
  return folder_ready(req).and_then([&]() -> Result<Reply> {
    std::string stored_name;
    auto r = store(req, *bytes, ".jpg", stored_name);
    if (!r) return Fault(std::string(kSaveFailed));
    r->Type = image_type(data_url);
    if (!pushed(req, stored_name)) return Refused(std::string(kPushFailed));
    set_paths(*r, req, stored_name);
    return Reply{rec::to_json(*r), std::string(kUploaded)};
  });
}

}  // namespace

common::service::Result<> thirdUpload(std::string_view source, std::string_view stored_name,
                                      const std::string& local_path) {
  if (source != "2" && source != "3") return {};
  // No store client or bucket is configured anywhere; a store supplied
  // here later is all a working push needs.
  const common::file_store::ALiYunOSS store;
  return store.UpLoad("img/" + std::string(stored_name), local_path);
}

void File::UploadFile(platform::http::Context& c) {
  constexpr auto kFailed = common::api::FailureAnswer::ErrorText().RefusalsAs(200);
  common::api::Serve(c, common::api::kNoRequest, kFailed, "", [&](common::api::Api& e) {
    // No step reads the console database, yet a missing handle is logged.
    e.OpenDb();
    const platform::http::Form form(c);
    const UploadRequest req{e, form, form.Value("source").value_or(""), "http://" + std::string(c.Host()) + "/"};
    const auto type = form.Value("type").value_or("");
    if (type == "2") return several_files(req);
    if (type == "3") return data_url_image(req);
    return one_file(req);
  });
}

}  // namespace app::other::apis
