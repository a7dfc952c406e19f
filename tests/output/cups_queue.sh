#!/usr/bin/env bash
# Prints through a real CUPS queue: starts a private cupsd (its own
# configuration, spool folder and port on the loopback), adds a cups-pdf queue
# writing into a private folder, and runs the client test (argument 1), which
# prints to that queue by name and reads the PDF back. Everything is removed
# afterwards. Exits 77 (the test is skipped) where such a cupsd cannot run.
set -u
CLIENT="$1"

skip() {
  echo "SKIP: $*"
  echo "(printing through a real queue needs Debian's cups and printer-driver-cups-pdf, run as root)"
  exit 77
}

PATH="$PATH:/usr/sbin:/sbin"
CUPSD="$(command -v cupsd || true)"
BACKEND=/usr/lib/cups/backend/cups-pdf
PPD=/usr/share/ppd/cups-pdf/CUPS-PDF_noopt.ppd
[ -n "$CUPSD" ] || skip "cupsd is not installed"
command -v lpadmin >/dev/null && command -v lpstat >/dev/null || skip "the CUPS client programs are not installed"
[ -e "$BACKEND" ] && [ -f "$PPD" ] || skip "the cups-pdf printer driver is not installed"
# The cups-pdf backend runs only under a cupsd started as root, and reads its
# queue's settings from the system's CUPS folder.
[ "$(id -u)" -eq 0 ] || skip "not running as root"
[ -w /etc/cups ] || skip "/etc/cups is not writable"

WORK="$(mktemp -d "${TMPDIR:-/tmp}/cribanel-cups.XXXXXX")"
QUEUE="cribanel-test-$$"
QUEUE_CONF="/etc/cups/cups-pdf-$QUEUE.conf"
PID=""
cleanup() {
  if [ -n "$PID" ]; then
    kill "$PID" 2>/dev/null
    for _ in $(seq 50); do kill -0 "$PID" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$PID" 2>/dev/null
  fi
  rm -f "$QUEUE_CONF"
  rm -rf "$WORK"
}
trap cleanup EXIT

# The filters run as the unprivileged user lp: the folders they use are open to it.
chmod 755 "$WORK"
mkdir -p "$WORK"/{etc,spool,cache,state,log,out,cups-pdf}
chmod 755 "$WORK"/{etc,spool,cache,state,log}
chmod 1777 "$WORK/out" "$WORK/cups-pdf"
mkdir -p "$WORK/tmp" && chmod 1777 "$WORK/tmp"

cat > "$WORK/etc/cups-files.conf" <<CONF
ServerRoot $WORK/etc
RequestRoot $WORK/spool
TempDir $WORK/tmp
CacheDir $WORK/cache
StateDir $WORK/state
AccessLog $WORK/log/access_log
ErrorLog $WORK/log/error_log
PageLog $WORK/log/page_log
Printcap $WORK/printcap
FileDevice No
Sandboxing Relaxed
CONF

# cups-pdf's settings for this queue only: output, spool and log in the private folder.
cat > "$QUEUE_CONF" <<CONF
Out $WORK/out
AnonDirName $WORK/out
Spool $WORK/cups-pdf
GSTmp $WORK/tmp
Log $WORK/log
LogType 3
CONF

start_cupsd() {
  local port="$1"
  cat > "$WORK/etc/cupsd.conf" <<CONF
Listen 127.0.0.1:$port
LogLevel info
Browsing Off
WebInterface No
DefaultAuthType None
MaxJobs 10
<Location />
  Order allow,deny
  Allow from 127.0.0.1
</Location>
<Policy default>
  <Limit All>
    Order allow,deny
    Allow from 127.0.0.1
  </Limit>
</Policy>
CONF
  "$CUPSD" -f -c "$WORK/etc/cupsd.conf" -s "$WORK/etc/cups-files.conf" >"$WORK/log/cupsd.out" 2>&1 &
  PID=$!
  for _ in $(seq 100); do
    kill -0 "$PID" 2>/dev/null || { PID=""; return 1; }
    lpstat -h "127.0.0.1:$port" -r 2>/dev/null | grep -q "is running" && return 0
    sleep 0.1
  done
  kill "$PID" 2>/dev/null
  PID=""
  return 1
}

# A private port: a random one, another if it is taken.
PORT=""
for _ in 1 2 3 4 5; do
  candidate=$((20000 + RANDOM % 40000))
  if start_cupsd "$candidate"; then PORT="$candidate"; break; fi
done
if [ -z "$PORT" ]; then
  cat "$WORK/log/cupsd.out" "$WORK/log/error_log" 2>/dev/null | tail -20
  skip "the private cupsd did not start"
fi
export CUPS_SERVER="127.0.0.1:$PORT"
echo "private cupsd on $CUPS_SERVER, queue $QUEUE"

# The queue; poppler's pdftocairo turns the job into PostScript so that its
# text survives into the PDF that cups-pdf writes.
if ! lpadmin -p "$QUEUE" -E -v "cups-pdf:/$QUEUE" -P "$PPD" -o pdftops-renderer-default=pdftocairo 2>"$WORK/log/lpadmin"; then
  cat "$WORK/log/lpadmin"
  echo "FAIL: could not add the cups-pdf queue"
  exit 1
fi

CRIBANEL_CUPS_QUEUE="$QUEUE" CRIBANEL_CUPS_OUT="$WORK/out" "$CLIENT"
rc=$?
if [ "$rc" -ne 0 ]; then
  echo "--- cupsd error log"
  tail -40 "$WORK/log/error_log" 2>/dev/null
  echo "--- cups-pdf log"
  tail -20 "$WORK"/log/cups-pdf-*_log 2>/dev/null
fi
exit "$rc"
