#!/usr/bin/env bash
# Installs the Debian package that `make deb` built on this machine with the install
# command of the README's quick start, runs the installed door on a sample BBS through the
# end-to-end tests of the status screen, the help screen, the error lines and --version and
# --help, and the installed check tool on a good and a broken node folder of a sample BBS
# and through its end-to-end tests (its preview too), then removes the package again and
# checks that none of its files is left. Run as root (CI does, on a fresh machine); a
# package already installed by someone else is left alone and the script stops.
# Usage: try-package.sh DEB_DIR BUILD_DIR   (BUILD_DIR has make_sample_bbs)
set -euo pipefail
cd "$(dirname "$0")/.."
usage="usage: try-package.sh DEB_DIR BUILD_DIR"
deb_dir=${1:?$usage}
build=$(cd "${2:?$usage}" && pwd)
debs=("$deb_dir"/acctinfo_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "want one acctinfo_*.deb in $deb_dir" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || { echo "try-package.sh installs a package: run it as root" >&2; exit 1; }
installed() { dpkg-query -W -f='${Status}' acctinfo 2>/dev/null | grep -q 'ok installed'; }
if installed; then
  echo "acctinfo is installed on this machine already; remove it first" >&2
  exit 1
fi

# The install as the README's quick start writes it (without its sudo when run as root),
# so that a sysop's first install is the one tried here.
[ "$deb_dir" -ef build-deb ] || { echo "the README installs from build-deb, not $deb_dir" >&2; exit 1; }
install_line=$(sed -n '/^## Quick start$/,/^## [^Q]/p' README.md | grep -m1 '^ *sudo apt install ' || true)
[ -n "$install_line" ] || { echo "the README's quick start has no sudo apt install line" >&2; exit 1; }
install_line=${install_line#"${install_line%%sudo*}"}
echo "== The README's install: $install_line"
if ! command -v sudo >/dev/null; then install_line=${install_line#sudo }; fi
export DEBIAN_FRONTEND=noninteractive
eval "$install_line" </dev/null
trap 'dpkg --purge acctinfo >/dev/null 2>&1 || true' EXIT
files=$(dpkg-query -L acctinfo)
for file in /usr/bin/acctinfo /usr/bin/acctinfo-check /usr/share/man/man1/acctinfo.1.gz \
            /usr/share/man/man1/acctinfo-check.1.gz \
            /usr/share/doc/acctinfo/README.md.gz /usr/share/doc/acctinfo/ACCTINFO.MES \
            /usr/share/doc/acctinfo/ACCTINFO.DOC /usr/share/doc/acctinfo/copyright; do
  grep -qx "$file" <<<"$files" || { echo "the package lacks $file" >&2; exit 1; }
done

(cd tests/e2e && ACCTINFO_BUILD_DIR="$build" ACCTINFO_DOOR=/usr/bin/acctinfo \
   ACCTINFO_CHECK=/usr/bin/acctinfo-check PYTHONDONTWRITEBYTECODE=1 \
   /usr/bin/python3 -m unittest test_status_screen test_help_screen test_errors test_check \
     test_check_show test_version_and_help)

# The installed check tool on node 1 of a sample BBS: it passes (0), and with USER.SL2 gone
# it fails (1) on that one file. Its FAIL line is what this step wants to see, so the log
# says so before it, for a reader who takes it for the try-out's own failure.
sample=$(mktemp -d)
"$build/make_sample_bbs" "$sample" >/dev/null
echo "== The installed check on a good node folder: every line OK, exit code 0."
ACCTINFO_DRIVE_C="$sample" /usr/bin/acctinfo-check "$sample/BBS/NODE1" 'C:\BBS\ACCTINFO\'
rm "$sample/BBS/DATA/USER.SL2"
echo "== Expected now: one FAIL line, for the USER.SL2 removed on purpose, and exit code 1;"
echo "== it proves that the installed check stops a node folder the door cannot run in."
code=0
findings=$(ACCTINFO_DRIVE_C="$sample" /usr/bin/acctinfo-check "$sample/BBS/NODE1" 'C:\BBS\ACCTINFO\') || code=$?
rm -rf "$sample"
printf '%s\n' "$findings"
[ "$code" -eq 1 ] || { echo "the check tool gave $code, not 1, without USER.SL2" >&2; exit 1; }
fails=$(grep '^FAIL' <<<"$findings" || true)
[ "$(grep -c '^FAIL' <<<"$findings")" -eq 1 ] && grep -q 'USER\.SL2' <<<"$fails" ||
  { echo "the check tool's FAIL lines are not the one for USER.SL2: $fails" >&2; exit 1; }
echo "== That FAIL was the expected one: the check tool works as installed."

dpkg --purge acctinfo
trap - EXIT
if installed; then echo "acctinfo is still installed" >&2; exit 1; fi
while IFS= read -r file; do
  if [ -e "$file" ] && [ ! -d "$file" ]; then echo "left behind: $file" >&2; exit 1; fi
done <<<"$files"
[ ! -e /usr/share/doc/acctinfo ] || { echo "left behind: /usr/share/doc/acctinfo" >&2; exit 1; }
echo "The package installed, its door and check tool ran on the sample BBS, and it is gone again."
