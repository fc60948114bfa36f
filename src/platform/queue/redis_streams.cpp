/*
 * Stores messages in Redis streams and reads them back through a consumer group. A reader thread
 * per registered stream fetches new entries, and from time to time claims long-pending ones, into
 * one buffer that the streams share; a fixed set of worker threads takes messages from it and
 * calls the consumers. A message is acknowledged after its consumer succeeds, so a failed one
 * stays pending in Redis until a reader claims it again. The threads begin with Run; a stream
 * registered later gets its reader at once. One mutex guards the buffer, the consumers and the
 * stop flag.
 */
#include "platform/queue/redis_streams.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/json/json.h"
#include "platform/log/log.h"
#include "platform/queue/tasks.h"
#include "platform/redis/redis.h"

namespace platform::queue {

namespace {
using redis::Reply;
using Clock = std::chrono::steady_clock;

std::chrono::milliseconds ms(std::chrono::seconds s) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(s);
}

// [id, [field, value, ...]] as a message of `stream`.
std::optional<Message> to_message(const std::string& stream, const Reply& entry) {
  if (entry.kind != Reply::Kind::kArray || entry.elements.size() != 2) return std::nullopt;
  const Reply& fields = entry.elements[1];
  if (fields.kind != Reply::Kind::kArray) return std::nullopt;
  Message m;
  m.id = entry.elements[0].text;
  m.stream = stream;
  for (size_t i = 0; i + 1 < fields.elements.size(); i += 2) {
    const std::string& text = fields.elements[i + 1].text;
    boost::system::error_code ec;
    boost::json::value v = boost::json::parse(text, ec);
    // Append writes JSON, so its values come back with their types. Text that does not parse, such
    // as a bare hello from another sender, is kept as a string, while a bare 42 becomes a number.
    m.values[fields.elements[i].text] = ec ? boost::json::value(text) : std::move(v);
  }
  return m;
}

Result<int> major_version(redis::Client& client) {
  auto info = client.Do({"INFO", "server"});
  if (!info) return std::unexpected(info.error().message);
  auto at = info->text.find("redis_version:");
  if (at == std::string::npos) return std::unexpected("redis: the server does not tell its version");
  // atoi stops at the first dot, which leaves the major number; text without digits gives 0 and is
  // refused as too old.
  return std::atoi(info->text.c_str() + at + std::string_view("redis_version:").size());
}

Result<void> has_streams(redis::Client& client) {
  return major_version(client).and_then([](int version) -> Result<void> {
    if (version < 5)
      return Fault("redis queue: Redis " + std::to_string(version) + " has no streams (5 or later needed)");
    return {};
  });
}
}  // namespace

struct RedisStreamsQueue::State : std::enable_shared_from_this<State> {
  std::shared_ptr<redis::Client> client;
  RedisStreamsOptions options;

  std::mutex mu;
  // Readers waiting for room, workers waiting for messages, pauses and Run share it, so buffer
  // changes are announced with notify_all: notify_one could wake a thread that has no use for the
  // news.
  std::condition_variable wake;  // stop, buffer changes
  bool running = false;
  bool stopped = false;
  std::map<std::string, ConsumerFunc> consumers;
  std::deque<Message> buffer;
  std::vector<std::thread> tasks;

  void log_error(const std::string& text) const { options.log.Error("redis queue: " + text); }

  // Sleeps up to `d`; false when the queue stops meanwhile.
  bool pause(std::chrono::milliseconds d) {
    std::unique_lock lock(mu);
    return !wake.wait_for(lock, d, [&] { return stopped; });
  }

  bool is_stopped() {
    std::lock_guard lock(mu);
    return stopped;
  }

  // The group starts at the stream's beginning, so messages appended before
  // the first consumer ran are not skipped.
  bool ensure_group(const std::string& stream) {
    while (!is_stopped()) {
      // MKSTREAM creates a missing stream along with the group. BUSYGROUP means the group is there
      // already, as after a restart, and counts as success.
      auto r = client->Do({"XGROUP", "CREATE", stream, options.group_name, "0", "MKSTREAM"});
      if (r || r.error().message.rfind("BUSYGROUP", 0) == 0) return true;
      log_error("stream " + stream + ": group " + options.group_name + ": " + r.error().message);
      if (!pause(std::chrono::seconds(1))) break;
    }
    return false;
  }

  // Waits for room in the read-ahead buffer; 0 when stopping.
  size_t room() {
    std::unique_lock lock(mu);
    auto limit = static_cast<size_t>(options.buffer_size);
    wake.wait(lock, [&] { return stopped || buffer.size() < limit; });
    // Places are counted, not reserved: readers of several streams may see the same free places
    // and together pass the limit.
    return stopped ? 0 : limit - buffer.size();
  }

