#!/usr/bin/env bash
# Builds the Debian package build/package/ormelin_<version>_amd64.deb (a
# Release build with Debian's hardening flags, packed by CPack), then checks
# what it holds with desktop-file-validate, appstreamcli and lintian, and
# fails if any of them reports an error or appstreamcli a warning, or if the
# package does not recommend the toolkit's Wayland plugin.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh" --package
build=$top/build/package
# All of Debian's hardening: fortified functions, read-only relocations, bind now.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all

# The lintian override goes in only where lintian has the tag it names.
overrides=OFF
lintian-explain-tags appstream-metadata-validation-failed >/dev/null 2>&1 && overrides=ON
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DORMELIN_BUILD_TESTS=OFF -DORMELIN_BUILD_BENCH=OFF -DORMELIN_LINTIAN_OVERRIDES=$overrides \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null
rm -f "$build"/ormelin_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/ormelin_*_amd64.deb)
echo "built $deb"

contents=$(mktemp -d)
trap 'rm -rf "$contents"' EXIT
dpkg-deb -x "$deb" "$contents"
status=0
echo "== relations"
# Installed by default with the package: the native path on a Wayland desktop.
dpkg-deb -f "$deb" Recommends | tr ',' '\n' | grep -qxE ' *qt6-wayland( .*)?' ||
  { echo "the package does not recommend qt6-wayland" >&2; status=1; }
echo "== desktop-file-validate"
desktop-file-validate "$contents/usr/share/applications/ormelin.desktop" || status=1
echo "== appstreamcli validate"
# The project has no public address yet: a missing homepage is the one
# finding expected. appstreamcli 1.0 and later (Debian 13) report it as a
# warning, and lintian then as appstream-metadata-validation-failed (see
# packaging/debian/ormelin.lintian-overrides); earlier versions know neither.
metainfo=("$contents"/usr/share/metainfo/*.metainfo.xml)
valid=yes
report=$(appstreamcli validate --no-net --override=url-homepage-missing=info "${metainfo[@]}" 2>&1) || valid=no
if grep -q "'url-homepage-missing' is not recognized" <<<"$report"; then
  appstreamcli validate --no-net "${metainfo[@]}" || status=1
else
  echo "$report"
  [ $valid = yes ] || status=1
fi
echo "== lintian"
lintian --fail-on error "$deb" || status=1
[ $status -eq 0 ] && echo "package checks passed: $deb" || echo "PACKAGE CHECKS FAILED" >&2
exit $status
