#!/usr/bin/env bash
# A failure's kind travels as a kind: outside the drive-run wing (the client's
# typed errors, the drive conversation, the run frame) no source file reads a
# failure's words to learn what kind it was. Fails on any line that compares or
# searches a text against the words of a stop, an expiry, a full drive or a
# lost answer, or compares a failure's message against a literal.
#   check_failure_kinds.sh [SRC]
set -euo pipefail
src="${1:-$(dirname "${BASH_SOURCE[0]}")/../src}"
cd "$src"

# The words the wing gives each kind, by name or as text.
words='kCancelledText|kSessionExpiredText|kSessionExpiredError|kUnconfirmedText|kStoppedWaitingText|kDriveFull[A-Za-z]*|"SESSION_EXPIRED|"网盘空间不足|"任务已取消|"账户会话已过期|"已停止等待|"提交后未收到应答'
# What deciding by a text looks like.
compares='==|!=|\.r?find\(|starts_with\(|ends_with\(|contains\(|compare\(|regex'
# A failure's own words held against a literal.
message_test='(error\(\)|failure|error)(\.|->)(message|text\(\))([[:space:]]*(==|!=)[[:space:]]*"|\.(r?find|starts_with|ends_with|contains)\(")'

found=$(grep -rnE "" --include='*.h' --include='*.cpp' \
          --exclude-dir=drive_run --exclude-dir=run_frame --exclude-dir=file_api . |
        grep -E "($words).*($compares)|($compares).*($words)|$message_test" || true)
if [ -n "$found" ]; then
  echo "A failure's kind decided by its text (ask its kind instead):"
  sed 's|^\./|  src/|' <<<"$found"
  exit 1
fi
echo "No source outside the drive-run wing decides a failure's kind by its text."