  void hand_over(const std::string& stream, const Reply& entries) {
    std::lock_guard lock(mu);
    for (const auto& e : entries.elements) {
      if (auto m = to_message(stream, e)) buffer.push_back(std::move(*m));
    }
    wake.notify_all();
  }

  // Claims what other consumers (or failed runs of ours) left pending for
  // longer than the visibility timeout.
  void reclaim(const std::string& stream) {
    auto pending = client->Do({"XPENDING", stream, options.group_name, "-", "+", std::to_string(options.buffer_size)});
    if (!pending) {
      log_error("stream " + stream + ": XPENDING: " + pending.error().message);
      return;
    }
    auto visibility = std::to_string(ms(options.visibility_timeout).count());
    // XCLAIM checks the idle time again itself, and a claim resets that time, so when two
    // consumers ask for the same entry the second does not get it. The five fixed words are why
    // the number of ids is the size minus 5.
    std::vector<std::string> claim{"XCLAIM", stream, options.group_name, options.consumer_name, visibility};
    for (const auto& p : pending->elements) {
      if (p.kind != Reply::Kind::kArray || p.elements.size() < 3) continue;
      // Idle time is the sole test, so an entry still buffered or being handled here is claimed
      // too once it is old enough; the visibility timeout has to exceed the longest normal wait
      // and handling.
      if (p.elements[2].integer >= ms(options.visibility_timeout).count()) claim.push_back(p.elements[0].text);
    }
    if (claim.size() == 5) return;
    auto claimed = client->Do(claim);
    if (!claimed) {
      log_error("stream " + stream + ": XCLAIM: " + claimed.error().message);
      return;
    }
    // Entries trimmed from the stream come back as nil: nothing can be done
    // with them but to take them off the pending list. A nil names its entry
    // only by its place, so it is acknowledged only when the reply holds one
    // place per id asked for (ids another consumer took meanwhile are left out).
    const bool aligned = claimed->elements.size() == claim.size() - 5;
    Reply live;
    live.kind = Reply::Kind::kArray;
    for (size_t i = 0; i < claimed->elements.size(); ++i) {
      if (claimed->elements[i].is_nil()) {
        if (!aligned) continue;
        // With three ids asked for and the reply [entry, nil, entry], `i` is 1 and claim[6] is the
        // second id.
        client->Do({"XACK", stream, options.group_name, claim[5 + i]});
      } else {
        live.elements.push_back(std::move(claimed->elements[i]));
      }
    }
    hand_over(stream, live);
  }

  void read_stream(const std::string& stream) {
    if (!ensure_group(stream)) return;
    // A blocking read is cut to the reclaim interval, so a quiet stream does not put off the next
    // reclaim.
    auto block = std::min(options.blocking_timeout, options.reclaim_interval);
    auto next_reclaim = Clock::now();
    while (!is_stopped()) {
      if (Clock::now() >= next_reclaim) {
        // First due at once, so entries left by an earlier run are looked at before new ones are
        // read.
        reclaim(stream);
        next_reclaim = Clock::now() + options.reclaim_interval;
      }
      size_t n = room();
      if (n == 0) break;
      // ">" asks for entries not yet delivered to the group; COUNT is the free room, and BLOCK
      // ends the wait with nil when nothing comes.
      auto r =
          client->DoBlocking({"XREADGROUP", "GROUP", options.group_name, options.consumer_name, "COUNT",
                              std::to_string(n), "BLOCK", std::to_string(ms(block).count()), "STREAMS", stream, ">"},
                             ms(block));
      if (!r) {
        log_error("stream " + stream + ": XREADGROUP: " + r.error().message);
        // The group is gone, for example with a deleted stream; it is created again and the read
        // is repeated after the pause.
        if (r.error().message.rfind("NOGROUP", 0) == 0) ensure_group(stream);
        if (!pause(std::chrono::seconds(1))) break;
        continue;
      }
      // [[stream, [entry, ...]]], or nil when the wait ran out.
      for (const auto& s : r->elements)
        if (s.kind == Reply::Kind::kArray && s.elements.size() == 2) hand_over(stream, s.elements[1]);
    }
  }

