// Uploads to the object store: the real client against a loopback recorder
// of the store's multipart calls, and the cutting into parts through a
// client that only counts.
#include "common/file_store/file_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>

#include "common/file_store/oss_client.h"
#include "oss_recorder.h"
#include "support/process.h"

namespace {

using namespace common::file_store;
using osstest::OssRecorder;
using osstest::RecordedRequest;

// Given to both the recorder and the client, so that the recorder can check the signatures the
// client makes.
const std::string kSecret = "test-secret-t21";

// The fixed seed gives the same bytes on each run, so a failure can be repeated. Varied content
// also lets a comparison notice a part cut at the wrong offset, which a run of equal bytes would
// hide.
std::string RandomBytes(size_t n) {
  std::mt19937 gen(7);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(gen());
  return s;
}

// Each call makes a new client aimed at the recorder's endpoint, so the recorder must still be
// running when the store is used. An empty token stands for permanent credentials.
ALiYunOSS StoreAt(const OssRecorder& recorder, std::string token = "") {
  return {std::make_shared<OssClient>(OssClientOptions{.endpoint = recorder.Endpoint(),
                                                       .access_key_id = "test-key-id",
                                                       .access_key_secret = kSecret,
                                                       .security_token = std::move(token)}),
          "brandel-bucket"};
}

// Parts travel side by side and may arrive in any order, so they are sorted by part number before
// a test looks at them.
std::vector<RecordedRequest> Parts(const std::vector<RecordedRequest>& all) {
  std::vector<RecordedRequest> parts;
  for (const auto& r : all)
    if (r.method == "PUT") parts.push_back(r);
  // The number is read from behind the first "=", and stoi stops at the "&" that follows, so
  // partNumber must come first in the query. Comparing numbers matters from ten parts on: as text,
  // "10" would sort before "2".
  std::sort(parts.begin(), parts.end(), [](const auto& a, const auto& b) {
    return std::stoi(a.query.substr(a.query.find('=') + 1)) < std::stoi(b.query.substr(b.query.find('=') + 1));
  });
  return parts;
}

TEST(UpLoad, AFileGoesUpInPartsThroughSignedRequests) {
  OssRecorder recorder(kSecret);
  testsupport::TempDir dir;
  // 250000 bytes are two full parts of 102400 and a rest of 45200.
  const std::string data = RandomBytes(250000);
  dir.Write("photo.png", data);
  auto r = StoreAt(recorder).UpLoad("img/my photo.png", dir.path() + "/photo.png");
  ASSERT_TRUE(r) << r.error().text;

  const auto all = recorder.Requests();
  // One request to start, three parts and one to complete.
  ASSERT_EQ(all.size(), 5u);
  EXPECT_EQ(all.front().method, "POST");
  // The space is percent-encoded, while the slash inside the object name stays a path separator.
  EXPECT_EQ(all.front().path, "/brandel-bucket/img/my%20photo.png");
  EXPECT_EQ(all.front().query, "uploads");
  EXPECT_EQ(all.front().headers.at("content-type"), "image/png");
  const auto parts = Parts(all);
  ASSERT_EQ(parts.size(), 3u);
  const size_t sizes[] = {102400, 102400, 45200};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(parts[i].query,
              "partNumber=" + std::to_string(i + 1) + "&uploadId=0004B9894A22E5B1888A1E29F823%2A%2A%2A%2A");
    EXPECT_EQ(parts[i].body.size(), sizes[i]);
    EXPECT_EQ(parts[i].body, data.substr(i * 102400, sizes[i]));
    EXPECT_EQ(parts[i].headers.count("content-type"), 0u);
  }
  EXPECT_LE(recorder.MostPartsAtOnce(), 3);
  // Completion has to come last, since it lists the ETag of each part, and those are known only
  // from the answers. The list is in part order even if the parts finished in another one.
  const auto& complete = all.back();
  EXPECT_EQ(complete.method, "POST");
  EXPECT_EQ(complete.query, "uploadId=0004B9894A22E5B1888A1E29F823%2A%2A%2A%2A");
  EXPECT_EQ(complete.body,
            "<CompleteMultipartUpload><Part><PartNumber>1</PartNumber><ETag>\"etag-1\"</ETag></Part>"
            "<Part><PartNumber>2</PartNumber><ETag>\"etag-2\"</ETag></Part>"
            "<Part><PartNumber>3</PartNumber><ETag>\"etag-3\"</ETag></Part></CompleteMultipartUpload>");
  // Covers the start, the parts and the completion alike: the signature must match and no header
  // may carry the secret itself.
  for (const auto& req : all) {
    EXPECT_TRUE(req.signature_ok) << req.method << " " << req.path << "?" << req.query;
    EXPECT_EQ(req.headers.at("authorization").find("OSS test-key-id:"), 0u);
    for (const auto& [name, value] : req.headers) EXPECT_EQ(value.find(kSecret), std::string::npos) << name;
  }
}

