// The protocol's JSON codec against the protobuf runtime's own JSON
// utilities on one full role snapshot (500 items, two dungeon maps of 100
// entries, 50 ranks), both ways. Each side reads its own written form. The
// ratio benchmarks run both sides in turn within each iteration, so that the
// machine's load weighs on both alike; ratio = ours / runtime (below 1: ours
// is faster).
#include <benchmark/benchmark.h>
#include <google/protobuf/util/json_util.h>

#include <chrono>
#include <string>

#include "gm/gm.pb.h"
#include "platform/protojson/protojson.h"
#include "proto/registration.h"

namespace {

namespace protojson = platform::protojson;
namespace pbutil = google::protobuf::util;

// Builds the one message all benchmarks work on from fixed values, so both codecs and each run get
// the same content. The types are registered first, before the codec is used on the message.
gm::GetRoleAllInfoS2S Snapshot() {
  (void)proto::RegisterAll();
  gm::GetRoleAllInfoS2S role;
  role.set_targetserver(3);
  // This is 2^53 + 1, the smallest positive integer a double cannot hold; a codec passing it
  // through a double would turn the final 3 into a 2.
  role.set_targetrole(9007199254740993ull);
  auto* base = role.mutable_base();
  // The angle brackets and the ampersand may stand as they are in JSON, but some writers escape
  // them, so the name exercises the string path beyond plain letters.
  base->set_nickname("Commander <7> & friends");
  base->set_roleid(9007199254740993ull);
  base->set_userid(1234567890123);
  base->set_rolelv(87);
  base->set_createtime(1700000000);
  base->set_lastofflinetime(1760000000);
  base->set_maxpower(98765432);
  base->set_viplv(12);
  base->set_recharge(648000);
  base->set_dailyrecharge(3000);
  base->set_serverid(3);
  auto& items = *role.mutable_item()->mutable_items();
  // The keys run from 100000 in steps of 37 to 118463, all different, so the map ends with exactly
  // 500 entries. BM_DecodeRatio checks for that number.
  for (int64_t i = 0; i < 500; ++i) items[100000 + i * 37] = i * 1000 + 7;
  auto* dungeon = role.mutable_dungeon();
  dungeon->set_maindungeon(10243);
  for (int64_t i = 0; i < 100; ++i) {
    (*dungeon->mutable_trialtower())[i + 1] = 100 + i;
    (*dungeon->mutable_trialdungeon())[2000 + i] = 3 * i;
  }
  dungeon->set_singlechaindungeon(55);
  dungeon->set_teamchaindungeon(44);
  dungeon->set_conquercitydungeon(33);
  dungeon->set_conquerworlddungeon(22);
  auto& ranks = *role.mutable_ranks()->mutable_infos();
  // The first entry has key 1 with a type, score and group of 0, so the snapshot also holds fields
  // at their default value.
  for (int64_t i = 0; i < 50; ++i) {
    auto& rank = ranks[i + 1];
    rank.set_rankid(i + 1);
    rank.set_ranktype(i % 4);
    rank.set_rankorder(static_cast<int32_t>(i * 3 + 1));
    rank.set_level(static_cast<int32_t>(30 + i));
    rank.set_score(12345 * i);
    rank.set_groupid(static_cast<int32_t>(i % 5));
  }
  return role;
}

// Makes the runtime write field names as the .proto spells them, not in lowerCamelCase, and write
// fields at their default value, such as a score of 0, which it would otherwise leave out.
pbutil::JsonPrintOptions RuntimePrint() {
  pbutil::JsonPrintOptions options;
  options.preserve_proto_field_names = true;
  options.always_print_primitive_fields = true;
  return options;
}

// Built on first use and shared from then on, so registration and filling happen once per process.
const gm::GetRoleAllInfoS2S& Role() {
  static const gm::GetRoleAllInfoS2S role = Snapshot();
  return role;
}

// Made by our own writer, so BM_DecodeOurs reads the form that this codec writes.
const std::string& OurText() {
  static const std::string text = protojson::Write(Role());
  return text;
}

// The counterpart written by the runtime with RuntimePrint's options. The two texts are kept apart
// because their form and length may differ.
const std::string& RuntimeText() {
  static const std::string text = [] {
    std::string out;
    (void)pbutil::MessageToJsonString(Role(), &out, RuntimePrint());
    return out;
  }();
  return text;
}

void BM_EncodeOurs(benchmark::State& state) {
  const auto& role = Role();
  std::string out;
  for (auto _ : state) {
    // Clearing the string normally keeps its memory, so after the first iteration the time is
    // mostly that of writing, not of growing the buffer.
    out.clear();
    protojson::Write(role, protojson::Presence{}, out);
    benchmark::DoNotOptimize(out.data());
  }
  // Each iteration writes the same text, so the size left by the last one times the iterations is
  // the total.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * out.size()));
}
BENCHMARK(BM_EncodeOurs)->UseRealTime();

void BM_EncodeRuntime(benchmark::State& state) {
  const auto& role = Role();
  // Made before the loop, so that the time covers the conversion alone.
  const auto options = RuntimePrint();
  std::string out;
  for (auto _ : state) {
    out.clear();
    (void)pbutil::MessageToJsonString(role, &out, options);
    benchmark::DoNotOptimize(out.data());
  }
  // Counts the runtime's own text. Where its length differs from ours, the bytes per second do not
  // compare the two directly; the time per iteration does.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * out.size()));
}
BENCHMARK(BM_EncodeRuntime)->UseRealTime();

void BM_DecodeOurs(benchmark::State& state) {
  // Fetching the text here builds it before the loop starts, outside the measured time.
  const auto& text = OurText();
  gm::GetRoleAllInfoS2S role;
  // Both targets are reused through all iterations, so memory the message keeps can serve the next
  // read.
  protojson::Presence presence;
  for (auto _ : state) {
    if (!protojson::Read(text, role, presence)) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(&role);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_DecodeOurs)->UseRealTime();

void BM_DecodeRuntime(benchmark::State& state) {
  const auto& text = RuntimeText();
  gm::GetRoleAllInfoS2S role;
  for (auto _ : state) {
    if (!pbutil::JsonStringToMessage(text, &role).ok()) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(&role);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_DecodeRuntime)->UseRealTime();

using Clock = std::chrono::steady_clock;

// Turns the summed times into counters. Totals of 20 ms and 40 ms over 1,000 iterations give 20
// and 40 microseconds and a ratio of 0.5; the iterations cancel out of the ratio.
void Report(benchmark::State& state, Clock::duration ours, Clock::duration runtime) {
  const double n = static_cast<double>(state.iterations());
  state.counters["ours_us"] = std::chrono::duration<double, std::micro>(ours).count() / n;
  state.counters["runtime_us"] = std::chrono::duration<double, std::micro>(runtime).count() / n;
  state.counters["ratio"] = std::chrono::duration<double>(ours) / std::chrono::duration<double>(runtime);
}

void BM_EncodeRatio(benchmark::State& state) {
  const auto& role = Role();
  const auto options = RuntimePrint();
  Clock::duration ours{}, runtime{};
  std::string a, b;
  for (auto _ : state) {
    a.clear(), b.clear();
    // The middle reading ends our part and starts the runtime's, so nothing falls between the two.
    // The strings are cleared before the first reading and count for neither side.
    const auto t0 = Clock::now();
    protojson::Write(role, protojson::Presence{}, a);
    const auto t1 = Clock::now();
    (void)pbutil::MessageToJsonString(role, &b, options);
    const auto t2 = Clock::now();
    ours += t1 - t0, runtime += t2 - t1;
  }
  Report(state, ours, runtime);
}
BENCHMARK(BM_EncodeRatio)->UseRealTime();

void BM_DecodeRatio(benchmark::State& state) {
  gm::GetRoleAllInfoS2S a, b;
  protojson::Presence presence;
  Clock::duration ours{}, runtime{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    if (!protojson::Read(OurText(), a, presence)) state.SkipWithError("read failed");
    const auto t1 = Clock::now();
    if (!pbutil::JsonStringToMessage(RuntimeText(), &b).ok()) state.SkipWithError("read failed");
    const auto t2 = Clock::now();
    ours += t1 - t0, runtime += t2 - t1;
  }
  // Looks at the messages left by the last iteration, after the timing, so that a reader which
  // drops items cannot pass for a fast one.
  if (a.item().items_size() != 500 || b.item().items_size() != 500) state.SkipWithError("snapshot lost items");
  Report(state, ours, runtime);
}
BENCHMARK(BM_DecodeRatio)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
