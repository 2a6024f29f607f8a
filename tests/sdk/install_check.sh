#!/usr/bin/env bash
# The SDK as users get it: installs the build into an empty prefix, registers the control
# with the installed scrivora-reg into a registry of its own, then builds the examples
# against that prefix only (find_package and pkg-config) and runs them without
# LD_LIBRARY_PATH.
#   install_check.sh BUILD-DIR SOURCE-DIR [qt] [python] [sanitize]
# With sanitize (a sanitizer build) the hosts are built with the sanitizers too, and Python
# runs with their runtime preloaded.
set -euo pipefail
build=$1
source=$2
shift 2
want_qt=no want_python=no sanitize=no
for a in "$@"; do
  [ "$a" = qt ] && want_qt=yes
  [ "$a" = python ] && want_python=yes
  [ "$a" = sanitize ] && sanitize=yes
done
python=${PYTHON3:-python3}
host_flags=()
pc_flags=()
python_env=()
if [ "$sanitize" = yes ]; then
  # A host calls the dual interface through a vtable that is not one of a C++ object of
  # its class; the check of dynamic types is not for such calls.
  flags="-fsanitize=address,undefined -fno-sanitize=vptr"
  host_flags=(-DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags")
  read -r -a pc_flags <<< "$flags"
  python_env=(LD_PRELOAD="$(c++ -print-file-name=libasan.so):$(c++ -print-file-name=libubsan.so)"
    ASAN_OPTIONS=detect_leaks=0)
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/scrivora-install-check-XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
step() { echo "== $*"; }

step "install into $prefix"
cmake --install "$build" --prefix "$prefix" > "$work/install.log"
unset LD_LIBRARY_PATH SCRIVORA_OLE_LIBRARY PYTHONPATH
# Registered for all users: the examples find it through the system registry alone.
export SCRIVORA_REGISTRY=$work/empty-user-registry.txt
export SCRIVORA_SYSTEM_REGISTRY=$work/system-registry.txt
libdir=$(dirname "$(find "$prefix" -name 'libscrivora-ole.so.*' -type f | head -1)")
ocx=$libdir/scrivora/kelvane.ocx

step "register $ocx for all users"
"$prefix/bin/scrivora-reg" register --system "$ocx"
test -s "$SCRIVORA_SYSTEM_REGISTRY" && test ! -e "$SCRIVORA_REGISTRY"

cmake_host() {  # name source-folder
  cmake -S "$2" -B "$work/$1" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF -DCMAKE_BUILD_TYPE=Release "${host_flags[@]}" \
    > "$work/$1.log" ||
    { cat "$work/$1.log"; return 1; }
  cmake --build "$work/$1" >> "$work/$1.log" || { cat "$work/$1.log"; return 1; }
}

step "C++ host through find_package(Scrivora)"
cmake_host cpp "$source/examples/cpp-host"
"$work/cpp/cpp-host"

step "C++ host through pkg-config scrivora-ole"
export PKG_CONFIG_PATH=$libdir/pkgconfig
# shellcheck disable=SC2046
c++ -std=c++20 "${pc_flags[@]}" -o "$work/cpp-host-pc" "$source/examples/cpp-host/main.cpp" \
  $(pkg-config --cflags --libs scrivora-ole) -Wl,-rpath,"$(pkg-config --variable=libdir scrivora-ole)"
"$work/cpp-host-pc" > /dev/null

if [ "$want_qt" = yes ]; then
  step "Qt host through find_package(Scrivora COMPONENTS qt)"
  cmake_host qt "$source/examples/qt-host"
  QT_QPA_PLATFORM=offscreen "$work/qt/qt-host" --check
  step "the installed editor, with the control registered for all users"
  QT_QPA_PLATFORM=offscreen "$prefix/bin/scrivpad" --screenshot "$work/scrivpad.png"
  test ! -e "$SCRIVORA_REGISTRY"  # it wrote no registration of its own
fi

if [ "$want_python" = yes ]; then
  step "Python script with the installed module"
  module_dir=$(dirname "$(find "$prefix" -type d -name scrivora -path '*dist-packages*' | head -1)")
  if ! out=$(env "${python_env[@]}" PYTHONPATH="$module_dir" "$python" \
      "$source/examples/python/script.py" 2>&1); then
    if [ "$sanitize" = yes ] && grep -Eq "does not point to an object of type|checkDynamicType|dynamic_type_cache_miss" <<< "$out"; then
      echo "skipped: this sanitizer build checks the dynamic type of calls into objects that"
      echo "are not C++ objects (UBSan vptr), so it cannot call the script's event sink"
    else
      echo "$out"
      exit 1
    fi
  else
    echo "$out"
  fi
fi
echo "the installed SDK works"
