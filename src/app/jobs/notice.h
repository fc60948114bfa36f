// Stopping a stored job on every server process of its console database.
//
// A job removed from its scheduler (/job/remove) or deleted is announced by
// its number. Each process that hears the notice takes out the entries of
// its schedulers that run that job, and so stops their runs in flight, where
// its own console database confirms it: the job's row is gone (deleted) or
// holds no entry (removed). A number alone names no database, and a process
// on another console database that shares the Redis keeps its own job of
// that number.
//
// The notice goes to this process at once and, when the cache settings name
// a Redis server, on its channel kJobChannel to every process subscribed
// there. Without Redis only the process that served the request stops the
// job. Notices sent while a process could not hear the channel are lost, so
// each time its subscription is made it looks at the rows of all its
// scheduled jobs again and takes out those whose rows are gone; a removal
// made meanwhile is not caught up (a process that starts up clears every
// row's entry before storing its own, so a row without an entry proves
// nothing without a notice).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/jobs/jobs.h"
#include "common/global/runtime.h"
#include "platform/log/log.h"

namespace app::jobs {

inline constexpr std::string_view kJobChannel = "/sysjob";

// How soon a check that could not read its rows is tried again.
inline constexpr std::chrono::seconds kStopCheckRetry{2};

// The checks of one process over the schedulers and console databases of
// `runtime`, on a task of their own that runs until the process ends; the
// job state holds them (State::stopChecks).
std::shared_ptr<StopChecks> StartStopChecks(common::global::Runtime& runtime);

// Announces that the jobs `job_ids` were removed or deleted, to the state's
// checks and over its registry's Redis. A failed publish is logged on `log`
// ("sysjob publish err: " and the reason); the removal itself is done.
void AnnounceJobsStopped(const State& state, const std::vector<int64_t>& job_ids, const platform::log::Logger& log);

// Subscribes the state's checks to kJobChannel when the cache settings of
// its registry name a Redis server. Called once, when the schedulers are
// set up.
void WatchJobNotices(const State& state);

// The notice's text: the job numbers in decimal, joined by ",". Reading
// skips anything that is not a positive number.
std::string JobNotice(const std::vector<int64_t>& job_ids);
std::vector<int64_t> ReadJobNotice(std::string_view text);

}  // namespace app::jobs
