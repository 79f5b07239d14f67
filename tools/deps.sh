#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need, when any is missing.
# Runs apt-get itself as root, and through sudo otherwise.
set -euo pipefail

if [ $# -gt 0 ]; then
    echo "usage: tools/deps.sh" >&2
    exit 2
fi

packages=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-base-dev-tools libgl-dev
    libmpfr-dev libgmp-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    zlib1g-dev libpng-dev                   # PNG output; the tests decode it with libpng
    libattr1-dev libacl1-dev                # replaced files keep their attributes and lists
    libgegl-dev gegl                        # the image editor's operation and its tool
    libxcb1-dev                             # the window follows its frame on X11
    xvfb xauth openbox x11-utils xdotool wmctrl
    at-spi2-core python3-pyatspi dbus-x11   # the window read over AT-SPI, as a screen reader reads it
    imagemagick librsvg2-bin                # the menu icons, checked against the window's icon
    desktop-file-utils appstream groff-base # checks of the menu entry, metainfo, manual pages
    dpkg-dev file binutils                  # the .deb: its dependencies come from dpkg-shlibdeps
    lintian                                 # and Debian's checks of it
    libvips-tools                           # the poster of tiles, joined as the README joins it
)

exec "$(dirname "$0")/ensure-packages.sh" "${packages[@]}"
