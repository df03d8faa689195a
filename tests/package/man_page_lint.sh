#!/bin/sh
# The manual page as man and mandb read it: groff, with every warning on, has
# nothing to say, and lexgrog (what mandb and apropos use) finds its NAME line.
#   man_page_lint.sh page
set -u
page=$1
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings=all -E UTF-8 -l "$page" 2>&1 >/dev/null)
status=0
if [ -n "$warnings" ]; then
  echo "FAIL: man --warnings on $page:"
  echo "$warnings"
  status=1
fi
if ! lexgrog "$page"; then
  echo "FAIL: lexgrog cannot read the NAME section of $page"
  status=1
fi
exit $status
