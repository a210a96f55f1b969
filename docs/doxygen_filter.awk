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

/^[ \t]*\/\/([^\/]|$)/ { sub(/\/\//, "///") }

/^[ \t]*[^ \t\/].*;[ \t]+\/\/ / { sub(/;[ \t]+\/\/ /, "; ///< ") }

{ print }
