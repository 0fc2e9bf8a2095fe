# Helpers shared by the scripts in scripts/ (sourced, not run).

# require_root WHY: ends the calling script with a one-line explanation unless it runs as root.
require_root() {
  [ "$(id -u)" -eq 0 ] && return 0
  local name
  name=scripts/$(basename "$0")
  echo "$name: needs root ($1); run it as root, for example: sudo $name" >&2
  exit 1
}
