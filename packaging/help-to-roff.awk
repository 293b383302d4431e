# Turns brevinor-cli's help texts into a manual page (roff, man macros).
# Input: the program's --help, then for each subcommand a line "\f" NAME followed by that
# subcommand's --help. Variables: version (the first line of --version), formats (the
# rest of --version: the image formats this build reads).
# The help texts are CLI11's: "Usage: PATH ARGS", section lines such as "Options:" at the
# start of a line, entries indented by two blanks with the description from column 31 (or
# on the next line, so indented, when the name is longer), and the exit status paragraph as
# the footer.

function esc(s) {
    gsub(/\\/, "\\\\e", s)
    gsub(/-/, "\\-", s)
    if (s ~ /^[.']/) s = "\\&" s
    return s
}

# One help text, kept as lines until its end: the top one becomes NAME, SYNOPSIS,
# DESCRIPTION, OPTIONS and EXIT STATUS; a subcommand's becomes a subsection of COMMANDS.
function flush(   i, line, args, gap, name, text, pending) {
    if (n == 0) return
    if (command == "") {
        description = lines[1]
        sub(/^[^:]*: /, "", description)
    } else {
        body = body ".SS " esc(command) "\n" esc(lines[1]) "\n"
    }
    pending = ""
    for (i = 2; i <= n; i++) {
        line = lines[i]
        if (line ~ /^Usage: /) {
            args = line
            sub(/^Usage: .*brevinor-cli ?/, "", args)
            synopsis = synopsis (synopsis == "" ? "" : ".br\n") "\\fBbrevinor\\-cli\\fR " esc(args) "\n"
        } else if (line ~ /^Exit status: /) {
            # The footer: the same paragraph ends every help text; the top one's is kept.
            for (; i <= n && lines[i] != ""; i++)
                if (command == "") exit_status = exit_status esc(lines[i]) "\n"
        } else if (line ~ /^[^ ].*:$/) {
            section = line
            if (command != "") body = body ".PP\n\\fI" esc(line) "\\fR\n"
        } else if (line ~ /^  [^ ]/) {
            # The description starts at column 31, or on the next line when the name is longer.
            if (length(line) > 30 && substr(line, 30, 1) == " " && substr(line, 31, 1) != " ") {
                name = substr(line, 3, 28)
                text = substr(line, 31)
            } else {
                name = substr(line, 3)
                text = ""
                if (i < n && lines[i + 1] ~ /^                              [^ ]/) text = substr(lines[++i], 31)
            }
            sub(/ +$/, "", name)
            entry = ".TP\n\\fB" esc(name) "\\fR\n" esc(text) "\n"
            if (command != "") body = body entry
            else if (section == "Subcommands:") commands = commands entry
            else options = options entry
        } else if (line != "") {
            if (command == "") description_more = description_more esc(line) "\n"
            else body = body ".PP\n" esc(line) "\n"
        }
    }
    n = 0
}

/^\f/ { flush(); command = substr($0, 2); next }
{ lines[++n] = $0 }

END {
    flush()
    print ".TH BREVINOR\\-CLI 1 \"\" \"" esc(version) "\" \"User Commands\""
    print ".nh"
    print ".SH NAME"
    print "brevinor\\-cli \\- " esc(description)
    print ".SH SYNOPSIS"
    printf "%s", synopsis
    print ".SH DESCRIPTION"
    print "\\fBbrevinor\\-cli\\fR: " esc(description) "."
    printf "%s", description_more
    print ".PP"
    print "The commands:"
    printf "%s", commands
    if (formats != "") {
        print ".PP"
        print "This build reads these disk image formats (\\fBbrevinor\\-cli \\-\\-version\\fR):"
        count = split(formats, format_lines, "\n")
        for (i = 1; i <= count; i++) if (format_lines[i] != "") print ".br\n" esc(format_lines[i])
    }
    print ".SH OPTIONS"
    printf "%s", options
    print ".SH COMMANDS"
    printf "%s", body
    print ".SH EXIT STATUS"
    printf "%s", exit_status
    print ".SH SEE ALSO"
    print "The README in /usr/share/doc/brevinor describes every command at length;"
    print "\\fBbrevinor\\fR is the desktop window."
    print "/usr/share/brevinor/sample.img is a small NTFS volume with deleted files to try them on."
}
