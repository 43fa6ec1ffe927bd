#!/usr/bin/env bash
# Builds the Debian package of the program in build-deb/ (over CPack, from the install
# rules) and prints the package's path as its last line. The package puts the program in
# /usr/lib/phonebook with its link /usr/bin/phonebook, the desktop entry, icons and metainfo
# under /usr/share; each user's config.ini and books go to their own data folder, so
# removing the package never touches them. Built with Debian's hardening flags; the
# maintainer is DEBFULLNAME <DEBEMAIL> when those are set.
#   sudo dpkg -i "$(scripts/package.sh | tail -n1)"
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

bash scripts/install-deps.sh --package >&2
maintainer=
[ -n "${DEBEMAIL-}" ] && maintainer="${DEBFULLNAME:-${DEBEMAIL%@*}} <$DEBEMAIL>"
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S . -B build-deb -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DPHONEBOOK_BENCH=OFF \
  -DPHONEBOOK_DEB=ON -DCMAKE_INSTALL_PREFIX=/usr -DPHONEBOOK_MAINTAINER="$maintainer" \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >&2
cmake --build build-deb -j"$(nproc)" >&2
rm -f build-deb/*.deb
if ! out=$(cd build-deb && cpack -G DEB 2>&1); then
  echo "$out" >&2
  exit 1
fi
deb=$(ls build-deb/*.deb)
echo "$(pwd)/$deb"
