# A one-node Ceph RADOS Gateway on loopback for the tests (scripts/test-rgw): one
# monitor, one OSD on a sparse file, one radosgw with the storage classes STANDARD
# and STANDARD_IA, from Debian's packages
# (TARN_RGW_PACKAGES in common.sh). Needs common.sh.
#
# Every daemon runs in the foreground of a background job of this shell, so it is
# stopped by its PID; everything it keeps (data, logs, sockets) lies in one folder.
# Each step of the bring-up has a bound: a step that does not finish in it stops the
# script, naming the step, with the end of the daemon's log.

# The keys of the S3 user the bring-up makes.
TARN_RGW_ACCESS_KEY=tarn-rgw-access-key
TARN_RGW_SECRET_KEY=tarn-rgw-secret-key

RGW_PIDS=()

# rgw_free_port: a TCP port on 127.0.0.1 that nothing listens on now.
rgw_free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# rgw_fail STEP: tells of a step that failed, with what the daemons logged; fails.
rgw_fail() {
  local log
  for log in "$RGW_DIR"/log/*.log; do
    [ -s "$log" ] || continue
    # What a daemon refused or failed at may lie further back than the end.
    log "what $(basename "$log") refused or failed at:"
    grep -E ' -1 |ERR|wrong|!=' "$log" | tail -n 5 >&2 || true
    log "the end of $(basename "$log"):"
    tail -n 15 "$log" >&2
  done
  log "Ceph RGW bring-up: $1"
  return 1
}

# rgw_step NAME SECONDS COMMAND...: runs one step of the bring-up within its bound.
rgw_step() {
  local name=$1 seconds=$2 status=0
  shift 2
  timeout --kill-after=5 "$seconds" "$@" >"$RGW_DIR/step.out" 2>&1 || status=$?
  [ "$status" -eq 0 ] && return 0
  cat "$RGW_DIR/step.out" >&2
  if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    rgw_fail "the step \"$name\" did not finish within $seconds s."
    return 1
  fi
  rgw_fail "the step \"$name\" failed (status $status)."
}

# rgw_wait NAME SECONDS COMMAND...: waits, within the bound, for COMMAND to succeed.
rgw_wait() {
  local name=$1 seconds=$2
  shift 2
  wait_for "$name" "$seconds" "$@" || rgw_fail "the step \"$name\" did not finish within $seconds s."
}

# A `ceph` command that gives up rather than hunting for a monitor for ever.
rgw_ceph() {
  timeout --kill-after=5 20 ceph -c "$RGW_DIR/ceph.conf" --connect-timeout 10 "$@"
}

rgw_osd_is_up() { rgw_ceph osd dump 2>/dev/null | grep -q '^osd\.0 up'; }
rgw_answers() { curl -s -o /dev/null --max-time 5 "http://127.0.0.1:$RGW_PORT/"; }

# A daemon's start: in the background, its PID kept for stop_rgw_server. In a session
# of its own, so that a Ctrl+C meant for the tests does not reach it (Ceph's daemons
# shut down on SIGINT): a gateway whose cluster went first would not end on TERM.
# (Not a process group leader, setsid makes the session without a fork: the PID is
# the daemon's.)
rgw_daemon() {
  setsid "$@" -f >>"$RGW_DIR/log/daemons.out" 2>&1 &
  RGW_PIDS+=("$!")
}

# start_rgw_server DIR: brings the gateway up with its data in DIR (made empty), and
# sets RGW_PORT. Its S3 user has TARN_RGW_ACCESS_KEY and TARN_RGW_SECRET_KEY.
# Requests by IP address are addressed path-style; "rgw dns name = localhost" has it
# answer BUCKET.localhost:PORT virtual-hosted as well.
#
# A bring-up that fails is made once more from nothing: on a busy machine the OSD has
# been seen to come up refused by its own monitor ("wrong fsid"), once in many runs.
start_rgw_server() {
  local attempt
  for attempt in 1 2; do
    rgw_bring_up "$1" && return 0
    stop_rgw_server
    rm -rf "${1:?}"
    [ "$attempt" -eq 1 ] && log "Ceph RGW did not come up; making it once more"
  done
  die "Ceph RGW did not come up."
}

# rgw_bring_up DIR: one attempt of start_rgw_server; fails at the first step that does.
rgw_bring_up() {
  RGW_DIR=$1
  local mon_port fsid osd_uuid conf
  mkdir -p "$RGW_DIR/mon" "$RGW_DIR/osd" "$RGW_DIR/rgw" "$RGW_DIR/run" "$RGW_DIR/log"
  mon_port=$(rgw_free_port)
  RGW_PORT=$(rgw_free_port)
  fsid=$(cat /proc/sys/kernel/random/uuid)
  osd_uuid=$(cat /proc/sys/kernel/random/uuid)
  conf="$RGW_DIR/ceph.conf"
  # msgr v1 only: a monitor address in v2 form while clients speak v1 leaves every
  # `ceph` command hunting for a monitor for ever. No cephx, one copy of each object,
  # few placement groups, and an OSD content with a gigabyte of memory.
  cat >"$conf" <<EOF
[global]
fsid = $fsid
mon host = v1:127.0.0.1:$mon_port
public addr = 127.0.0.1
ms bind msgr2 = false
auth cluster required = none
auth service required = none
auth client required = none
osd pool default size = 1
osd pool default min size = 1
osd pool default pg num = 8
osd pool default pgp num = 8
osd pool default pg autoscale mode = off
mon allow pool size one = true
mon warn on pool no redundancy = false
osd crush chooseleaf type = 0
run dir = $RGW_DIR/run
admin socket = $RGW_DIR/run/\$name.asok
log file = $RGW_DIR/log/\$name.log
pid file = $RGW_DIR/run/\$name.pid
keyring = $RGW_DIR/keyring
[mon]
mon data = $RGW_DIR/mon
[osd]
osd data = $RGW_DIR/osd
osd objectstore = bluestore
# Not "block": that name inside the OSD's folder is taken for a link to a device.
bluestore block path = $RGW_DIR/osd/block.file
bluestore block size = 34359738368
bluestore block create = true
osd memory target = 1073741824
[client.rgw]
rgw data = $RGW_DIR/rgw
rgw frontends = beast endpoint=127.0.0.1:$RGW_PORT
rgw dns name = localhost
# Space of deleted objects comes back within the run, not hours later.
rgw gc obj min wait = 60
rgw gc processor period = 60
EOF

  rgw_step "make the monitor map" 30 monmaptool --create --addv a "[v1:127.0.0.1:$mon_port]" --fsid "$fsid" \
    "$RGW_DIR/monmap" || return 1
  rgw_step "make the monitor's key" 30 ceph-authtool --create-keyring "$RGW_DIR/keyring" --gen-key -n mon. \
    --cap mon 'allow *' || return 1
  rgw_step "make the monitor's store" 60 ceph-mon -c "$conf" -i a --mkfs --monmap "$RGW_DIR/monmap" \
    --keyring "$RGW_DIR/keyring" || return 1
  rgw_daemon ceph-mon -c "$conf" -i a
  rgw_wait "the monitor answers" 60 rgw_ceph status || return 1
  rgw_step "register the OSD" 30 ceph -c "$conf" --connect-timeout 10 osd new "$osd_uuid" || return 1
  rgw_step "make the OSD's store" 180 ceph-osd -c "$conf" -i 0 --mkfs --osd-uuid "$osd_uuid" || return 1
  rgw_daemon ceph-osd -c "$conf" -i 0
  rgw_wait "the OSD is up" 120 rgw_osd_is_up || return 1
  # Every test makes buckets of its own, and the suite runs twice on one user. The
  # user's making also makes the default zone, which radosgw reads when it starts.
  rgw_step "make the S3 user" 60 radosgw-admin -c "$conf" user create --uid=tarn-test --display-name="Tarn tests" \
    --access-key="$TARN_RGW_ACCESS_KEY" --secret-key="$TARN_RGW_SECRET_KEY" --max-buckets=100000 || return 1
  # STANDARD alone until told otherwise; the tests keep a second class through copies.
  rgw_step "add the storage class STANDARD_IA" 60 radosgw-admin -c "$conf" zonegroup placement add \
    --rgw-zonegroup=default --placement-id=default-placement --storage-class=STANDARD_IA || return 1
  rgw_step "place the storage class STANDARD_IA" 60 radosgw-admin -c "$conf" zone placement add \
    --rgw-zone=default --placement-id=default-placement --storage-class=STANDARD_IA \
    --data-pool=default.rgw.buckets.data || return 1
  rgw_daemon radosgw -c "$conf" -n client.rgw
  rgw_wait "radosgw answers on port $RGW_PORT" 180 rgw_answers || return 1
}

# stop_rgw_server: stops the daemons, the gateway first.
stop_rgw_server() {
  local i
  for ((i = ${#RGW_PIDS[@]} - 1; i >= 0; i--)); do stop_pid "${RGW_PIDS[i]}"; done
  RGW_PIDS=()
}
