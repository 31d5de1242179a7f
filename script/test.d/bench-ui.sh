#!/usr/bin/env bash
# Short run of the interface's load benchmark: the moments the sign-in page and
# the dashboard are usable, cold (a fresh browser context per load) against a
# one-line page loaded the same way, and warm against the build of an earlier
# commit in the same run; and the entry bundle's size, each against its target.
exec "$(dirname "${BASH_SOURCE[0]}")/../ui.sh" bench --short
