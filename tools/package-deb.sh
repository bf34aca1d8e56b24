#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the Debian package from a Release build, checks it with lintian, installs it on this
# machine, runs the installed programs once, and removes the package again. Run as root.
# Usage: tools/package-deb.sh [BUILD_DIR]   (default build/package; the demo's build/release is
# configured without the window program)
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=tools/lib/jobs.sh
source tools/lib/jobs.sh
jobs=$(tavelin_jobs package-deb)
bash tools/install-deps.sh
dir=${1:-build/package}

# Debian's hardening flags, as a distribution build would use them; no debug info, since the
# package strips it anyway.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all DEB_CXXFLAGS_MAINT_STRIP="-g -O2"
CXXFLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
export CXXFLAGS LDFLAGS
# Only what the package holds: no tests, no benchmarks.
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVELIN_WERROR=ON \
    -DTAVELIN_TESTS=OFF -DTAVELIN_BENCH=OFF
cmake --build "$dir" -j "$jobs"
rm -f "$dir"/tavelin_*.deb
(cd "$dir" && cpack -G DEB)
debs=("$dir"/tavelin_*.deb)
deb=${debs[0]}
echo "Built $deb"
dpkg-deb --info "$deb"

# Errors and warnings both fail. A warning that has to stay goes, with its reason as a comment,
# into a lintian overrides file installed to /usr/share/lintian/overrides/tavelin.
lintian --fail-on error,warning --display-info "$deb"

export DEBIAN_FRONTEND=noninteractive
trap 'apt-get remove -y tavelin' EXIT
apt-get install -y "./$deb"
tavelin-cli --version
tavelin --version
# The built-in simulated controller runs "Tern V1.2"; the sample image updates it to 1.3.
tavelin-cli --simulate update "$dir/samples/tern_v1.3.bin"
tavelin --help
# Wireshark loads the dissector from where the package put it.
tshark -G plugins 2>/dev/null | grep -q $'^korvan_isp\.lua\t.*\tlua script\t/usr/lib/.*/korvan_isp\.lua$' ||
    { echo "tshark does not load the packaged korvan_isp.lua" >&2; exit 1; }
# The rules run the probe by its bare name, which udev looks up in its own folder.
grep -q 'IMPORT{program}="tavelin-udev-probe ' /usr/lib/udev/rules.d/70-tavelin.rules
test -x /usr/lib/udev/tavelin-udev-probe
man -P cat tavelin-cli | grep -q "EXIT STATUS"
# Every document the programs' messages and the man pages send the user to is installed.
named=$( (strings /usr/bin/tavelin-cli /usr/bin/tavelin; MANWIDTH=1000 man -P cat tavelin-cli tavelin) |
    grep -oE '/usr/share/doc/tavelin/[A-Za-z0-9._-]+' | sed 's/\.*$//' | sort -u)
[ -n "$named" ] || { echo "the programs name no document in /usr/share/doc/tavelin" >&2; exit 1; }
for doc in $named; do
    [ -f "$doc" ] || { echo "a message names $doc, which the package does not install" >&2; exit 1; }
done
# The installed desktop entry and AppStream data as menus and software centres read them:
# desktop-file-validate exits 0 on a hint, so any output fails; appstreamcli fails on warnings.
desktop=/usr/share/applications/example.korvan.Tavelin.desktop
validation=$(desktop-file-validate "$desktop" 2>&1) && [ -z "$validation" ] ||
    { echo "desktop-file-validate $desktop:"$'\n'"$validation" >&2; exit 1; }
appstreamcli validate --no-net /usr/share/metainfo/example.korvan.Tavelin.metainfo.xml
man -P cat tavelin | grep -q "simulate"
# Each shell finds the completion where the package put it.
bash -c 'source /usr/share/bash-completion/completions/tavelin-cli; COMP_WORDS=(tavelin-cli u)
    COMP_CWORD=1; _tavelin_cli; [[ " ${COMPREPLY[*]} " == *" update "* ]]'
zsh -n /usr/share/zsh/vendor-completions/_tavelin-cli
fish --no-execute /usr/share/fish/vendor_completions.d/tavelin-cli.fish
echo "Package $deb installed, ran and is removed again."
