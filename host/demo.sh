#!/usr/bin/env bash
# Starts the report module in the host against the demo database, signed on
# as the demo administrator, with the application server in-process.
#   host/demo.sh BIN_DIR DEMO_DB [--seed-only | host options...]
# --seed-only only makes sure the demo database exists (for the server daemon).
# ZAFREL_DEMO_KEY sets the demo administrator's key (default below); the
# database's demo users are seeded with it whenever it changes. Without a
# display the form is drawn offscreen into a screenshot beside BIN_DIR.
set -euo pipefail

BIN=${1:?usage: demo.sh BIN_DIR DEMO_DB}
DEMO_DB=${2:?usage: demo.sh BIN_DIR DEMO_DB}
BUILD=$(cd "$BIN/.." && pwd)

# The one place of the demo key's default. It is the demo's own user on a
# throw-away database; set ZAFREL_DEMO_KEY for any other.
DEMO_KEY=${ZAFREL_DEMO_KEY:-zafrel-demo}
DEMO_USER=admin
DEMO_RIGHTS=1ASSSSS   # company 1, type A (administrator), program flags

say() { printf '==> %s\n' "$*"; }
fail() { printf 'demo: %s\n' "$*" >&2; exit 1; }

[[ -x $BIN/zafrel-host ]] || fail "the host $BIN/zafrel-host is not built"
if [[ ! -f $BIN/VZafrel.omvl ]]; then
  fail "the report module $BIN/VZafrel.omvl is not built yet, so there is nothing to show;
      the host, its libraries and the application server are built (./run test runs what exists)."
fi

# The demo users' keys are stored only as hashes, so the database cannot say
# which key it was seeded with. A stamp beside it holds a hash of that key:
# when it is missing or differs, the demo data and users are seeded again
# with the demo key (seeding the same seed gives the same data).
# The demo's payroll runs up to the current month, so the form's default
# period (this month) has data to report; a new month seeds again.
LAST_MONTH=${ZAFREL_DEMO_LAST_MONTH:-$(date +%Y-%m)}
stamp="$DEMO_DB.demo-key.sha256"
want=$(printf '%s %s' "$DEMO_KEY" "$LAST_MONTH" | sha256sum | cut -d' ' -f1)
if [[ ! -f $DEMO_DB || ! -f $stamp || $(cat "$stamp") != "$want" ]]; then
  [[ -x $BIN/zafrel-seed ]] || fail "zafrel-seed is not built; it creates the demo database"
  say "seeding the demo database $DEMO_DB for the demo user $DEMO_USER"
  mkdir -p "$(dirname "$DEMO_DB")"
  ZAFREL_SEED_ADMIN_KEY=$DEMO_KEY ZAFREL_SEED_CONSULTA_KEY=$DEMO_KEY \
    "$BIN/zafrel-seed" --db "$DEMO_DB" --seed 1 --last-month "$LAST_MONTH" | grep -v -e 'key:' -e 'keys are shown' || true
  (umask 077; printf '%s\n' "$want" >"$stamp")
fi

[[ ${3:-} == --seed-only ]] && exit 0

args=(--protocol LOCAL --server "$DEMO_DB" --user "$DEMO_USER" --rights "$DEMO_RIGHTS"
      --marker "zafrel-demo")
if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
  shot="$BUILD/demo.png"
  say "no display: drawing offscreen into $shot"
  args+=(--screenshot "$shot" --screenshot-delay "${ZAFREL_DEMO_DELAY:-2000}")
  export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
fi

say "starting the report module as $DEMO_USER on $DEMO_DB"
# The key travels in the environment only, never on the command line.
ZAFREL_KEY=$DEMO_KEY exec "$BIN/zafrel-host" "${args[@]}" "${@:3}"
