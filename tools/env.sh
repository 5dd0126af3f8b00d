# Shared settings of the tools scripts; sourced, not run.
QUIB_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
QUIB_CACHE="${QUIB_CACHE:-$HOME/.cache/quib}"
export WINEPREFIX="${QUIB_WINEPREFIX:-$QUIB_CACHE/wineprefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEARCH=win64
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
QUIB_WINE_BIN=/usr/lib/wine/wine64
# Every Windows program of the tools starts through tools/wine-exec (see there why).
QUIB_WINE="$QUIB_ROOT/tools/wine-exec"
QUIB_DEPS="$QUIB_CACHE/deps"
QUIB_PY=/usr/bin/python3
# Clones and work trees in other folders share compiled objects: paths below the repo root are
# hashed as relative ones, and the build folder's own path is left out of the hash.
export CCACHE_BASEDIR="$QUIB_ROOT"
export CCACHE_NOHASHDIR=true
# Objects built with a precompiled header are cached too; the header is made just before them.
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
# Every object built with a precompiled header hashes that header (over 100 MB for the tests'):
# the inode cache hashes it once and remembers the sum while the file stays unchanged.
export CCACHE_INODECACHE="${CCACHE_INODECACHE:-true}"
