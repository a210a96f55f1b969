# Doxygen reads only "///" comments as documentation; our headers explain
# themselves in plain "//" comments. The comment that opens the file
# describes the class it names first ("VandrelWidget: ..."), else the file;
# every other whole-line comment documents the declaration after it, and a
# comment after a declaration on its line documents that declaration.

BEGIN { opening = "before" }

opening == "before" && (/^#pragma once/ || /^[ \t]*$/) { print; next }

opening != "after" && /^\/\// {
    if (opening == "before") {
        if (match($0, /^\/\/ [A-Za-z_][A-Za-z0-9_]*:/))
            print "/// \\class " substr($0, 4, RLENGTH - 4)
        else
            print "/// \\file"
        opening = "inside"
    }
    sub(/^\/\/\/?/, "///")
    print
    next
}

{ opening = "after" }

# The accessors the property list declares through a macro, written out
# with the list's label of each (include/vandrel/Members.h), so that each
# has its sentence.
/^[ \t]*VANDREL_PROPERTIES\(VANDREL_WIDGET_ACCESSORS\)/ {
    members = "include/vandrel/Members.h"
    inside = 0
    while ((getline line < members) > 0) {
        if (line ~ /^#define VANDREL_PROPERTIES\(X\)/) { inside = 1; continue }
        if (!inside) continue
        if (match(line, /X\([A-Za-z0-9_]+, [^,]+, [A-Za-z]+, [a-z]+, [^,]+, "([^"\\]|\\.)*"/)) {
            split(substr(line, RSTART + 2, RLENGTH - 2), field, ", ")
            label = substr(line, RSTART, RLENGTH)
            sub(/^[^"]*"/, "", label); sub(/"$/, "", label); gsub(/\\"/, "\"", label)
            print "    /// " field[1] ": " label " (" field[3] ")."
            print "    " field[3] " " field[1] "() const;"
            print "    /// Sets " field[1] "."
            print "    void set" field[1] "(" field[3] " value);"
        }
        if (line !~ /\\$/) break
    }
    close(members)
    next
}

/^[ \t]*\/\/([^\/]|$)/ { sub(/\/\//, "///") }

/^[ \t]*[^ \t\/].*;[ \t]+\/\/ / { sub(/;[ \t]+\/\/ /, "; ///< ") }

{ print }
