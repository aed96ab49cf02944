#!/usr/bin/env bash
# Installs every Debian package that the builds, tests, benchmarks and the demo need.
# Idempotent: packages already present are left alone, so a second run costs a few seconds.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  g++-mingw-w64-x86-64 mingw-w64-tools libz-mingw-w64-dev libgcrypt-mingw-w64-dev libgpg-error-mingw-w64-dev
  wine wine64 fonts-wine xvfb x11-utils imagemagick osslsigncode
  googletest libgtest-dev libbenchmark-dev
  libgcrypt20-dev libgpg-error-dev python3-cryptography
  libssl-dev openssl libgmp-dev libzip-dev zlib1g-dev zip unzip
  clang clang-format libclang-rt-dev
  time hyperfine
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# mingw's g++ must use posix threads (std::thread, static winpthreads).
if [ "$(update-alternatives --query x86_64-w64-mingw32-g++ 2>/dev/null | awk '/^Value:/{print $2}')" != "/usr/bin/x86_64-w64-mingw32-g++-posix" ]; then
  update-alternatives --set x86_64-w64-mingw32-g++ /usr/bin/x86_64-w64-mingw32-g++-posix >/dev/null 2>&1 || true
  update-alternatives --set x86_64-w64-mingw32-gcc /usr/bin/x86_64-w64-mingw32-gcc-posix >/dev/null 2>&1 || true
fi
