-- Paces each wrk connection: a request, then a pause of `pause_ms` before
-- the next one, so that connections x 1000 / (pause_ms + latency) gives the
-- rate. wrk measures each request from sending to answer, pauses excluded.
local pause_ms = tonumber(os.getenv("PACE_PAUSE_MS") or "20")
function delay()
  return pause_ms
end
