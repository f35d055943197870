#!/bin/sh
# Re-records the differential test's corpus (tests/remote/vt/recordings) from real programs.
# Development only: needs vim, less, man-db, htop, tmux, mc, nano, dialog, w3m, ncdu and git
# installed by hand, and a scratch directory with sample.cpp, page.html and a tree/ folder.
#
#   record_corpus.sh SCRATCH_DIR OUT_DIR
set -eu
scratch=$1
out=$2
record="python3 $(dirname "$0")/record.py"
cd "$scratch"
$record --size 80x24 --out "$out/vim_split_syntax.80x24.bin" --step '1:' --step '0.5::vsplit\r' \
  --step '0.5::split\r' --step '0.5:20j' --step '0.5:\x17l' -- vim -N -u NONE -i NONE -c 'syntax on' sample.cpp
$record --size 80x24 --out "$out/less_search.80x24.bin" --step '0.7:/screen\r' --step '0.5:n' -- less sample.cpp
$record --size 80x24 --out "$out/man_ls.80x24.bin" --step '1.5: ' -- man ls
$record --size 100x30 --out "$out/htop.100x30.bin" --settle 1.5 -- htop -d 100
$record --size 100x30 --out "$out/tmux_split.100x30.bin" --step '1:\x02%' --step '0.7:\x02"' \
  --step '0.7:printf "\\033[1;31mred\\033[0m pane\\n"\r' --step '0.7:' -- tmux -L vtrec -f /dev/null new-session
tmux -L vtrec kill-server 2>/dev/null || true
$record --size 80x24 --out "$out/mc.80x24.bin" --settle 2 -- mc -u -a .
$record --size 80x24 --out "$out/nano.80x24.bin" --step '1:\x1b\x2f' --step '0.5:hello' -- nano -I sample.cpp
$record --size 80x24 --out "$out/dialog_menu.80x24.bin" -- dialog --menu 'Pick one' 15 40 4 a Apple b Banana c Cherry
$record --size 80x24 --out "$out/w3m.80x24.bin" --settle 1.5 -- w3m -no-mouse page.html
$record --size 80x24 --out "$out/ncdu.80x24.bin" --settle 1.5 -- ncdu -x tree
$record --size 80x24 --out "$out/git_log_graph.80x24.bin" --step '1.5:' \
  -- git -C "$(dirname "$0")" -c core.pager='less -R' -c color.ui=always log --graph --decorate -40
$record --size 80x24 --out "$out/shell_lines.80x24.bin" --step '0.3:' -- sh -c '
  printf "\033[1;32muser@host\033[0m:\033[1;34m~\033[0m$ ls\n"
  printf "\033[38;5;208morange\033[0m \033[48;2;10;20;200mtrue blue\033[0m \033[3;4mitalic under\033[0m \033[7mreverse\033[27m \033[9mstrike\033[0m\n"
  i=0; while [ $i -le 10 ]; do printf "\rprogress %3d%%" $((i * 10)); i=$((i + 1)); done; printf "\n"
  printf "%s\n" "$(printf "wrap%.0s" $(seq 1 30))"
  printf "wide: 日本語テキスト 中文 한국어 | combining: e\314\201 a\314\210o\314\202 | zwj: x\342\200\215y\n"
  printf "\033[5;20r\033[20;1Hregion line 1\n region line 2\n\033Mreverse\033[r\033[24;1H"
  printf "\033(0lqqk\nx  x\nmqqj\033(B tabs:\tA\tB\033[3g\tC\n"
  printf "end %s" "$(printf "%079d" 0)"; printf "Z"'