  void work() {
    for (;;) {
      Message m;
      ConsumerFunc consumer;
      {
        std::unique_lock lock(mu);
        wake.wait(lock, [&] { return stopped || !buffer.empty(); });
        if (stopped) return;  // what is still buffered stays pending in Redis
        m = std::move(buffer.front());
        buffer.pop_front();
        wake.notify_all();
        // Looked up per message under the lock, so a replaced consumer takes effect at the next
        // one; the call itself runs without the lock.
        consumer = consumers[m.stream];
      }
      auto result = Deliver(consumer, m);
      if (!result) {
        log_error("stream " + m.stream + ": message " + m.id + ": " + result.error().text +

                  " (delivered again after the visibility timeout)");
        // Without an acknowledgement the entry stays pending, and its idle time grows until
        // reclaim picks it up.
        continue;
      }
      if (auto ack = client->Do({"XACK", m.stream, options.group_name, m.id}); !ack)
        log_error("stream " + m.stream + ": XACK " + m.id + ": " + ack.error().message);
    }
  }

  // Tasks share the state: one stopped from inside a consumer runs on
  // after the queue object is gone.
  void start_reader(const std::string& stream) {
    tasks.emplace_back([self = shared_from_this(), stream] { self->read_stream(stream); });
  }
  void start_worker() {
    tasks.emplace_back([self = shared_from_this()] { self->work(); });
  }
};

RedisStreamsQueue::RedisStreamsQueue(std::shared_ptr<State> state) : state_(std::move(state)) {}

RedisStreamsQueue::~RedisStreamsQueue() { Shutdown(); }

Result<std::shared_ptr<RedisStreamsQueue>> RedisStreamsQueue::Make(std::shared_ptr<redis::Client> client,
                                                                   RedisStreamsOptions options) {
  if (!client) return std::unexpected("redis queue: no Redis client");
  const RedisStreamsOptions defaults;
  if (options.consumer_name.empty()) options.consumer_name = HostName();
  if (options.group_name.empty()) options.group_name = "brandel";
  if (options.visibility_timeout.count() <= 0) options.visibility_timeout = defaults.visibility_timeout;
  if (options.blocking_timeout.count() <= 0) options.blocking_timeout = defaults.blocking_timeout;
  if (options.reclaim_interval.count() <= 0) options.reclaim_interval = defaults.reclaim_interval;
  if (options.buffer_size <= 0) options.buffer_size = defaults.buffer_size;
  if (options.concurrency <= 0) options.concurrency = defaults.concurrency;
  if (options.stream_max_length < 0) options.stream_max_length = 0;

  return has_streams(*client).transform([&] {
    auto state = std::make_shared<State>();
    state->client = std::move(client);
    state->options = std::move(options);
    return std::shared_ptr<RedisStreamsQueue>(new RedisStreamsQueue(std::move(state)));
  });
}

const RedisStreamsOptions& RedisStreamsQueue::options() const { return state_->options; }

Result<void> RedisStreamsQueue::Append(Message message) {
  if (state_->is_stopped()) return std::unexpected("queue is shut down");
  if (message.values.empty()) return std::unexpected("redis queue: a message needs at least one value");
  std::vector<std::string> argv{"XADD", message.stream};
  if (state_->options.stream_max_length > 0) {
    // "~" lets Redis trim in larger steps, which is cheaper but may keep somewhat more than the
    // limit.
    argv.insert(argv.end(), {"MAXLEN", state_->options.approximate_max_length ? "~" : "=",
                             std::to_string(state_->options.stream_max_length)});
  }
  argv.push_back(message.id.empty() ? "*" : message.id);
  for (const auto& [key, value] : message.values) {
    argv.emplace_back(key);
    // Written as JSON because to_message parses it again; a string is stored with its quotes.
    argv.push_back(platform::json::serialize(value));
  }
  auto r = state_->client->Do(argv);
  if (!r) return std::unexpected(r.error().message);
  return {};
}

void RedisStreamsQueue::Register(const std::string& stream, ConsumerFunc consumer) {
  std::lock_guard lock(state_->mu);
  if (state_->stopped) return;
  bool known = state_->consumers.contains(stream);
  state_->consumers[stream] = std::move(consumer);
  // Before Run the stream is just noted, and Run starts its reader; a known stream needs no second
  // one.
  if (state_->running && !known) state_->start_reader(stream);
}

void RedisStreamsQueue::Run() {
  std::unique_lock lock(state_->mu);
  if (state_->stopped || state_->running) {
    state_->wake.wait(lock, [&] { return state_->stopped; });
    return;
  }
  // Set under the same lock as the loop over the consumers, so a Register running alongside is
  // either seen by the loop or starts the reader itself, never both or neither.
  state_->running = true;
  for (int64_t i = 0; i < state_->options.concurrency; ++i) state_->start_worker();
  for (const auto& [stream, consumer] : state_->consumers) state_->start_reader(stream);
  state_->wake.wait(lock, [&] { return state_->stopped; });
}

void RedisStreamsQueue::Shutdown() { StopTasks(*state_); }

}  // namespace platform::queue
