# bash completion for quorvel, unquorvel, huffman and mktext: one file, installed under each
# program's name where bash-completion looks for it (share/bash-completion/completions/NAME).
#
# quorvel and unquorvel take DOS options and the calculator's text files (any letter case of
# the extension); huffman and mktext take the options their own --help lists, and any file.

_quorvel_texts() {
  # Folders, to walk into, and the text files and backups of the four calculator models.
  local cur=$1 IFS=$'\n'
  COMPREPLY+=($(compgen -d -- "$cur"))
  COMPREPLY+=($(compgen -f -- "$cur" | grep -i -E '\.(92t|89t|9xt|v2t|bak)$'))
}

_quorvel_complete() {
  local cur=${COMP_WORDS[COMP_CWORD]} program=${1##*/}
  COMPREPLY=()
  compopt -o filenames 2>/dev/null
  case "$program" in
    quorvel)
      if [[ $cur == [/-]* ]]; then
        COMPREPLY=($(compgen -W '/b --help --version' -- "$cur"))
      else
        _quorvel_texts "$cur"
      fi
      ;;
    unquorvel)
      if [[ $cur == [/-]* ]]; then
        COMPREPLY=($(compgen -W '/b /c -c --stdout --help --version' -- "$cur"))
      else
        _quorvel_texts "$cur"
      fi
      ;;
    *)
      if [[ $cur == -* ]]; then
        # The options the program's own usage names, so that the list follows the program.
        local options
        options=$("$1" --help 2>&1 | grep -o -E '(^|[[:space:],[])--?[A-Za-z][-A-Za-z0-9]*' |
          sed -E 's/^[[:space:],[]+//' | sort -u)
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
      else
        local IFS=$'\n'
        COMPREPLY=($(compgen -f -- "$cur"))
      fi
      ;;
  esac
}

complete -F _quorvel_complete quorvel unquorvel huffman mktext
