# shellcheck shell=bash
# Shell functions the dependency builders source: Debian's own source
# packages, fetched through a private apt configuration, so that the
# system's apt configuration is never touched.

# The first Debian archive the machine already uses, as URI, suite and
# keyring, from deb822 .sources files or the one-line sources.list format.
find_archive() {
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [[ -f $f ]] || continue
    awk '
      function flush() {
        if (types ~ /(^| )deb( |$)/ && uri != "" && suite != "" && comps ~ /(^| )main( |$)/ && suite !~ /-(updates|security|backports)$/ && !done) {
          print uri, suite, (key == "" ? "-" : key); done = 1
        }
        types = uri = suite = comps = key = ""
      }
      /^[[:space:]]*#/ { next }
      /^[[:space:]]*$/ { flush(); next }
      { k = $1; sub(/:$/, "", k); $1 = ""; sub(/^ +/, "") }
      k == "Types" { types = $0 }
      k == "URIs" { split($0, a, " "); uri = a[1] }
      k == "Suites" { split($0, a, " "); suite = a[1] }
      k == "Components" { comps = $0 }
      k == "Signed-By" { key = $0 }
      END { flush() }' "$f"
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [[ -f $f ]] || continue
    awk '
      $1 == "deb" {
        key = "-"; i = 2
        if ($2 ~ /^\[/) {
          for (; i <= NF; i++) {
            if ($i ~ /signed-by=/) { key = $i; sub(/.*signed-by=/, "", key); sub(/\]$/, "", key) }
            if ($i ~ /\]$/) { i++; break }
          }
        }
        if ($(i+1) !~ /-(updates|security|backports)$/) { print $i, $(i+1), key; exit }
      }' "$f"
  done
}

# The unpacked source of package $2 in folder $1, if it is there.
debian_source_dir() { compgen -G "$1/$2-[0-9]*/debian" | head -n 1 | xargs -r dirname; }

# fetch_debian_sources DIR PACKAGE...: unpacks the packages into DIR/src,
# unless all are there already, through an apt configuration in DIR/apt
# whose deb-src line repeats the machine's own archive.
fetch_debian_sources() {
  local dir=$1 p missing=0
  shift
  local src=$dir/src apt_dir=$dir/apt
  mkdir -p "$src"
  for p in "$@"; do
    [[ -n $(debian_source_dir "$src" "$p") ]] || missing=1
  done
  ((missing)) || return 0
  local uri suite key
  read -r uri suite key < <(find_archive | head -n 1) || true
  if [[ -z ${uri:-} ]]; then
    echo "$(basename "$0"): no Debian archive found in /etc/apt/sources.list{,.d}" >&2
    return 1
  fi
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/parts" "$apt_dir/preferences.d"
  local opts=""
  [[ $key != - ]] && opts="[signed-by=$key] "
  echo "deb-src $opts$uri $suite main" >"$apt_dir/sources.list"
  local apt_opts=(
    -o "Dir::Etc::SourceList=$apt_dir/sources.list"
    -o "Dir::Etc::SourceParts=$apt_dir/parts"
    -o "Dir::Etc::PreferencesParts=$apt_dir/preferences.d"
    -o "Dir::State::Lists=$apt_dir/lists"
    -o "Dir::Cache=$apt_dir/cache"
    -o "Debug::NoLocking=1"
    -o "APT::Sandbox::User=root"
  )
  apt-get "${apt_opts[@]}" -qq update
  (cd "$src" && apt-get "${apt_opts[@]}" -qq source "$@" >/dev/null)
}
