#!/usr/bin/env bash
# The one list of Debian packages that the build, the tests, the demo, the static checks
# (make lint), the fuzz targets, the Debian package and CI need beyond what a fresh
# Debian 12 machine has. The targets that set themselves up run it; plain make does not.
# Run as root it installs what is missing; otherwise it stops with the one apt-get
# command to run.
set -euo pipefail

packages=(
  cmake ninja-build g++            # the build
  libgtest-dev libgmock-dev        # the unit tests
  python3 python3-pyte             # end-to-end tests: a real terminal emulator reads the screen
  strace                           # end-to-end tests: system calls interrupted for ever
  samba python3-impacket           # end-to-end tests: a real smbd and an SMB2/SMB3 client
  libfuse3-dev fuse3 pkg-config    # the tests' FUSE file system (knob_fs), its mounts and unmounts
  clang libclang-rt-14-dev         # fuzz targets (libFuzzer) and their sanitizers
  groff-base                       # ACCTINFO.DOC from the manual page, and the page's check
  clang-tidy cppcheck              # make lint: clang-tidy with its run-clang-tidy, cppcheck
  debhelper lintian                # the Debian package (make deb)
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  echo "Installing: ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
else
  echo "Missing packages. Install them with:" >&2
  echo "  sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