TEST(UpLoad, NoMoreThanThreePartsTravelAtOnce) {
  OssRecorder recorder(kSecret);
  testsupport::TempDir dir;
  // Twelve full parts and one of a single byte make 13, enough work for uploads to overlap.
  dir.Write("big.bin", RandomBytes(12 * 102400 + 1));
  ASSERT_TRUE(StoreAt(recorder).UpLoad("big.bin", dir.path() + "/big.bin"));
  EXPECT_EQ(Parts(recorder.Requests()).size(), 13u);
  EXPECT_LE(recorder.MostPartsAtOnce(), 3);
  EXPECT_GE(recorder.MostPartsAtOnce(), 2) << "parts do travel side by side";
}

TEST(UpLoad, PartSizesAtTheEdges) {
  struct Case {
    size_t size;
    std::vector<size_t> parts;
  };
  // An empty file still sends one empty part, and an exact multiple does not add an empty one at
  // the end: 204800 gives two full parts, while 102401 gives a full one and a single byte.
  const Case cases[] = {
      {0, {0}}, {1, {1}}, {102400, {102400}}, {102401, {102400, 1}}, {204800, {102400, 102400}},
  };
  for (const auto& c : cases) {
    OssRecorder recorder(kSecret);
    testsupport::TempDir dir;
    dir.Write("f", RandomBytes(c.size));
    auto r = StoreAt(recorder).UpLoad("f", dir.path() + "/f");
    ASSERT_TRUE(r) << c.size << ": " << r.error().text;
    std::vector<size_t> got;
    for (const auto& p : Parts(recorder.Requests())) got.push_back(p.body.size());
    EXPECT_EQ(got, c.parts) << c.size;
  }
}

TEST(UpLoad, AFailedPartAbortsTheUploadAndIsLogged) {
  OssRecorder recorder(kSecret);
  recorder.FailPart(2);
  testsupport::TempDir dir;
  dir.Write("f", RandomBytes(5 * 102400));
  // Capturing starts before the upload and is ended before the first ASSERT, because a failed
  // ASSERT leaves the test at once and would leave the capture running.
  testing::internal::CaptureStderr();
  auto r = StoreAt(recorder).UpLoad("f", dir.path() + "/f");
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().text.find("upload part 2: HTTP 500 InternalError: We encountered an internal error."),
            std::string::npos)
      << r.error().text;
  EXPECT_NE(err.find(" Error: " + r.error().text + "\n"), std::string::npos) << err;
  const auto all = recorder.Requests();
  ASSERT_FALSE(all.empty());
  // The abort is the last request, so no part reaches the store after it.
  EXPECT_EQ(all.back().method, "DELETE");
  EXPECT_TRUE(all.back().signature_ok);
  // The start is a POST too, but its query is "uploads", which does not begin with "uploadId";
  // only a completion would match both conditions.
  for (const auto& req : all)
    EXPECT_FALSE(req.method == "POST" && req.query.starts_with("uploadId")) << "not completed";
}

TEST(UpLoad, TemporaryCredentialsTravelSigned) {
  OssRecorder recorder(kSecret);
  testsupport::TempDir dir;
  dir.Write("f", "x");
  ASSERT_TRUE(StoreAt(recorder, "sts-token").UpLoad("f", dir.path() + "/f"));
  // The token has to accompany the start, the part and the completion, not just the first request.
  for (const auto& req : recorder.Requests()) {
    EXPECT_EQ(req.headers.at("x-oss-security-token"), "sts-token");
    EXPECT_TRUE(req.signature_ok);
  }
}

