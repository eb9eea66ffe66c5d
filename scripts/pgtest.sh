# Starts a throwaway PostgreSQL cluster for the tests (sourced by scripts/test.sh).
# The cluster lives in a temporary folder, listens on a free local port only, and is stopped
# and removed when the sourcing shell exits. Exports TAVORINE_TEST_PG with its address.

pg_bin="$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)"
if [[ -z "$pg_bin" || ! -x "$pg_bin/initdb" ]]; then
  echo "PostgreSQL não encontrado: os testes no PostgreSQL não serão executados" >&2
  return 0
fi

pg_dir="$(mktemp -d /tmp/tavorine-pg.XXXXXX)"
pg_run=()
if [[ "$(id -u)" -eq 0 ]]; then
  # The server refuses to run as root.
  chown postgres: "$pg_dir"
  pg_run=(runuser -u postgres --)
fi

pg_port=""
for candidate in $(shuf -i 20000-40000 -n 50); do
  if ! (exec 3<>"/dev/tcp/127.0.0.1/$candidate") 2>/dev/null; then
    pg_port="$candidate"
    break
  fi
done

"${pg_run[@]}" "$pg_bin/initdb" -D "$pg_dir/data" -A trust -U postgres -E UTF8 \
  --locale=C.UTF-8 --no-sync >"$pg_dir/initdb.log" 2>&1
"${pg_run[@]}" "$pg_bin/pg_ctl" -D "$pg_dir/data" -l "$pg_dir/server.log" -w \
  -o "-p $pg_port -k $pg_dir -c listen_addresses=127.0.0.1 -c fsync=off -c full_page_writes=off -c max_connections=200" \
  start >/dev/null

tavorine_pg_stop() {
  "${pg_run[@]}" "$pg_bin/pg_ctl" -D "$pg_dir/data" -m immediate stop >/dev/null 2>&1 || true
  rm -rf "$pg_dir"
}
trap tavorine_pg_stop EXIT

export TAVORINE_TEST_PG="postgresql://postgres@127.0.0.1:$pg_port/postgres"
echo "PostgreSQL de teste em 127.0.0.1:$pg_port"
