#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The Windows download, from the two Windows Release builds (tools/run-windows.sh makes them):
# per architecture the programs are installed into a staging folder, checked (both programs,
# built for that machine, needing no mingw DLLs, naming no document the download lacks) and
# packed with README.txt, the recovery and Windows notes as text files and the dissector as a
# zip and as an installer (packaging/windows/tavelin.nsi), all in build/package-windows/.
# Usage: tools/package-windows.sh [--arch i686|x86_64] [I686_BUILD_DIR [X86_64_BUILD_DIR]]
#        (defaults build/win32-release and build/win64-release; --arch packages that one alone,
#        as the i686 guest needs its installer before the x86_64 build exists)
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=tools/lib/pe-machine.sh
source tools/lib/pe-machine.sh
bash tools/install-windows-deps.sh

out=build/package-windows
readme=packaging/windows/README.txt
dissector=packaging/wireshark/korvan_isp.lua
programs=(Tavelin.exe tavelin-cli.exe)
# The notes shipped beside the programs, as text files from docs/: NAME.txt from docs/NAME.md.
notes=(recovery windows)
archs=(i686 x86_64)
if [ "${1:-}" = --arch ]; then
    case "${2:-}" in
    i686 | x86_64) archs=("$2") ;;
    *) echo "package-windows: --arch takes i686 or x86_64, not '${2:-}'" >&2; exit 2 ;;
    esac
    shift 2
fi
declare -A build_dirs=([i686]=${1:-build/win32-release} [x86_64]=${2:-build/win64-release})
declare -A machines=([i686]=$pe_machine_i686 [x86_64]=$pe_machine_x86_64)
declare -A triplets=([i686]=i686-w64-mingw32 [x86_64]=x86_64-w64-mingw32)

fail() {
    echo "package-windows: $*" >&2
    exit 1
}

# The version the build was configured with (the project() version in CMakeLists.txt).
build_version() {
    local cache=$1/CMakeCache.txt
    [ -f "$cache" ] || fail "no build in $1 (no CMakeCache.txt): run tools/run-windows.sh first"
    sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$cache"
}

# Fails unless FILE is a PE file for ARCH.
check_machine() {
    local arch=$1 file=$2 machine
    machine=$(pe_machine "$file")
    [ "$machine" = "${machines[$arch]}" ] ||
        fail "$file is not an $arch program (PE machine '${machine:-none}', expected ${machines[$arch]})"
}

# A double click must work without mingw's runtime DLLs beside the program.
check_imports() {
    local arch=$1 file=$2 runtime
    runtime=$("${triplets[$arch]}-objdump" -p "$file" | sed -n 's/^\s*DLL Name: //p' |
        grep -iE '^(libstdc\+\+|libgcc|libwinpthread)' || true)
    [ -z "$runtime" ] || fail "$file needs mingw runtime DLLs: $(echo "$runtime" | tr '\n' ' ')"
}

# The text files the programs' messages send the user to ("recovery.txt beside the programs").
named_notes() {
    strings "$@" | grep -oE '[A-Za-z0-9_.-]+\.txt beside the programs' |
        sed 's/ beside the programs$//' | sort -u
}

# Installs ARCH's build into a fresh staging folder, puts the notes beside its programs and
# checks them.
stage() {
    local arch=$1 staging=$2 program
    rm -rf "$staging"
    # Stripped: the statically linked runtime libraries carry debug sections no user needs.
    cmake --install "${build_dirs[$arch]}" --prefix "$staging" --strip >/dev/null
    for program in "${programs[@]}"; do
        [ -f "$staging/bin/$program" ] ||
            fail "${build_dirs[$arch]} installs no $program (into $staging/bin)"
        check_machine "$arch" "$staging/bin/$program"
        check_imports "$arch" "$staging/bin/$program"
    done
    for note in "${notes[@]}"; do
        # Notepad before Windows 10 1809 shows LF-only text as one line.
        sed 's/$/\r/' "docs/$note.md" >"$staging/bin/$note.txt"
    done
    named=$(named_notes "${programs[@]/#/$staging/bin/}")
    [ -n "$named" ] || fail "the $arch programs name no text file beside them"
    for note in $named; do
        [ -f "$staging/bin/$note" ] || fail "a message of the $arch programs names $note, which is not shipped"
    done
}

# Packs the programs, the notes, README.txt and the Wireshark dissector into ZIP, in one folder
# named FOLDER.
make_zip() {
    local staging=$1 folder=$2 zip=$3 program
    rm -rf "${staging:?}/zip" "$zip"
    mkdir -p "$staging/zip/$folder"
    for program in "${programs[@]}" "${notes[@]/%/.txt}"; do
        cp "$staging/bin/$program" "$staging/zip/$folder/"
    done
    cp "$readme" "$dissector" "$staging/zip/$folder/"
    (cd "$staging/zip" && zip -q -X -r "$OLDPWD/$zip" "$folder")
}

# Fails unless ZIP holds exactly FOLDER/ with the programs, the notes, README.txt and the
# dissector.
check_zip() {
    local zip=$1 folder=$2 expected actual name notes_txt=("${notes[@]/%/.txt}")
    expected=$(for name in "$folder/" "${programs[@]/#/$folder/}" "${notes_txt[@]/#/$folder/}" \
        "$folder/README.txt" \
        "$folder/$(basename "$dissector")"; do
        echo "$name"
    done | sort)
    actual=$(unzip -Z1 "$zip" | sort)
    [ "$actual" = "$expected" ] || fail "$zip holds:"$'\n'"$actual"$'\n'"instead of:"$'\n'"$expected"
    unzip -l "$zip"
}

make_installer() {
    local arch=$1 version=$2 staging=$3 setup=$4
    rm -f "$setup"
    makensis -V2 -WX "-DARCH=$arch" "-DVERSION=$version" "-DBINDIR=$PWD/$staging/bin" \
        "-DOUTFILE=$PWD/$setup" "$PWD/packaging/windows/tavelin.nsi"
    [ -f "$setup" ] || fail "makensis wrote no $setup"
    check_machine "$arch" "$setup"
}

# Windows users open README.txt in editors that want CR LF line ends.
[ "$(grep -c $'\r$' "$readme")" -eq "$(wc -l <"$readme")" ] ||
    fail "$readme must have CR LF line ends (packaging/windows/.gitattributes keeps them)"

last=${build_dirs[${archs[-1]}]}
version=$(build_version "$last")
[ -n "$version" ] || fail "no CMAKE_PROJECT_VERSION in $last/CMakeCache.txt"
for arch in "${archs[@]}"; do
    arch_version=$(build_version "${build_dirs[$arch]}")
    [ "$arch_version" = "$version" ] ||
        fail "${build_dirs[$arch]} was configured with version '$arch_version', $last with $version"
done

# A failed run must not leave an earlier run's download looking current.
mkdir -p "$out"
for arch in "${archs[@]}"; do rm -f "$out"/tavelin-*-windows-"$arch"*; done
artefacts=()
for arch in "${archs[@]}"; do
    staging=$out/$arch
    name=tavelin-$version-windows-$arch
    stage "$arch" "$staging"
    make_zip "$staging" "Tavelin-$version-$arch" "$out/$name.zip"
    check_zip "$out/$name.zip" "Tavelin-$version-$arch"
    make_installer "$arch" "$version" "$staging" "$out/$name-setup.exe"
    artefacts+=("$out/$name.zip" "$out/$name-setup.exe")
done
echo "Windows download:"
stat -c '%10s bytes  %n' "${artefacts[@]}"
