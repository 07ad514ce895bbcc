#!/usr/bin/env bash
# Puts every Debian package the project needs on a Debian 12 machine: the build
# tools, the libraries, and the real servers the tests talk to. Safe to run again:
# it installs only what is missing and touches the package lists once per run.
set -euo pipefail

packages=(
  # build tools
  build-essential cmake ninja-build ccache pkg-config git
  # the fuzz targets' build: clang with libFuzzer and the sanitizers' runtimes
  clang libclang-rt-14-dev
  # libraries
  libsqlite3-dev sqlite3 libssl-dev libcurl4-openssl-dev libboost1.81-dev nlohmann-json3-dev
  libgmime-3.0-dev libpcre2-dev libicu-dev libspdlog-dev libical-dev libpugixml-dev
  libzip-dev libpoppler-cpp-dev libbrotli-dev libbz2-dev libqrencode-dev libc-ares-dev
  libsecret-1-dev libwebkit2gtk-4.1-dev libgtest-dev libgmock-dev libbenchmark-dev tzdata
  ca-certificates openssl
  # test peers and front-end tooling
  dovecot-imapd python3-aiosmtpd radicale gnome-keyring libsecret-tools dbus xvfb
  webkit2gtk-driver  # drives the real window in the end-to-end tests
  xdg-utils  # xdg-mime reads back the default mail program
  isync time  # the peer tool of the synchronisation benchmark, and its memory measured
  notmuch python3-notmuch2  # the peer tool of the search benchmark
  # the page's browser tests
  chromium
)

# The page is built with the machine's Node.js (20 or newer); only where none is
# installed do Debian's packages stand in.
command -v npm >/dev/null 2>&1 || packages+=(nodejs npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
