-- Every request a login of the console user "admin" with the password in
-- BENCH_ADMIN_PASSWORD (mode "dev": any captcha answer passes). Each
-- answer is counted by what it says, and done() prints the counts, so a
-- refusal is never taken for a login:
--   answers logins N busy N other N seconds S
local password = os.getenv("BENCH_ADMIN_PASSWORD") or ""
wrk.method = "POST"
wrk.headers["Content-Type"] = "application/json"
wrk.body = '{"username":"admin","password":"' .. password .. '","code":"1","uuid":"bench"}'

local threads = {}
function setup(thread)
  table.insert(threads, thread)
end

function init(args)
  logins, busy, other = 0, 0, 0
end

function response(status, headers, body)
  if body:find('"token"', 1, true) then
    logins = logins + 1
  elseif body:find("too many logins at once", 1, true) then
    busy = busy + 1
  else
    other = other + 1
  end
end

function done(summary, latency, requests)
  local l, b, o = 0, 0, 0
  for _, t in ipairs(threads) do
    l, b, o = l + t:get("logins"), b + t:get("busy"), o + t:get("other")
  end
  io.write(string.format("answers logins %d busy %d other %d seconds %.3f\n", l, b, o, summary.duration / 1e6))
end