TEST(UpLoad, TooManyPartsAreRefusedBeforeAnythingIsSent) {
  OssRecorder recorder(kSecret);
  testsupport::TempDir dir;
  const std::string path = dir.path() + "/huge";
  std::ofstream(path).close();
  // This is exactly 10000 parts of 102400 bytes, and it is already refused; one byte less is the
  // largest size that passes.
  std::filesystem::resize_file(path, 1024000000);  // sparse: no disk is used
  testing::internal::CaptureStderr();
  auto r = StoreAt(recorder).UpLoad("huge", path);
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text, "Too many parts, please increase part size");
  EXPECT_NE(err.find(" Error: Too many parts, please increase part size\n"), std::string::npos) << err;
  EXPECT_TRUE(recorder.Requests().empty());
}

// A client that sends nothing: it counts parts and their sizes.
class CountingClient final : public ObjectStoreClient {
 public:
  // The fixed id returned here is checked again in UploadPart, which shows that the upload hands
  // it on to its parts.
  platform::Result<std::string> InitiateMultipartUpload(std::string_view, std::string_view) override {
    ++initiated;
    return "id";
  }
  platform::Result<std::string> UploadPart(std::string_view, std::string_view, std::string_view id,
                                           const FilePart& part) override {
    // Counts this call in on entry and out again below, so the value is the number of parts under
    // way at this moment.
    const int now = ++at_once;
    int seen = most_at_once;
    // Raises the maximum without a lock. A failed exchange reloads seen with the current maximum,
    // and the loop ends once another thread has stored a value at least as high.
    while (now > seen && !most_at_once.compare_exchange_weak(seen, now)) {
    }
    {
      // Parts are uploaded from several threads, and a std::map must not be changed by two of them
      // at once.
      std::lock_guard lock(mu);
      sizes[part.number] = part.size;
      offsets[part.number] = part.offset;
    }
    --at_once;
    if (id != "id") return std::unexpected("wrong upload id");
    return "tag-" + std::to_string(part.number);
  }
  platform::Result<> CompleteMultipartUpload(std::string_view, std::string_view, std::string_view,
                                             const std::vector<UploadedPart>& parts) override {
    completed = parts;
    return {};
  }
  platform::Result<> AbortMultipartUpload(std::string_view, std::string_view, std::string_view) override {
    ++aborted;
    return {};
  }

  // The counters are atomic because UploadPart changes some of them from several threads; the maps
  // below rely on mu instead. The test reads them all without the lock, after UpLoad has returned.
  std::atomic<int> initiated{0}, aborted{0}, at_once{0}, most_at_once{0};
  std::mutex mu;
  std::map<int, uint64_t> sizes, offsets;
  std::vector<UploadedPart> completed;
};

TEST(UpLoad, TheLargestFileGoesUpInTenThousandParts) {
  testsupport::TempDir dir;
  const std::string path = dir.path() + "/largest";
  std::ofstream(path).close();
  // 9999 full parts and a last one of 102399 bytes: 9999 * 102400 + 102399 = 1023999999.
  std::filesystem::resize_file(path, 1023999999);
  auto client = std::make_shared<CountingClient>();
  auto r = ALiYunOSS{client, "bucket"}.UpLoad("largest", path);
  ASSERT_TRUE(r) << r.error().text;
  ASSERT_EQ(client->sizes.size(), 10000u);
  EXPECT_EQ(client->sizes.begin()->first, 1);
  EXPECT_EQ(client->sizes.rbegin()->first, 10000);
  EXPECT_EQ(client->sizes.at(9999), 102400u);
  EXPECT_EQ(client->sizes.at(10000), 102399u);
  EXPECT_EQ(client->offsets.at(10000), 9999u * 102400u);
  EXPECT_LE(client->most_at_once, 3);
  ASSERT_EQ(client->completed.size(), 10000u);
  // Completion must list the parts in ascending order with their own tags, although they may
  // finish in any order. ASSERT stops at the first mismatch instead of reporting thousands.
  for (size_t i = 0; i < client->completed.size(); ++i) {
    ASSERT_EQ(client->completed[i].number, static_cast<int>(i + 1));
    ASSERT_EQ(client->completed[i].etag, "tag-" + std::to_string(i + 1));
  }
  EXPECT_EQ(client->aborted, 0);
}

