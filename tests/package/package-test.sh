#!/usr/bin/env bash
# The Debian package made from a build tree: its fields, its files and their modes, lintian,
# and an install and removal in a throwaway root that leave nothing behind.
#   tests/package/package-test.sh BUILD_DIR
set -euo pipefail
build="$(cd "$1" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FALHOU: $*" >&2
  exit 1
}

(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) ||
  { cat "$work/cpack.log" >&2; fail "cpack"; }
deb="$(ls "$work"/out/tavorine_*_amd64.deb)"

# Fields.
[[ "$(dpkg-deb -f "$deb" Package)" == tavorine ]] || fail "Package"
depends="$(dpkg-deb -f "$deb" Depends)"
for dep in libqt6sql6-sqlite qt6-translations-l10n libqt6widgets6 libsodium23 libzip4; do
  grep -q "\b$dep\b" <<<"$depends" || fail "Depends sem $dep: $depends"
done
recommends="$(dpkg-deb -f "$deb" Recommends)"
for rec in libqt6sql6-psql postgresql-client hunspell-pt-br; do
  grep -q "\b$rec\b" <<<"$recommends" || fail "Recommends sem $rec"
done

# Files and modes: only what the package is for, the program stripped.
dpkg-deb -c "$deb" | awk '{print $1, $6}' | sed 's|^\(.*\) \./|\1 /|' >"$work/files"
expect() {
  grep -qxF -- "$1 $2" "$work/files" || fail "falta $2 com modo $1"
}
expect -rwxr-xr-x /usr/bin/tavorine
expect -rwxr-xr-x /usr/bin/tavorine-boleto
expect -rw-r--r-- /usr/share/applications/tavorine.desktop
expect -rw-r--r-- /usr/share/doc/tavorine/copyright
expect -rw-r--r-- /usr/share/doc/tavorine/changelog.gz
expect -rw-r--r-- /usr/share/tavorine/ajuda/index.html
for size in 48 64 128 256; do
  expect -rw-r--r-- "/usr/share/icons/hicolor/${size}x${size}/apps/tavorine.png"
done
unexpected="$(awk '$1 !~ /^d/ {print $2}' "$work/files" |
  grep -v -E '^/usr/(bin/tavorine(-boleto)?$|share/(applications/tavorine\.desktop|doc/tavorine/|tavorine/ajuda/|icons/hicolor/[0-9]+x[0-9]+/apps/tavorine\.png))' || true)"
[[ -z "$unexpected" ]] || fail "arquivos inesperados: $unexpected"
dpkg-deb -x "$deb" "$work/x"
! readelf -S "$work/x/usr/bin/tavorine" | grep -q '\.symtab' || fail "programa com símbolos (sem strip)"
desktop-file-validate "$work/x/usr/share/applications/tavorine.desktop" || fail "desktop-file-validate"
# No maintainer script: nothing runs as root at install time, no home is touched.
dpkg-deb -e "$deb" "$work/control"
for script in preinst postinst prerm postrm; do
  [[ ! -e "$work/control/$script" ]] || fail "script $script no pacote"
done

# Lintian: no errors.
lintian --fail-on error --allow-root "$deb" || fail "lintian"

# Install and remove in a throwaway root (dependencies are the real system's business).
root="$work/root"
mkdir -p "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/info"
touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
dpkg_root=(dpkg --root="$root" --force-depends --force-not-root --force-script-chrootless
  --log=/dev/null)
"${dpkg_root[@]}" -i "$deb" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log" >&2; fail "dpkg -i"; }
[[ -x "$root/usr/bin/tavorine" ]] || fail "programa não instalado"
"${dpkg_root[@]}" --purge tavorine >"$work/dpkg.log" 2>&1 ||
  { cat "$work/dpkg.log" >&2; fail "dpkg --purge"; }
left="$(find "$root" -mindepth 1 -not -path "$root/var/lib/dpkg*" \( -type f -o -type l \) -print)"
[[ -z "$left" ]] || fail "restou depois da remoção: $left"

echo "Pacote: $(basename "$deb") conferido."
