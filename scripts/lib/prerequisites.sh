# shellcheck shell=bash
# Makes sure the Debian packages a build needs are installed: as root it
# installs what is missing, otherwise it names the command to run and stops.
# Sourced by the scripts in scripts/: `ensure_packages cmake ninja-build g++ ...`.

have_package() {
  case "$1" in
    cmake) command -v cmake >/dev/null 2>&1 ;;
    ninja-build) command -v ninja >/dev/null 2>&1 ;;
    g++) command -v g++ >/dev/null 2>&1 ;;
    clang) command -v clang++ >/dev/null 2>&1 ;;
    tmux) command -v tmux >/dev/null 2>&1 ;;
    *) dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed" ;;
  esac
}

ensure_packages() {
  local missing=() package
  for package in "$@"; do
    have_package "$package" || missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0

  if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null 2>&1; then
    echo "Installing ${missing[*]} ..."
    export DEBIAN_FRONTEND=noninteractive
    if apt-get install -y -q "${missing[@]}" || { apt-get update -q && apt-get install -y -q "${missing[@]}"; }; then
      return 0
    fi
    echo "Could not install ${missing[*]}; please install them and run this again." >&2
    exit 1
  fi
  echo "progresija needs these packages, which are not installed: ${missing[*]}" >&2
  echo "On Debian or Ubuntu install them with:" >&2
  echo "    sudo apt-get install ${missing[*]}" >&2
  exit 1
}

# CMake 3.18 or newer.
ensure_cmake_version() {
  local version major minor
  version=$(cmake --version | head -n 1 | sed 's/[^0-9.]//g')
  major=${version%%.*}
  minor=${version#*.}
  minor=${minor%%.*}
  if [ "$major" -lt 3 ] || { [ "$major" -eq 3 ] && [ "$minor" -lt 18 ]; }; then
    echo "progresija needs CMake 3.18 or newer; this one is $version." >&2
    exit 1
  fi
}

# Lets dpkg install packages of another architecture ARCH (arm64, say) beside
# the machine's own, for cross-building; as root it adds ARCH, otherwise it
# names the command and stops. ensure_packages then updates apt's lists when
# the packages cannot be found yet.
ensure_foreign_architecture() {
  dpkg --print-foreign-architectures | grep -qx "$1" && return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "Adding the architecture $1 to dpkg ..."
    dpkg --add-architecture "$1"
    return 0
  fi
  echo "progresija's $1 build needs dpkg to install $1 packages; add that architecture with:" >&2
  echo "    sudo dpkg --add-architecture $1 && sudo apt-get update" >&2
  exit 1
}
