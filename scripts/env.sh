# Build environment shared by the scripts (sourced, not run).
# ccache keys on paths relative to the checkout, so another clone of the project reuses the
# cache; the sloppiness settings let it cache compilations that use precompiled headers.
export CCACHE_BASEDIR="${TAVORINE_ROOT:?}"
export CCACHE_SLOPPINESS="pch_defines,time_macros,include_file_mtime,include_file_ctime"
export CCACHE_NOHASHDIR=1
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-8G}"
export CCACHE_COMPRESS=1
JOBS="$(nproc)"
export JOBS
