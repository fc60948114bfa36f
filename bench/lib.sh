# Shell helpers of the load benchmarks (sourced by bench/http_load,
# bench/login_load and bench/static_load).

# A free port below the ephemeral range, where no outgoing connection takes
# it before the server listens, and none that a test process keeps for its
# own servers (tests/support/loopback.cpp: a record lock on the port's byte).
free_port() {
  python3 - <<'EOT'
import fcntl, os, random, socket
end = int(open("/proc/sys/net/ipv4/ip_local_port_range").read().split()[0])
locks = os.open("/tmp/brandel-test-ports.lock", os.O_RDWR | os.O_CREAT, 0o666)
for port in random.sample(range(20000, end), end - 20000):
    try:
        fcntl.lockf(locks, fcntl.LOCK_EX | fcntl.LOCK_NB, 1, port)
        s = socket.socket()
        s.bind(("127.0.0.1", port))
        s.close()
    except OSError:
        continue
    print(port)
    break
EOT
}
answers() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
wait_port() {
  for _ in $(seq 1 300); do answers "$1" && return 0; sleep 0.1; done
  echo "bench: nothing listens on $1" >&2
  return 1
}
rss_kb() { awk '/^VmRSS:/ {print $2}' "/proc/$1/status"; }
# User and system CPU of the processes given, in clock ticks.
cpu_ticks() {
  local total=0 p
  for p in "$@"; do total=$((total + $(awk '{print $14 + $15}' "/proc/$p/stat"))); done
  echo "$total"
}
# CPU time of the processes given, every thread of theirs counted, in
# nanoseconds: the scheduler's own count, where clock ticks are 10 ms (a
# tenth of what a thousand small answers cost nginx). Prints "tids ns", so
# that a caller can tell whether the same threads were counted both times
# (a thread that ends takes its time with it).
cpu_ns() {
  local total=0 p t run rest tids=""
  for p in "$@"; do
    for t in /proc/"$p"/task/*; do
      read -r run rest <"$t/schedstat" 2>/dev/null || continue
      total=$((total + run))
      tids+="${t##*/},"
    done
  done
  echo "$tids $total"
}
rate_of() { awk '/^Requests\/sec:/ {print $2}' "$1"; }
# A latency percentile of wrk --latency ("50%", "99%").
percentile_of() { awk -v p="$2" '$1 == p {print $2}' "$1"; }
to_ms() { # "812.00us" / "1.20ms" / "2.00s" -> milliseconds
  awk -v v="$1" 'BEGIN { n = v + 0; if (v ~ /us$/) n /= 1000; else if (v ~ /ms$/) n += 0; else if (v ~ /s$/) n *= 1000; printf "%.3f", n }'
}
# "holds" or "FAILS" for a figure against its bound: bound_check VALUE OP LIMIT (OP "<=" or ">=").
bound_check() {
  awk -v v="$1" -v op="$2" -v l="$3" 'BEGIN { ok = op == "<=" ? v <= l : v >= l; print ok ? "holds" : "FAILS" }'
}

# The pool limits of the shipped config/settings.yml ("MaxIdleConns: 10,
# ..."), so a benchmark's server keeps idle connections as a deployed one
# does instead of connecting anew for every statement.
shipped_pool() {
  awk '/^  database:/ { inside = 1; next } /^  [^ ]/ { inside = 0 }
    inside && $1 ~ /^(MaxIdleConns|MaxOpenConns|ConnMaxLifeTime|ConnMaxIdleTime):$/ { out = out sep $1 " " $2; sep = ", " }
    END { print out }' "$1/config/settings.yml"
}

# A console database of its own on the local MariaDB, migrated with the
# repository's seed scripts in "$2/config": sets bench_db and bench_source
# (the server's source for it), bench_database (the settings' database
# entry: that source with the shipped pool limits) and mysql_cli;
# drop_bench_database removes it.
migrated_database() {
  local root=$1 dir=$2 exe=$3
  : "${BRANDEL_MYSQL_SOURCE:?bench: BRANDEL_MYSQL_SOURCE is not set; run eval \"\$(scripts/services start)\" first}"
  bench_db=brandel_bench_$$_$RANDOM
  bench_source=${BRANDEL_MYSQL_SOURCE/\/brandel\?//$bench_db?}
  bench_database="{driver: mysql, source: '$bench_source', $(shipped_pool "$root")}"
  mysql_cli=(mariadb --no-defaults -h "$BRANDEL_MYSQL_HOST" -P "$BRANDEL_MYSQL_PORT" -u "$BRANDEL_DB_USER" "-p$BRANDEL_DB_PASSWORD")
  "${mysql_cli[@]}" -e "CREATE DATABASE $bench_db CHARACTER SET utf8mb4"
  mkdir -p "$dir/config"
  cp "$root"/config/*.sql "$dir/config/"
  cat >"$dir/config/migrate.yml" <<EOT
settings:
  application: {mode: dev, host: 127.0.0.1, port: 1}
  logger: {path: temp/logs, level: error, enableddb: false}
  jwt: {secret: bench-secret, timeout: 3600}
  database: $bench_database
EOT
  (cd "$dir" && BRANDEL_ADMIN_PASSWORD=${BENCH_ADMIN_PASSWORD:-bench-$RANDOM-$RANDOM} "$exe" migrate -c config/migrate.yml >"$dir/migrate.out" 2>&1) || {
    echo "bench: the migration failed:" >&2
    cat "$dir/migrate.out" >&2
    return 1
  }
}
drop_bench_database() {
  [ -n "${bench_db:-}" ] && "${mysql_cli[@]}" -e "DROP DATABASE IF EXISTS $bench_db" 2>/dev/null || true
}

# The cores of the servers and of the load (SERVER_CPUS, LOAD_CPUS; by
# default 0,1 and 2,3 on a machine of four cores or more, else unpinned).
if [ "$(nproc --all)" -ge 4 ]; then
  server_cpus=${SERVER_CPUS-0,1}
  load_cpus=${LOAD_CPUS-2,3}
else
  server_cpus=${SERVER_CPUS-}
  load_cpus=${LOAD_CPUS-}
fi
# Runs a command on the cores given ("" for any).
pinned() {
  local cpus=$1
  shift
  if [ -n "$cpus" ]; then taskset -c "$cpus" "$@"; else "$@"; fi
}
# The same as a prefix, for a server that is exec'd (its pid is $!):
#   exec $(pinning "$server_cpus") server ... &
pinning() { if [ -n "$1" ]; then echo "taskset -c $1"; fi; }
