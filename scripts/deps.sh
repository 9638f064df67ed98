#!/usr/bin/env bash
# Installs the Debian packages the project needs, only those that are missing.
# Sourced by run.sh and test.sh; "test" adds what the tests and benchmarks use.

corvane_packages_build=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-multimedia-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav
  libsqlite3-dev libsodium-dev adwaita-icon-theme
  libpng-dev
)
corvane_packages_test=(
  python3-pyftpdlib xvfb xauth openbox
  sox libsox-fmt-mp3 lame
  zlib1g-dev libdeflate-dev curl clang-format unzip
  arj p7zip-full zip libarchive-tools
  sqlite3
  pandoc
)
# The FTP pool benchmark's peer.
corvane_packages_test+=(lftp)
# The rich text LibreOffice writes, for the rich-text reader's tests.
corvane_packages_test+=(libreoffice-writer-nogui)
# Videos made at test time, played beside a sound server of the test's own.
corvane_packages_test+=(gstreamer1.0-tools pulseaudio)
# The trash benchmark's peer (gio trash).
corvane_packages_test+=(libglib2.0-bin)
# The engine tests' second FTP server (each test starts its own; the
# distribution's service is kept from starting, below), and crypt_r for
# its password file.
corvane_packages_test+=(pure-ftpd libcrypt-dev)

corvane_ensure_deps() {
  local want=("${corvane_packages_build[@]}")
  if [ "${1:-}" = test ]; then
    want+=("${corvane_packages_test[@]}")
  fi
  local missing=()
  local p
  for p in "${want[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -qq
  # No service a package brings may start here (pure-ftpd would serve port
  # 21): a policy that refuses them while the packages install.
  local guard=
  if [ ! -e /usr/sbin/policy-rc.d ]; then
    printf '#!/bin/sh\nexit 101\n' | "${sudo[@]}" tee /usr/sbin/policy-rc.d >/dev/null
    "${sudo[@]}" chmod 755 /usr/sbin/policy-rc.d
    guard=1
  fi
  local rc=0
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" || rc=$?
  [ -n "$guard" ] && "${sudo[@]}" rm -f /usr/sbin/policy-rc.d
  # One started all the same (a policy that allowed it) is stopped by its pid.
  local pidfile=/run/pure-ftpd/pure-ftpd.pid
  if [ -f "$pidfile" ]; then
    "${sudo[@]}" kill "$(cat "$pidfile")" 2>/dev/null || true
  fi
  return $rc
}
