#!/usr/bin/env bash
# Short run of the interface's cold-load benchmark: the moment the interface is
# usable, against the build of an earlier commit in the same run and against a
# one-line page's paint, and the entry bundle's size, each against its target.
exec "$(dirname "${BASH_SOURCE[0]}")/../ui.sh" bench --short
