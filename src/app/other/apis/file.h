// The console's file upload (POST "/api/v1/public/uploadFile"): one file,
// several files, or an image sent as a data-URL text, stored below the
// upload folder under new random names and, on request, pushed on to the
// object store.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "common/service/error.h"
#include "platform/http/context.h"
#include "platform/json/record.h"

namespace app::other::apis {

// The answer record of one stored file.
struct FileResponse {
  int64_t Size = 0;
  std::string Path, FullPath, Name, Type;

  static constexpr auto kFields = std::tuple{BRANDEL_FIELD(FileResponse, Size), BRANDEL_FIELD(FileResponse, Path),
                                             BRANDEL_FIELD(FileResponse, FullPath, {.json = "full_path"}),
                                             BRANDEL_FIELD(FileResponse, Name), BRANDEL_FIELD(FileResponse, Type)};
};

struct File {
  // "type" "2": several files; "3": a data-URL image; anything else: one file.
  void UploadFile(platform::http::Context& c);
};

// The object-store push of a stored file, asked for by "source" "2" or "3";
// any other source pushes nothing. This system configures no object store,
// so a push it asks for fails.
common::service::Result<> thirdUpload(std::string_view source, std::string_view stored_name,
                                      const std::string& local_path);

}  // namespace app::other::apis
