// The console's own settings (config/settings.yml), as one immutable
// snapshot. A load or reload builds a new snapshot and swaps it into the
// runtime registry; readers keep the snapshot they took for as long as they
// need a consistent view.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/json/record.h"

namespace common::global {

using platform::record::field;

// In this header kFields is the only thing that ties a member to its name, here and in the structs
// below, so a new member needs a row there too.
struct Application {
  int64_t ReadTimeout = 0;
  int64_t WriterTimeout = 0;
  std::string Host;
  int64_t Port = 0;
  std::string Name;
  // Flagged kSecret in kFields; keep the flag if the row is changed. Jwt::Secret is a separate
  // value with the same flag.
  std::string JwtSecret;
  std::string Mode;
  std::string DemoMsg;
  bool EnableDP = false;
  static constexpr auto kFields = std::tuple{
      field(&Application::ReadTimeout, "ReadTimeout"),
      field(&Application::WriterTimeout, "WriterTimeout"),
      field(&Application::Host, "Host"),
      field(&Application::Port, "Port"),
      field(&Application::Name, "Name"),
      field(&Application::JwtSecret, "JwtSecret", {.flags = platform::record::kSecret}),
      field(&Application::Mode, "Mode"),
      field(&Application::DemoMsg, "DemoMsg"),
      field(&Application::EnableDP, "EnableDP"),
  };
};

struct Ssl {
  std::string KeyStr;
  std::string Pem;
  // Independent of KeyStr and Pem: both may be filled in while this is false.
  bool Enable = false;
  std::string Domain;
  static constexpr auto kFields = std::tuple{
      field(&Ssl::KeyStr, "KeyStr"),
      field(&Ssl::Pem, "Pem"),
      field(&Ssl::Enable, "Enable"),
      field(&Ssl::Domain, "Domain"),
  };
};

struct Logger {
  std::string Type;
  std::string Path;
  std::string Level;
  std::string Stdout;
  bool EnabledDB = false;
  // Unsigned, so it cannot hold a negative value, and arithmetic that goes below zero wraps to a
  // huge one.
  uint64_t Cap = 0;
  static constexpr auto kFields = std::tuple{
      field(&Logger::Type, "Type"),     field(&Logger::Path, "Path"),           field(&Logger::Level, "Level"),
      field(&Logger::Stdout, "Stdout"), field(&Logger::EnabledDB, "EnabledDB"), field(&Logger::Cap, "Cap"),
  };
};

struct Jwt {
  std::string Secret;
  // A plain integer that starts at 0, so a timeout never set and one set to 0 look the same here.
  int64_t Timeout = 0;
  static constexpr auto kFields = std::tuple{
      field(&Jwt::Secret, "Secret", {.flags = platform::record::kSecret}),
      field(&Jwt::Timeout, "Timeout"),
  };
};

// One read/write splitting entry of a console database.
struct DBResolverConfig {
  // Both lists are flagged kSecret as a whole, like Database::Source below, because connection
  // strings commonly carry a password.
  std::vector<std::string> Sources;
  std::vector<std::string> Replicas;
  std::string Policy;
  std::vector<std::string> Tables;
  static constexpr auto kFields = std::tuple{
      field(&DBResolverConfig::Sources, "Sources", {.flags = platform::record::kSecret}),
      field(&DBResolverConfig::Replicas, "Replicas", {.flags = platform::record::kSecret}),
      field(&DBResolverConfig::Policy, "Policy"),
      field(&DBResolverConfig::Tables, "Tables"),
  };
};

// Serves both as the single Database of Settings and as the value type of its Databases map.
// Registers has three states (absent, empty, filled), so check that it holds a value before
// reading the list.
struct Database {
  std::string Driver;
  std::string Source;
  // These four numbers start at 0 and cannot show whether they were set; of the members here only
  // Registers can.
  int64_t ConnMaxIdleTime = 0;
  int64_t ConnMaxLifeTime = 0;
  int64_t MaxIdleConns = 0;
  int64_t MaxOpenConns = 0;
  // Absent (null in JSON) differs from an empty list.
  std::optional<std::vector<DBResolverConfig>> Registers;
  static constexpr auto kFields = std::tuple{
      field(&Database::Driver, "Driver"),
      field(&Database::Source, "Source", {.flags = platform::record::kSecret}),
      field(&Database::ConnMaxIdleTime, "ConnMaxIdleTime"),
      field(&Database::ConnMaxLifeTime, "ConnMaxLifeTime"),
      field(&Database::MaxIdleConns, "MaxIdleConns"),
      field(&Database::MaxOpenConns, "MaxOpenConns"),
      field(&Database::Registers, "Registers"),
  };
};

struct Gen {
  std::string DBName;
  std::string FrontPath;
  static constexpr auto kFields = std::tuple{
      field(&Gen::DBName, "DBName"),
      field(&Gen::FrontPath, "FrontPath"),
  };
};

// RedisConnectOptions holds this as an optional, so having no such record is distinct from having
// one with three empty strings.
struct Tls {
  std::string Cert;
  std::string Key;
  std::string Ca;
  static constexpr auto kFields = std::tuple{field(&Tls::Cert, "Cert"), field(&Tls::Key, "Key"), field(&Tls::Ca, "Ca")};
};

// Shared by the cache, the locker and, through QueueRedis, the queue. The .json names give the
// JSON keys apart from the member names: PoolSize is "pool_size" and MaxRetries is "max_retries".
struct RedisConnectOptions {
  std::string Network;
  std::string Addr;
  std::string Username;
  std::string Password;
  // 0 is also the database a Redis connection starts in, so the default needs no special case.
  int64_t DB = 0;
  int64_t PoolSize = 0;
  // The type is written in full because the member has the same name, and inside this struct a
  // bare Tls would mean the member.
  std::optional<common::global::Tls> Tls;
  int64_t MaxRetries = 0;
  static constexpr auto kFields = std::tuple{
      field(&RedisConnectOptions::Network, "Network", {.json = "network"}),
      field(&RedisConnectOptions::Addr, "Addr", {.json = "addr"}),
      field(&RedisConnectOptions::Username, "Username", {.json = "username"}),
      field(&RedisConnectOptions::Password, "Password", {.json = "password", .flags = platform::record::kSecret}),
      field(&RedisConnectOptions::DB, "DB", {.json = "db"}),
      field(&RedisConnectOptions::PoolSize, "PoolSize", {.json = "pool_size"}),
      field(&RedisConnectOptions::Tls, "Tls", {.json = "tls"}),
      field(&RedisConnectOptions::MaxRetries, "MaxRetries", {.json = "max_retries"}),
  };
};

// The two belong together: ApproximateMaxLength qualifies StreamMaxLength, much as "~" qualifies
// MAXLEN in Redis, where a stream may then hold somewhat more entries than the limit.
struct RedisStreamProducer {
  int64_t StreamMaxLength = 0;
  bool ApproximateMaxLength = false;
  static constexpr auto kFields = std::tuple{
      field(&RedisStreamProducer::StreamMaxLength, "StreamMaxLength"),
      field(&RedisStreamProducer::ApproximateMaxLength, "ApproximateMaxLength"),
  };
};

struct RedisStreamConsumer {
  std::string Name;
  std::string GroupName;
  // Redis's stream commands take block and idle times in milliseconds, so these second counts need
  // converting on the way there: 60 here is 60000 there.
  int64_t VisibilityTimeout = 0;  // seconds
  int64_t BlockingTimeout = 0;    // seconds
  int64_t ReclaimInterval = 0;    // seconds
  int64_t BufferSize = 0;
  int64_t Concurrency = 0;
  static constexpr auto kFields = std::tuple{
      field(&RedisStreamConsumer::Name, "Name"),
      field(&RedisStreamConsumer::GroupName, "GroupName"),
      field(&RedisStreamConsumer::VisibilityTimeout, "VisibilityTimeout"),
      field(&RedisStreamConsumer::BlockingTimeout, "BlockingTimeout"),
      field(&RedisStreamConsumer::ReclaimInterval, "ReclaimInterval"),
      field(&RedisStreamConsumer::BufferSize, "BufferSize"),
      field(&RedisStreamConsumer::Concurrency, "Concurrency"),
  };
};

// With the connection keys on the same level as "producer" and "consumer", a new member must not
// take a key that RedisConnectOptions already uses, such as "network" or "addr".
struct QueueRedis {
  common::global::RedisConnectOptions RedisConnectOptions;  // embedded: its keys sit beside producer/consumer
  RedisStreamProducer Producer;
  RedisStreamConsumer Consumer;
  static constexpr auto kFields = std::tuple{
      field(&QueueRedis::RedisConnectOptions, "RedisConnectOptions", {.flags = platform::record::kEmbedded}),
      field(&QueueRedis::Producer, "Producer", {.json = "producer"}),
      field(&QueueRedis::Consumer, "Consumer", {.json = "consumer"}),
  };
};

// Addresses is a list, where RedisConnectOptions has one Addr string; it is empty until filled.
// The timeouts are whole seconds, so a fraction of a second cannot be expressed.
struct NSQOptions {
  std::vector<std::string> Addresses;
  std::string ChannelPrefix;
  int64_t DialTimeout = 0;   // seconds
  int64_t ReadTimeout = 0;   // seconds
  int64_t WriteTimeout = 0;  // seconds
  int64_t MaxInFlight = 0;
  static constexpr auto kFields = std::tuple{
      field(&NSQOptions::Addresses, "Addresses"),       field(&NSQOptions::ChannelPrefix, "ChannelPrefix"),
      field(&NSQOptions::DialTimeout, "DialTimeout"),   field(&NSQOptions::ReadTimeout, "ReadTimeout"),
      field(&NSQOptions::WriteTimeout, "WriteTimeout"), field(&NSQOptions::MaxInFlight, "MaxInFlight"),
  };
};

struct QueueMemory {
  // Unsigned, while RedisConnectOptions::PoolSize is signed: passing -1 from that one to this
  // would turn it into a huge count.
  uint64_t PoolSize = 0;
  static constexpr auto kFields = std::tuple{field(&QueueMemory::PoolSize, "PoolSize")};
};

// Redis is empty when no connection is given, which differs from a record whose fields are all
// defaults. Test it first, since dereferencing an empty optional is undefined.
struct Cache {
  std::optional<RedisConnectOptions> Redis;
  static constexpr auto kFields = std::tuple{field(&Cache::Redis, "Redis")};
};

// Each of the three is optional by itself, so the type allows none, one or several at once and
// ranks none of them. Code that picks a queue has to settle the order and the empty case.
struct Queue {
  std::optional<QueueRedis> Redis;
  std::optional<QueueMemory> Memory;
  std::optional<NSQOptions> NSQ;
  static constexpr auto kFields = std::tuple{
      field(&Queue::Redis, "Redis"),
      field(&Queue::Memory, "Memory"),
      field(&Queue::NSQ, "NSQ"),
  };
};

// These are its own connection options, separate from Cache::Redis. Runtime::RedisClient keeps the
// first client it makes, though, so an address given here does not change a client already made
// from the cache's.
struct Locker {
  std::optional<RedisConnectOptions> Redis;
  static constexpr auto kFields = std::tuple{field(&Locker::Redis, "Redis")};
};

// The record of section `extend`.
struct AMap {
  std::string Key;
  static constexpr auto kFields = std::tuple{field(&AMap::Key, "Key")};
};
struct Extend {
  common::global::AMap AMap;
  // The avatar address "/getinfo" gives a user who has none of their own.
  std::string DefaultAvatar;
  static constexpr auto kFields =
      std::tuple{field(&Extend::AMap, "AMap"), field(&Extend::DefaultAvatar, "DefaultAvatar")};
};

// Snapshots are shared as pointers to const, so a change means building another Settings and
// swapping it in. Member types are written in full because each such member bears the name of its
// type.
struct Settings {
  common::global::Application Application;
  common::global::Ssl Ssl;
  common::global::Logger Logger;
  common::global::Jwt Jwt;
  common::global::Database Database;
  // Nothing here merges the single Database into this map. std::map walks its keys in sorted
  // order, not in the order they were added: "b" then "a" comes out as "a", "b". That matters to
  // code where the first database counts, as with SetDriverIfEmpty.
  std::map<std::string, common::global::Database> Databases;
  common::global::Gen Gen;
  common::global::Cache Cache;
  common::global::Queue Queue;
  common::global::Locker Locker;
  common::global::Extend Extend;
  // A new section takes a struct, a member above and a row here.
  static constexpr auto kFields = std::tuple{
      field(&Settings::Application, "Application"),
      field(&Settings::Ssl, "Ssl"),
      field(&Settings::Logger, "Logger"),
      field(&Settings::Jwt, "Jwt"),
      field(&Settings::Database, "Database"),
      field(&Settings::Databases, "Databases"),
      field(&Settings::Gen, "Gen"),
      field(&Settings::Cache, "Cache"),
      field(&Settings::Queue, "Queue"),
      field(&Settings::Locker, "Locker"),
      field(&Settings::Extend, "Extend"),
  };
};

}  // namespace common::global
