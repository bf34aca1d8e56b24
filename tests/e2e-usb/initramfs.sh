# shellcheck shell=bash disable=SC2154 # root is set by the caller
# SPDX-License-Identifier: Apache-2.0
# Sourced by the scripts that boot the test guest: puts kernel modules and programs into the
# initramfs tree $root.
#
#   index_modules MODDIR    once, before add_module
#   add_module NAME         the module and everything it depends on, into $root/modules, with
#                           their load order appended to $root/modules/order
#   copy_with_libs SRC DST  a dynamically linked program and the shared libraries it loads

declare -A placed=() files=()

# Module names treat '-' and '_' alike; index the tree once under the '_' spelling.
index_modules() {
    local f n
    while IFS= read -r f; do
        n=${f##*/}
        n=${n%.ko}
        files[${n//-/_}]=$f
    done < <(find "$1" -name '*.ko')
}

# Dependencies come first, read from each module's own modinfo, so no modules.dep is needed.
add_module() {
    local name=${1//-/_} file deps dep
    [ -n "${placed[$name]:-}" ] && return 0
    file=${files[$name]:-}
    [ -n "$file" ] || { echo "module $name not found" >&2; return 1; }
    deps=$(tr '\0' '\n' <"$file" | sed -n 's/^depends=//p' | head -n1)
    for dep in ${deps//,/ }; do add_module "$dep" || return 1; done
    placed[$name]=1
    mkdir -p "$root/modules"
    cp "$file" "$root/modules/$name.ko"
    echo "$name" >>"$root/modules/order"
}

copy_with_libs() {
    local src=$1 dst=$2 lib
    cp -L "$src" "$root/$dst"
    # Debug information only makes the initramfs bigger and the boot slower.
    strip --strip-debug "$root/$dst" 2>/dev/null || true
    for lib in $(ldd "$src" 2>/dev/null | grep -o '/[^ ]*'); do
        mkdir -p "$root/$(dirname "$lib")"
        cp -Ln "$lib" "$root/$lib"
    done
}
