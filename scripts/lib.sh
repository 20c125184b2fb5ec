# Shared by scripts/run, scripts/test and scripts/bench. Source it from the repository root.

zk_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
zk_jobs=${ZK_JOBS:-$(nproc)}

zk_sudo() {
    if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi
}

# Installs every package of scripts/packages.txt that is missing.
zk_install_packages() {
    local missing=() pkg
    while read -r pkg; do
        case "$pkg" in ''|'#'*) continue ;; esac
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
    done < "$zk_root/scripts/packages.txt"
    if [ ${#missing[@]} -gt 0 ]; then
        echo "== installing: ${missing[*]}"
        zk_sudo env DEBIAN_FRONTEND=noninteractive apt-get update -q
        zk_sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
    fi
}

# zk_build DIR [cmake options...]: configures and builds one configuration.
zk_build() {
    local dir=$1
    shift
    local werror=OFF
    [ -n "${CI:-}" ] && werror=ON
    local launcher=()
    # A compiler cache shared by every work tree of the project: paths below the parent folder are
    # hashed relative to it, so another checkout of the same sources hits the same entries.
    if command -v ccache >/dev/null; then
        export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(dirname "$zk_root")}
        export CCACHE_NOHASHDIR=1
        launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    fi
    cmake -S "$zk_root" -B "$zk_root/$dir" -G Ninja -DZK_WERROR=$werror "${launcher[@]}" "$@" >/dev/null
    # A build folder reused across rebases can keep the moc scan of a library from before a new
    # Q_OBJECT header arrived (the link then misses its signals): every build scans afresh.
    find "$zk_root/$dir" -path '*_autogen/timestamp' -delete 2>/dev/null || true
    cmake --build "$zk_root/$dir" -j "$zk_jobs"
}

# The files clang-format may touch: C++ sources and headers only. It reads anything as C++, and a
# desktop entry or a script run through it is wrecked.
zk_cpp_files() {
    (cd "$zk_root" && git ls-files '*.cpp' '*.h' 2>/dev/null || true)
}

# Every C++ file must match .clang-format.
zk_check_format() {
    local files
    files=$(zk_cpp_files)
    [ -n "$files" ] || return 0
    (cd "$zk_root" && echo "$files" | xargs clang-format --dry-run --Werror)
}

# Desktop entries must pass desktop-file-validate without a single remark.
zk_check_desktop_entries() {
    local entry out status=0
    for entry in $(cd "$zk_root" && git ls-files '*.desktop'); do
        out=$(desktop-file-validate "$zk_root/$entry" 2>&1) || true
        if [ -n "$out" ]; then
            echo "$out"
            status=1
        fi
    done
    return $status
}
