-- Paces each wrk connection when PACE_PAUSE_MS is above 0 (a request, then
-- that pause), and prints the exact count of answers and bytes read.
local pause_ms = tonumber(os.getenv("PACE_PAUSE_MS") or "0")
if pause_ms > 0 then
  function delay()
    return pause_ms
  end
end
function done(summary, latency, requests)
  io.write(string.format("answers %d bytes %d seconds %.3f\n", summary.requests, summary.bytes, summary.duration / 1e6))
end
