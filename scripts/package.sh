#!/usr/bin/env bash
# Builds the Debian packages the way Debian does, from debian/ with
# dpkg-buildpackage (the source package, the binary package and its -dbgsym,
# the unit tests run by dh_auto_test), in a copy of the tree under
# build/package/, then checks them: lintian over the .changes (source and
# binary) must report no error and no warning, desktop-file-validate and
# appstreamcli must pass the desktop entry and the metainfo, and the package
# must recommend the toolkit's Wayland plugin.
#   scripts/package.sh        (DEB_BUILD_OPTIONS=nocheck skips the unit tests)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh" --package
version=$(dpkg-parsechangelog -l "$top/debian/changelog" -S Version)
out=$top/build/package
tree=$out/ormelin-$version

# What git has of the tree (committed or not, but not ignored): the source
# package holds that and nothing of earlier builds.
rm -rf "$out"
mkdir -p "$tree"
if git -C "$top" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git -C "$top" ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' file; do [ -e "$top/$file" ] && printf '%s\0' "$file"; done |
    (cd "$top" && xargs -0 cp --parents -t "$tree" --)
else
  tar -C "$top" --exclude=./build --exclude='./build-*' -cf - . | tar -C "$tree" -xf -
fi
(cd "$tree" && dpkg-buildpackage -us -uc)
arch=$(dpkg-architecture -qDEB_HOST_ARCH)
changes=$out/ormelin_${version}_$arch.changes deb=$out/ormelin_${version}_$arch.deb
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
# debian/ormelin.lintian-overrides); earlier versions know neither.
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
lintian --fail-on error,warning "$changes" || status=1
[ $status -eq 0 ] && echo "package checks passed: $changes" || echo "PACKAGE CHECKS FAILED" >&2
exit $status
