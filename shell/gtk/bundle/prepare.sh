#!/bin/bash
# Readies the Setup folder for the shell. $1 is the bundle's "client" folder,
# which holds the Setup application that comes with the product.
# Exit status: 0 ready, 3 the runtime is missing or does not fit, 1 failure.
set -u

client=${1:-}
setup="$HOME/Library/Application Support/Tavorin"

[ -d "$client" ] && [ -f "$client/setup_desktop.py" ] || exit 3
# The interpreter itself, not a launcher that depends on the caller's setup.
python=$(python3 -c 'import sys; assert sys.version_info >= (3, 8); print(sys.executable)' \
  2>/dev/null) || exit 3
[ -x "$python" ] || exit 3

# An existing Setup application is kept as it is.
if [ -x "$setup/.venv/bin/python" ] && [ -f "$setup/scripts/setup_desktop.py" ]; then
  exit 0
fi
mkdir -p "$setup/.venv/bin" "$setup/scripts" || exit 1
ln -sf "$python" "$setup/.venv/bin/python" || exit 1
cp "$client/setup_desktop.py" "$setup/scripts/setup_desktop.py" || exit 1
exit 0
