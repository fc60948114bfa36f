-- Every request a login of the console user "admin" with the password in
-- BENCH_ADMIN_PASSWORD (mode "dev": any captcha answer passes).
local password = os.getenv("BENCH_ADMIN_PASSWORD") or ""
wrk.method = "POST"
wrk.headers["Content-Type"] = "application/json"
wrk.body = '{"username":"admin","password":"' .. password .. '","code":"1","uuid":"bench"}'
