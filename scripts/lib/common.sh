# Shared by the scripts in scripts/: package lists, installation and the build.

# What building the program needs.
TARN_BUILD_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libcurl4-openssl-dev libssl-dev nlohmann-json3-dev libexpat1-dev libsecret-1-dev
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-multimedia-dev qt6-pdf-dev qcoro-qt6-dev
  libxcb1-dev libxcb-present-dev
)
# What the program needs at run time beyond its libraries: image formats (WebP, TIFF),
# GStreamer for audio and video, the CJK font (with its monospaced face, the text
# preview's), the colour emoji font (object names with emoji) and Qt's own
# translations.
TARN_RUN_PACKAGES=(
  qt6-image-formats-plugins qt6-translations-l10n fonts-noto-cjk fonts-noto-color-emoji
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav
)
# What the local S3 server (moto) needs when no python3 on PATH has it: Python, to
# make the scripts' private environment for it (scripts/lib/s3-server.sh).
TARN_SERVER_PACKAGES=(python3 python3-venv)
# What `scripts/run --demo` needs beyond that: the keyring on a bus of its own.
TARN_DEMO_PACKAGES=(gnome-keyring dbus "${TARN_SERVER_PACKAGES[@]}")
# What the tests and benchmarks need beyond that, with the validators of the
# installed desktop entry and AppStream file, and an X server for the tests of what
# reaches an X window.
TARN_TEST_PACKAGES=(
  libgtest-dev libgmock-dev libbenchmark-dev
  gnome-keyring libsecret-tools dbus
  desktop-file-utils appstream xvfb
)
# What scripts/test-rgw needs beyond that: Ceph's monitor, OSD and RADOS Gateway, and
# the tools that set them up (scripts/lib/rgw-server.sh).
TARN_RGW_PACKAGES=(ceph-mon ceph-osd radosgw ceph-common curl)

log() { printf '[tarn] %s\n' "$*" >&2; }
die() { printf '[tarn] error: %s\n' "$*" >&2; exit 1; }

# Installs the Debian packages that are not installed yet: as root directly,
# otherwise through sudo without a password prompt (there is no stdin in CI).
ensure_packages() {
  local missing=() package
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
  done
  [ "${#missing[@]}" -eq 0 ] && return 0
  log "installing: ${missing[*]}"
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null && sudo -n true 2>/dev/null \
      || die "packages are missing (${missing[*]}) and this user cannot install them: run as root or with passwordless sudo."
    sudo=(sudo -n)
  fi
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq </dev/null
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
}

# Our own builds hold the code to its warnings; the option's default (off) is for others.
build_project() {
  cmake -S "$root" -B "$root/build" -G Ninja -DTARN_WARNINGS_AS_ERRORS=ON >/dev/null
  cmake --build "$root/build" --parallel "$(nproc)"
}

# The build a user runs: optimised, without the tests and benchmarks, and with
# warnings reported rather than fatal (the option's default).
build_release() {
  cmake -S "$root" -B "$root/build-release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DTARN_BUILD_TESTS=OFF -DTARN_BUILD_BENCH=OFF >/dev/null
  cmake --build "$root/build-release" --parallel "$(nproc)"
}

# stop_pid PID: stops a process this shell started (nothing for an empty PID) and
# waits for it; one that is still there 30 s after TERM is killed.
stop_pid() {
  [ -n "${1:-}" ] || return 0
  kill "$1" 2>/dev/null || return 0
  local deadline=$((SECONDS + 30))
  while kill -0 "$1" 2>/dev/null; do
    if [ "$SECONDS" -ge "$deadline" ]; then
      log "process $1 did not end within 30 s of TERM: killing it"
      kill -KILL "$1" 2>/dev/null || true
      break
    fi
    sleep 0.1
  done
  wait "$1" 2>/dev/null || true
}

# run_ctest RUN_DIR CTEST_ARGUMENTS...: runs ctest on build/ with the services the tests
# need besides the storage server (an unlocked gnome-keyring on a private session bus,
# offscreen Qt), a throw-away HOME and XDG_RUNTIME_DIR in RUN_DIR, and the keyring's
# PID in RUN_DIR/keyring.pid; returns ctest's status.
run_ctest() {
  local run_dir=$1
  shift
  mkdir -p "$run_dir/tarn-test-home" "$run_dir/runtime"
  chmod 700 "$run_dir/runtime"
  HOME="$run_dir/tarn-test-home" XDG_RUNTIME_DIR="$run_dir/runtime" XDG_CONFIG_HOME="$run_dir/tarn-test-home/.config" \
    TARN_TEST_STATE_DIR="$run_dir" QT_QPA_PLATFORM=offscreen \
    dbus-run-session --dbus-daemon="$root/scripts/lib/session-bus-daemon" -- "$root/scripts/lib/with-keyring" \
    ctest --test-dir "$root/build" --output-on-failure --no-tests=error -j "$(nproc)" "$@"
}

# wait_for DESCRIPTION SECONDS COMMAND...: retries COMMAND every 0.2 s until it
# succeeds or the time is up.
wait_for() {
  local what=$1 seconds=$2
  shift 2
  local deadline=$((SECONDS + seconds))
  until "$@" >/dev/null 2>&1; do
    if [ "$SECONDS" -ge "$deadline" ]; then
      log "gave up waiting for $what after $seconds s"
      return 1
    fi
    sleep 0.2
  done
}