TEST(UpLoad, PartCounts) {
  struct Case {
    uint64_t size;
    int64_t parts;  // -1: too many
  };
  // The count rounds up, with a minimum of one for an empty file. The limit shows at 1024000000,
  // which would divide into exactly 10000 parts but is refused.
  const Case cases[] = {{0, 1},
                        {1, 1},
                        {102400, 1},
                        {102401, 2},
                        {1023999999, 10000},
                        {1024000000, -1},
                        {1024000001, -1},
                        {uint64_t{1} << 40, -1}};
  for (const auto& c : cases) {
    auto n = PartCount(c.size);
    if (c.parts < 0) {
      ASSERT_FALSE(n) << c.size;
      EXPECT_EQ(n.error().text, kTooManyParts);
    } else {
      ASSERT_TRUE(n) << c.size;
      EXPECT_EQ(*n, static_cast<uint64_t>(c.parts)) << c.size;
    }
  }
}

TEST(UpLoad, FailuresBeforeAnyRequest) {
  OssRecorder recorder(kSecret);
  testsupport::TempDir dir;
  dir.Write("f", "x");
  const std::string file = dir.path() + "/f";
  ALiYunOSS bad_bucket = StoreAt(recorder);
  // The client and its endpoint are fine here, so the bucket's name alone must cause the failure.
  bad_bucket.BucketName = "Bad_Bucket.evil.example";
  struct Case {
    ALiYunOSS store;
    std::string object, file, error;
  };
  // Covers in turn a store without a client or bucket, a file that is missing or is a directory,
  // and names that are refused. Each case breaks one thing and keeps the rest valid, so the error
  // names the intended cause.
  const Case cases[] = {
      {ALiYunOSS{}, "img/a.png", file, "object store: the store has no client"},
      {ALiYunOSS{StoreAt(recorder).Client, ""}, "img/a.png", file, "object store: the store names no bucket"},
      {StoreAt(recorder), "img/a.png", dir.path() + "/missing", "open " + dir.path() + "/missing: No such file"},
      {StoreAt(recorder), "img/a.png", dir.path(), "not a regular file"},
      {bad_bucket, "img/a.png", file, "invalid bucket name"},
      {StoreAt(recorder), "/rooted", file, "invalid object name"},
      {StoreAt(recorder), "", file, "invalid object name"},
  };
  for (const auto& c : cases) {
    testing::internal::CaptureStderr();
    auto r = c.store.UpLoad(c.object, c.file);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_FALSE(r) << c.error;
    EXPECT_NE(r.error().text.find(c.error), std::string::npos) << r.error().text;
    EXPECT_NE(err.find("Error: " + r.error().text), std::string::npos) << err;
  }
  // Checked after the loop for all cases together: even those with a working client must fail
  // before they send anything.
  EXPECT_TRUE(recorder.Requests().empty());
}

TEST(UpLoad, AnUnreachableStoreIsAnError) {
  int port;
  {
    // The recorder is started only to obtain a free port. It is gone at the end of this block, so
    // nothing should be listening there when the upload tries to connect.
    OssRecorder gone(kSecret);
    port = std::stoi(gone.Endpoint().substr(gone.Endpoint().rfind(':') + 1));
  }
  testsupport::TempDir dir;
  dir.Write("f", "x");
  ALiYunOSS store{
      std::make_shared<OssClient>(OssClientOptions{
          .endpoint = "http://127.0.0.1:" + std::to_string(port), .access_key_id = "id", .access_key_secret = kSecret}),
      "bucket"};
  testing::internal::CaptureStderr();
  auto r = store.UpLoad("f", dir.path() + "/f");
  // Ends the capture and drops the text, which keeps the expected error out of the test's output.
  testing::internal::GetCapturedStderr();
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().text.find("object store: initiate: "), std::string::npos) << r.error().text;
  EXPECT_EQ(r.error().text.find(kSecret), std::string::npos);
}

}  // namespace
