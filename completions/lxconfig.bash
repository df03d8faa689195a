# bash completion for lxconfig: its options, the names of the settings, and
# the values lxconfig --values lists for each.

_lxconfig_settings="color-style word-processor primary.word-definition
primary.phrase-capture primary.options-menu alternate.word-definition
alternate.phrase-capture alternate.options-menu directory"

# Offers each line of standard input that starts with $1, less the part of
# $1 that bash keeps (up to its last = or :), blanks escaped.
_lxconfig_offer() {
    local word=$1 kept line
    kept=${word%"${word##*[=:]}"}
    while IFS= read -r line; do
        [[ $line == "$word"* ]] || continue
        line=${line#"$kept"}
        COMPREPLY+=("${line// /\\ }")
    done
}

_lxconfig() {
    local cur prev words cword
    _get_comp_words_by_ref -n =: cur prev words cword

    case $prev in
        -C | --directory)
            _filedir -d
            return ;;
        --get | --values)
            _lxconfig_offer "$cur" < <(printf '%s\n' $_lxconfig_settings)
            return ;;
    esac
    case $cur in
        --directory=*)
            cur=${cur#*=}
            _filedir -d
            return ;;
        --get=* | --values=*)
            _lxconfig_offer "$cur" < <(printf "${cur%%=*}=%s\\n" $_lxconfig_settings)
            return ;;
        -*)
            _lxconfig_offer "$cur" < <(printf '%s\n' --help --version --directory= --show \
                --json --check --get --values --set --unset --create --dry-run --wait=)
            [[ ${COMPREPLY[0]-} == *= ]] && compopt -o nospace
            return ;;
    esac

    local word setting= names=
    for word in "${words[@]:1:cword-1}"; do
        [[ $word == --set ]] && setting=yes
        [[ $word == --get || $word == --get=* || $word == --unset ]] && names=yes
    done
    # The names of settings after --get and --unset.
    if [[ $names && ! $setting ]]; then
        _lxconfig_offer "$cur" < <(printf '%s\n' $_lxconfig_settings)
        return
    fi
    [[ $setting ]] || return
    if [[ $cur == *=* ]]; then
        # The values of the setting, from the program being completed.
        setting=${cur%%=*}
        [[ $setting == directory ]] && return
        _lxconfig_offer "$cur" < <("${words[0]}" --values "$setting" 2>/dev/null |
            sed "s/^/$setting=/")
    else
        _lxconfig_offer "$cur" < <(printf '%s=\n' $_lxconfig_settings)
        compopt -o nospace
    fi
}
complete -F _lxconfig lxconfig
